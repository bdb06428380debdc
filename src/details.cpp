#include "details.h"

#include "classify.h"
#include "design_index.h"

namespace vq {

namespace {

std::string pinLine(const Schematic& s, const Pin& p, bool verbose) {
    std::string line = "  " + p.number + "  " + p.name + "  [" + pinTypeLabel(p.type) + "]  -> ";
    const Net* net = netAt(s, p.net);
    line += net ? net->name : "(unconnected)";
    if (p.noConnect) line += " [NC]";
    if (verbose && net) line += "  (" + std::to_string(net->pins.size()) + " pins on net)";
    return line + "\n";
}

}  // namespace

std::string componentDetails(const Schematic& s, int component, const std::string& level) {
    const Component* found = componentAt(s, component);
    if (!found) return "";
    const Component& c = *found;
    const bool verbose = level == "verbose";

    std::string out = c.reference + "  " + c.value + "  (" + classifyComponent(c) + ")\n";
    if (level == "minimal") return out + std::to_string(c.pins.size()) + " pins";

    if (!c.footprint.empty()) out += "Footprint: " + c.footprint + "\n";
    if (!c.description.empty()) out += "Description: " + c.description + "\n";
    if (!c.datasheet.empty() && c.datasheet != "~") out += "Datasheet: " + c.datasheet + "\n";
    out += "Library: " + c.libId + "   Sheet: " + sheetNameAt(s, c.sheet);
    if (c.unit > 1) out += "   Unit " + std::to_string(c.unit);
    if (c.dnp) out += "   DNP";
    out += "\nPins:\n";
    for (const Pin& p : c.pins)
        if (verbose || !p.hidden) out += pinLine(s, p, verbose);
    if (verbose)
        for (const auto& [key, value] : c.properties)
            if (!value.empty()) out += key + ": " + value + "\n";
    return out;
}

std::string netDetails(const Schematic& s, int net, const std::string& level) {
    const Net* found = netAt(s, net);
    if (!found) return "";
    const Net& n = *found;
    const bool verbose = level == "verbose";

    std::string out = "Net " + n.name;
    if (n.power) out += "  [POWER]";
    if (n.bus) out += "  [BUS]";
    out += "\n" + std::to_string(n.pins.size()) + " pins, " + std::to_string(n.wires.size()) +
           " wire segments";
    if (n.sheets.size() > 1) out += ", spans " + std::to_string(n.sheets.size()) + " sheets";
    out += "\n";
    if (!n.aliases.empty()) {
        out += "Also labelled: ";
        for (size_t i = 0; i < n.aliases.size(); ++i) out += (i ? ", " : "") + n.aliases[i];
        out += "\n";
    }
    if (level == "minimal") return out;

    out += "Name from: " + n.nameSource + "\nConnected pins:\n";
    for (const PinRef& r : n.pins) {
        const Component* owner = componentAt(s, r.component);
        if (!owner) continue;
        const Component& c = *owner;
        if (c.powerSymbol) {
            if (verbose) out += "  " + c.reference + " power symbol " + c.value + "\n";
            continue;
        }
        const Pin* pin = pinAt(c, r.pin);
        if (!pin) continue;
        const Pin& p = *pin;
        out += "  " + c.reference + "." + p.number + "  " + p.name + "  [" + pinTypeLabel(p.type) + "]";
        if (verbose) out += "  " + c.value + " (" + classifyComponent(c) + ")";
        out += "\n";
    }
    return out;
}

}  // namespace vq
