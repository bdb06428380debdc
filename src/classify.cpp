#include "classify.h"

#include "string_util.h"

#include <map>

namespace vq {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Kinds decided by the prefix alone; D, U and IC look further and are handled apart.
struct PrefixKind {
    const char* prefix;
    const char* kind;
};

const PrefixKind kPrefixKinds[] = {
    {"R", "resistor"},         {"RN", "resistor"},   {"RV", "resistor"},
    {"C", "capacitor"},
    {"L", "inductor / ferrite"}, {"FB", "inductor / ferrite"},
    {"Q", "transistor"},
    {"J", "connector"},        {"P", "connector"},   {"CN", "connector"}, {"X", "connector"},
    {"Y", "crystal / oscillator"},
    {"SW", "switch"},          {"S", "switch"},
    {"F", "fuse"},
    {"T", "transformer"},      {"TR", "transformer"},
    {"K", "relay"},
    {"TP", "test point"},
    {"JP", "jumper"},
    {"BT", "battery"},
    {"M", "motor"},
    {"LS", "speaker / buzzer"}, {"SP", "speaker / buzzer"},
};

std::string classifyDiode(const std::string& v, const std::string& l) {
    if (contains(v, "led") || contains(l, "led")) return "LED";
    if (contains(v, "tvs")) return "TVS diode";
    return "diode";
}

std::string classifyIc(const std::string& v, const std::string& l) {
    // "78" counts only at the very start of the value: 7805 is a regulator, LM7805 is not
    // unless its library id says so.
    if (contains(l, "regulator") || contains(v, "1117") || v.find("78") == 0 || contains(v, "ldo"))
        return "voltage regulator";
    return "integrated circuit";
}

}  // namespace

std::string refPrefix(const std::string& ref) {
    size_t i = 0;
    while (i < ref.size() && !(ref[i] >= '0' && ref[i] <= '9')) ++i;
    return ref.substr(0, i);
}

std::string classifyComponent(const Component& c) {
    if (c.powerSymbol) return "power symbol";
    const std::string p = refPrefix(c.reference);
    const std::string v = toLower(c.value);
    const std::string l = toLower(c.libId);
    if (p == "D") return classifyDiode(v, l);
    if (p == "U" || p == "IC") return classifyIc(v, l);
    for (const PrefixKind& row : kPrefixKinds)
        if (p == row.prefix) return row.kind;
    return "component";
}

std::string pinTypeLabel(const std::string& type) {
    static const std::map<std::string, std::string> labels = {
        {"input", "Input"},
        {"output", "Output"},
        {"bidirectional", "Bidirectional"},
        {"tri_state", "Tri-state"},
        {"passive", "Passive"},
        {"free", "Free"},
        {"unspecified", "Unspecified"},
        {"power_in", "Power input"},
        {"power_out", "Power output"},
        {"open_collector", "Open collector"},
        {"open_emitter", "Open emitter"},
        {"no_connect", "No connect"},
    };
    auto it = labels.find(type);
    return it == labels.end() ? type : it->second;
}

}  // namespace vq
