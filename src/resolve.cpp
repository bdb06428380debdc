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

// Every net that carries `name` exactly, in net order: as its name, as its name before it
// was made unique ("BIAS_IN" of "/ch7/BIAS_IN"), or as an alias.
void netsCarrying(const Schematic& s, const std::string& name, std::vector<int>& nets) {
    for (size_t i = 0; i < s.nets.size(); ++i) {
        const Net& n = s.nets[i];
        if (n.name == name || n.plainName == name ||
            std::find(n.aliases.begin(), n.aliases.end(), name) != n.aliases.end())
            nets.push_back(static_cast<int>(i));
    }
}

// The text of the first net whose name, or name before it was made unique, equals `name`
// ignoring case; empty when there is none. Only that spelling is then looked for, so nets
// whose names differ by case alone stay apart.
std::string spellingAnyCase(const Schematic& s, const std::string& name) {
    for (const Net& n : s.nets) {
        if (iequals(n.name, name)) return n.name;
        if (!n.plainName.empty() && iequals(n.plainName, name)) return n.plainName;
    }
    return std::string();
}

// "net " and the one net's name; for a name several nets carry, that name and their count.
std::string netsLabel(const Schematic& s, const std::vector<int>& nets, const std::string& shared) {
    if (nets.size() == 1) return "net " + netNameAt(s, nets.front());
    return "net " + shared + " (" + std::to_string(nets.size()) + " nets)";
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
        const std::string name = trim(rest);
        netsCarrying(s, name, nets);
        if (nets.empty()) return fail(err, "net '" + rest + "' not found");
        label = netsLabel(s, nets, name);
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

    // A name that several nets carry (one sheet used twice, one label text on two sheets)
    // stands for all of them; a name with its sheet path is one net's own.
    netsCarrying(s, t, nets);
    if (!nets.empty()) {
        label = netsLabel(s, nets, t);
        return true;
    }
    const std::string spelling = spellingAnyCase(s, t);
    if (!spelling.empty()) {
        netsCarrying(s, spelling, nets);
        label = netsLabel(s, nets, spelling);
        return true;
    }
    return fail(err, "'" + t + "' is neither a component, a pin (REF.PIN) nor a net name");
}

}  // namespace vq
