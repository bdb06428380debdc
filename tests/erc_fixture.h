// Designs drawn in code for the rule-check tests: parts, wires, labels, markers
// and sheet symbols at explicit positions, handed to the real connectivity
// builder so that the nets are those a load would give; and a one-line form of
// a finding for assertions and failure messages.
#pragma once

#include "erc.h"
#include "model.h"
#include "string_util.h"

#include <set>
#include <string>
#include <vector>

namespace vqtest {

// A pin placed by a test: number, name, type, connection point, hidden flag.
struct PinAt {
    std::string number;
    std::string name;
    std::string type;
    double x = 0;
    double y = 0;
    bool hidden = false;
};

// A design drawn in code with items at explicit positions. It has no nets until
// vq::buildConnectivity(d.s) runs; then they are the ones a load would give.
struct Drawing {
    vq::Schematic s;

    Drawing() {
        s.format = "kicad";
        sheet("Root", -1);
    }

    int sheet(const std::string& name, int parent = 0) {
        vq::Sheet sh;
        sh.name = name;
        sh.parent = parent;
        s.sheets.push_back(sh);
        return static_cast<int>(s.sheets.size()) - 1;
    }

    // A part placed at (10 * its index, 100), so placements tell parts apart.
    int part(const std::string& ref, const std::string& value, std::vector<PinAt> pins, int sheetIndex = 0,
             int unit = 1) {
        vq::Component c;
        c.reference = ref;
        c.value = value;
        c.sheet = sheetIndex;
        c.unit = unit;
        c.x = 10.0 * static_cast<double>(s.components.size());
        c.y = 100;
        for (const PinAt& spec : pins) {
            vq::Pin p;
            p.number = spec.number;
            p.name = spec.name;
            p.type = spec.type;
            p.x = spec.x;
            p.y = spec.y;
            p.hidden = spec.hidden;
            c.pins.push_back(p);
        }
        s.components.push_back(c);
        return static_cast<int>(s.components.size()) - 1;
    }

    // A part with one visible pin "1" named "~".
    int onePin(const std::string& ref, const std::string& type, double x, double y, int sheetIndex = 0) {
        return part(ref, "X", {{"1", "~", type, x, y}}, sheetIndex);
    }

    // A power symbol: one hidden power_in pin (or of `type`) named like its value.
    int power(const std::string& ref, const std::string& value, double x, double y, int sheetIndex = 0,
              const std::string& type = "power_in") {
        const int i = part(ref, value, {{"1", value, type, x, y, true}}, sheetIndex);
        s.components[static_cast<size_t>(i)].powerSymbol = true;
        return i;
    }

    // A part whose one pin is a hidden supply pin, joined by name to the net of that name.
    int supplyPin(const std::string& ref, const std::string& name, double x, double y) {
        const int i = part(ref, "IC", {{"1", name, "power_in", x, y, true}});
        s.components[static_cast<size_t>(i)].pins[0].hiddenPower = true;
        return i;
    }

    void wire(double x1, double y1, double x2, double y2, int sheetIndex = 0, bool bus = false) {
        vq::Wire w;
        w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2, w.sheet = sheetIndex, w.bus = bus;
        s.wires.push_back(w);
    }
    void busWire(double x1, double y1, double x2, double y2) { wire(x1, y1, x2, y2, 0, true); }

    int label(vq::LabelKind kind, const std::string& text, double x, double y, int sheetIndex = 0) {
        vq::Label l;
        l.kind = kind, l.text = text, l.x = x, l.y = y, l.sheet = sheetIndex;
        s.labels.push_back(l);
        return static_cast<int>(s.labels.size()) - 1;
    }

    void junction(double x, double y, int sheetIndex = 0) { s.junctions.push_back({x, y, sheetIndex, -1}); }
    void noConnect(double x, double y, int sheetIndex = 0) { s.noConnects.push_back({x, y, sheetIndex}); }
    void busEntry(double x, double y, double dx, double dy) { s.busEntries.push_back({x, y, dx, dy, 0}); }

    // A sheet symbol at (x, y) on `parent` showing `child`, with one sheet pin per text.
    int sheetSymbol(const std::string& name, int parent, int child, double x, double y,
                    const std::vector<std::string>& pins) {
        vq::SheetSymbol sym;
        sym.name = name, sym.sheet = parent, sym.childSheet = child, sym.x = x, sym.y = y;
        sym.width = 20, sym.height = 5.0 * static_cast<double>(pins.size() + 1);
        const int index = static_cast<int>(s.sheetSymbols.size());
        for (size_t i = 0; i < pins.size(); ++i) {
            const double py = y + 5.0 * static_cast<double>(i + 1);
            const int li = label(vq::LabelKind::SheetPin, pins[i], x + 20, py, parent);
            s.labels[static_cast<size_t>(li)].sheetSymbol = index;
            sym.pins.push_back(li);
        }
        s.sheetSymbols.push_back(sym);
        return index;
    }
};

// Forgets all connectivity, as in a design whose nets were never formed.
inline void unconnect(vq::Schematic& s) {
    s.nets.clear();
    for (vq::Component& c : s.components)
        for (vq::Pin& p : c.pins) p.net = -1;
    for (vq::Wire& w : s.wires) w.net = -1;
    for (vq::Label& l : s.labels) l.net = -1;
    for (vq::Junction& j : s.junctions) j.net = -1;
}

// One finding on one line: severity, code, sheet, component index, net name, position
// (three decimals), message.
inline std::string describe(const vq::Schematic& s, const vq::ErcIssue& i) {
    std::string net = "-";
    if (i.net >= 0) {
        net = static_cast<size_t>(i.net) < s.nets.size() ? s.nets[static_cast<size_t>(i.net)].name
                                                          : "#" + std::to_string(i.net);
    }
    return i.severity + " " + i.code + " s" + std::to_string(i.sheet) + " c" +
           (i.component < 0 ? std::string("-") : std::to_string(i.component)) + " n=" + net + " @(" +
           vq::formatNumber(i.at.x, 3) + ", " + vq::formatNumber(i.at.y, 3) + "): " + i.message;
}

inline std::vector<std::string> describeAll(const vq::Schematic& s, const std::vector<vq::ErcIssue>& issues,
                                     const std::set<std::string>& codes = {}) {
    std::vector<std::string> out;
    for (const vq::ErcIssue& i : issues)
        if (codes.empty() || codes.count(i.code)) out.push_back(describe(s, i));
    return out;
}

// The whole finding list, for failure messages.
inline std::string listing(const vq::Schematic& s, const std::vector<vq::ErcIssue>& issues) {
    std::string out;
    for (const std::string& line : describeAll(s, issues)) out += "  " + line + "\n";
    return out.empty() ? "  (no findings)\n" : out;
}

inline std::set<std::string> codesOf(const std::vector<vq::ErcIssue>& issues) {
    std::set<std::string> out;
    for (const vq::ErcIssue& i : issues) out.insert(i.code);
    return out;
}

}  // namespace vqtest
