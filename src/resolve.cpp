#include "resolve.h"

#include "design_index.h"
#include "string_util.h"

#include <algorithm>

namespace vq {

namespace {

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

int findNetAnyCase(const Schematic& s, const std::string& name) {
    int exact = s.netIndex(name);
    if (exact >= 0) return exact;
    for (size_t i = 0; i < s.nets.size(); ++i)
        if (iequals(s.nets[i].name, name)) return static_cast<int>(i);
    return -1;
}

std::string pinLabel(const Component& c, const Pin& p) {
    std::string label = c.reference + "." + p.number;
    if (!p.name.empty() && p.name != "~" && p.name != p.number) label += " (" + p.name + ")";
    return label;
}

bool resolvePart(const Schematic& s, const Component& c, std::vector<int>& nets,
                 std::string& label, std::string* err) {
    for (const Pin& p : c.pins)
        if (netAt(s, p.net) && std::find(nets.begin(), nets.end(), p.net) == nets.end())
            nets.push_back(p.net);
    label = c.reference;
    if (nets.empty()) return fail(err, c.reference + " has no connected pins");
    return true;
}

bool resolvePin(const Schematic& s, const Component& c, const std::string& pinText,
                std::vector<int>& nets, std::string& label, std::string* err) {
    // The first pin that matches by number (exactly) or by name (any case) wins.
    for (const Pin& p : c.pins) {
        if (p.number != pinText && !iequals(p.name, pinText)) continue;
        if (!netAt(s, p.net))
            return fail(err, c.reference + " pin " + pinText + " is not connected");
        nets.push_back(p.net);
        label = pinLabel(c, p);
        return true;
    }
    return fail(err, c.reference + " has no pin '" + pinText + "'");
}

}  // namespace

int findComponentAnyCase(const Schematic& s, const std::string& ref) {
    int exact = s.componentIndex(ref);
    if (exact >= 0) return exact;
    for (size_t i = 0; i < s.components.size(); ++i)
        if (iequals(s.components[i].reference, ref)) return static_cast<int>(i);
    return -1;
}

bool resolveTarget(const Schematic& s, const std::string& target, std::vector<int>& nets,
                   std::string& label, std::string* err) {
    nets.clear();
    const std::string t = trim(target);
    if (t.empty()) return fail(err, "empty target");

    if (toLower(t.substr(0, 4)) == "net:") {
        const std::string rest = t.substr(4);
        int n = s.netIndex(trim(rest));
        if (n < 0) return fail(err, "net '" + rest + "' not found");
        nets.push_back(n);
        label = "net " + netNameAt(s, n);
        return true;
    }

    // Split REF<sep>PIN only where the text before the separator is a reference in its
    // exact case; only the first occurrence of each separator is considered.
    std::string partText = t;
    std::string pinText;
    static const char* const kSeparators[] = {".", "/", ":", " pin ", " "};
    for (const char* sep : kSeparators) {
        size_t at = t.find(sep);
        if (at == std::string::npos) continue;
        std::string before = t.substr(0, at);
        if (s.componentIndex(before) < 0) continue;
        partText = before;
        pinText = trim(t.substr(at + std::char_traits<char>::length(sep)));
        break;
    }

    if (const Component* c = componentAt(s, findComponentAnyCase(s, partText))) {
        if (pinText.empty()) return resolvePart(s, *c, nets, label, err);
        return resolvePin(s, *c, pinText, nets, label, err);
    }

    int n = findNetAnyCase(s, t);
    if (n >= 0) {
        nets.push_back(n);
        label = "net " + netNameAt(s, n);
        return true;
    }
    return fail(err, "'" + t + "' is neither a component, a pin (REF.PIN) nor a net name");
}

}  // namespace vq
