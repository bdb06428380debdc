// Designs built in code for the tests, without reading any file. One builder serves
// two ways of building:
//   * drawn: parts with pins at explicit positions, wires, labels, markers and sheet
//     symbols, joined by the real connectivity builder (connect()), so that the nets
//     are those a load would give — for the connectivity and rule-check tests;
//   * listed: parts with pins at made-up positions and nets given by hand (net()), in
//     the order the connectivity builder would give them — for the analysis tests.
#pragma once

#include "connectivity.h"
#include "model.h"

#include <string>
#include <utility>
#include <vector>

namespace vqtest {

/// A pin of a listed part: number, name, type token.
struct PinSpec {
    std::string number;
    std::string name;
    std::string type = "passive";
};

/// A pin of a drawn part, at its connection point.
struct PinAt {
    /// A typed pin; `hidden` only hides it.
    PinAt(std::string number_, std::string name_, std::string type_, double x_, double y_, bool hidden_ = false)
        : number(std::move(number_)), name(std::move(name_)), type(std::move(type_)), x(x_), y(y_),
          hidden(hidden_) {}
    /// An untyped pin; `hiddenPower_` makes it a hidden power pin that joins the net named like it.
    PinAt(std::string number_, double x_, double y_, std::string name_ = "", bool hiddenPower_ = false)
        : number(std::move(number_)), name(std::move(name_)), x(x_), y(y_), hidden(hiddenPower_),
          hiddenPower(hiddenPower_) {}

    std::string number;
    std::string name;
    std::string type;
    double x = 0;
    double y = 0;
    bool hidden = false;
    bool hiddenPower = false;
};

/// One end of a listed net: component index and pin number.
struct End {
    int component;
    std::string pin;
};

/// A design under construction; `s` is the design itself and may be changed directly.
class DesignBuilder {
public:
    /// A KiCad design with a root sheet "Root" and `sheets` - 1 more sheets ("Sheet 1", ...)
    /// under it.
    explicit DesignBuilder(int sheets = 1) {
        s.format = "kicad";
        sheet("Root", -1);
        for (int i = 1; i < sheets; ++i) sheet("Sheet " + std::to_string(i));
    }

    /// Adds a sheet under `parent`; returns its index.
    int sheet(const std::string& name, int parent = 0) {
        vq::Sheet sh;
        sh.name = name;
        sh.parent = parent;
        s.sheets.push_back(sh);
        return static_cast<int>(s.sheets.size()) - 1;
    }

    // ---- Listed parts and nets ----

    /// Adds a part at (10 * its index, 5); pin i sits at (x + i, y + 10) so positions are easy
    /// to tell apart.
    int part(const std::string& ref, const std::string& value, std::vector<PinSpec> pins,
             const std::string& libId = "", int sheetIndex = 0) {
        vq::Component c = placed(ref, value, sheetIndex, 5);
        c.libId = libId;
        for (size_t i = 0; i < pins.size(); ++i) {
            vq::Pin p;
            p.number = pins[i].number;
            p.name = pins[i].name;
            p.type = pins[i].type;
            p.x = c.x + static_cast<double>(i);
            p.y = c.y + 10;
            c.pins.push_back(p);
        }
        return add(std::move(c));
    }

    /// A two-pin passive part with pins "1" and "2" named "~".
    int twoPin(const std::string& ref, const std::string& value, int sheetIndex = 0) {
        return part(ref, value, {{"1", "~"}, {"2", "~"}}, "Device:" + ref.substr(0, 1), sheetIndex);
    }

    /// A listed power symbol with one hidden power_in pin "1" named like its value.
    int powerSymbol(const std::string& ref, const std::string& value, int sheetIndex = 0) {
        const int i = part(ref, value, {{"1", value, "power_in"}}, "power:" + value, sheetIndex);
        component(i).powerSymbol = true;
        component(i).pins[0].hidden = true;
        return i;
    }

    /// Adds a net over `ends` in the given order, sets their pins' net, and lists the sheets
    /// of the parts in order of first appearance.
    int net(const std::string& name, std::vector<End> ends, const std::string& source = "label",
            bool power = false) {
        vq::Net n;
        n.name = name;
        n.nameSource = source;
        n.power = power;
        const int index = static_cast<int>(s.nets.size());
        for (const End& e : ends) {
            vq::Component& c = component(e.component);
            for (size_t p = 0; p < c.pins.size(); ++p) {
                if (c.pins[p].number != e.pin) continue;
                c.pins[p].net = index;
                n.pins.push_back({e.component, static_cast<int>(p)});
                bool seen = false;
                for (int sh : n.sheets) seen = seen || sh == c.sheet;
                if (!seen) n.sheets.push_back(c.sheet);
                break;
            }
        }
        s.nets.push_back(n);
        return index;
    }

    // ---- Drawn items ----

    /// A drawn part placed at (10 * its index, 100), so placements tell parts apart.
    int partAt(const std::string& ref, const std::string& value, const std::vector<PinAt>& pins,
               int sheetIndex = 0, int unit = 1) {
        vq::Component c = placed(ref, value, sheetIndex, 100);
        c.unit = unit;
        for (const PinAt& spec : pins) {
            vq::Pin p;
            p.number = spec.number;
            p.name = spec.name;
            p.type = spec.type;
            p.x = spec.x;
            p.y = spec.y;
            p.hidden = spec.hidden;
            p.hiddenPower = spec.hiddenPower;
            c.pins.push_back(p);
        }
        return add(std::move(c));
    }
    /// A drawn part without a value.
    int partAt(const std::string& ref, const std::vector<PinAt>& pins, int sheetIndex = 0) {
        return partAt(ref, "", pins, sheetIndex);
    }

    /// A drawn part with one visible pin "1" named "~".
    int onePin(const std::string& ref, const std::string& type, double x, double y, int sheetIndex = 0) {
        return partAt(ref, "X", {{"1", "~", type, x, y}}, sheetIndex);
    }

    /// A drawn power symbol: one hidden pin of `type` named like its value, which names the
    /// supply when the pin is power_in.
    int power(const std::string& ref, const std::string& value, double x, double y, int sheetIndex = 0,
              const std::string& type = "power_in") {
        const int i = partAt(ref, value, {{"1", value, type, x, y, true}}, sheetIndex);
        component(i).powerSymbol = true;
        return i;
    }

    /// A flag symbol: a power symbol whose one pin is a power output; it names no supply.
    int flag(const std::string& ref, double x, double y, int sheetIndex = 0) {
        return power(ref, "PWR_FLAG", x, y, sheetIndex, "power_out");
    }

    /// A part whose one pin is a hidden supply pin, joined by name to the net of that name.
    int supplyPin(const std::string& ref, const std::string& name, double x, double y) {
        const int i = partAt(ref, "IC", {{"1", name, "power_in", x, y, true}});
        component(i).pins[0].hiddenPower = true;
        return i;
    }

    int wire(double x1, double y1, double x2, double y2, int sheetIndex = 0, bool bus = false) {
        vq::Wire w;
        w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2, w.sheet = sheetIndex, w.bus = bus;
        s.wires.push_back(w);
        return static_cast<int>(s.wires.size()) - 1;
    }
    int bus(double x1, double y1, double x2, double y2, int sheetIndex = 0) {
        return wire(x1, y1, x2, y2, sheetIndex, true);
    }

    int label(vq::LabelKind kind, const std::string& text, double x, double y, int sheetIndex = 0) {
        vq::Label l;
        l.kind = kind, l.text = text, l.x = x, l.y = y, l.sheet = sheetIndex;
        s.labels.push_back(l);
        return static_cast<int>(s.labels.size()) - 1;
    }

    int junction(double x, double y, int sheetIndex = 0) {
        s.junctions.push_back(vq::Junction{x, y, sheetIndex, -1});
        return static_cast<int>(s.junctions.size()) - 1;
    }
    void noConnect(double x, double y, int sheetIndex = 0) { s.noConnects.push_back({x, y, sheetIndex}); }
    void busEntry(double x, double y, double dx, double dy) { s.busEntries.push_back({x, y, dx, dy, 0}); }

    /// A bare sheet symbol on `sheetIndex` showing `child`; sheetPin() adds its pins.
    int sheetSymbol(int sheetIndex, int child) {
        vq::SheetSymbol sym;
        sym.sheet = sheetIndex, sym.childSheet = child;
        s.sheetSymbols.push_back(sym);
        return static_cast<int>(s.sheetSymbols.size()) - 1;
    }
    /// A sheet pin of `symbol` at (x, y) on the symbol's sheet.
    int sheetPin(int symbol, const std::string& text, double x, double y) {
        const int l = label(vq::LabelKind::SheetPin, text, x, y, s.sheetSymbols[static_cast<size_t>(symbol)].sheet);
        s.labels[static_cast<size_t>(l)].sheetSymbol = symbol;
        s.sheetSymbols[static_cast<size_t>(symbol)].pins.push_back(l);
        return l;
    }
    /// A named sheet symbol at (x, y) on `parent` showing `child`, with one sheet pin per text
    /// down its right side.
    int sheetSymbol(const std::string& name, int parent, int child, double x, double y,
                    const std::vector<std::string>& pins) {
        const int index = sheetSymbol(parent, child);
        {
            vq::SheetSymbol& sym = s.sheetSymbols[static_cast<size_t>(index)];
            sym.name = name, sym.x = x, sym.y = y;
            sym.width = 20, sym.height = 5.0 * static_cast<double>(pins.size() + 1);
        }
        for (size_t i = 0; i < pins.size(); ++i)
            sheetPin(index, pins[i], x + 20, y + 5.0 * static_cast<double>(i + 1));
        return index;
    }

    /// Forms the nets of the drawn items with the real connectivity builder.
    void connect() { vq::buildConnectivity(s); }

    // ---- Reading back ----

    vq::Component& component(int i) { return s.components[static_cast<size_t>(i)]; }
    int pinNet(int comp, int pin = 0) const { return s.components[static_cast<size_t>(comp)].pins[static_cast<size_t>(pin)].net; }
    bool pinNoConnect(int comp, int pin = 0) const { return s.components[static_cast<size_t>(comp)].pins[static_cast<size_t>(pin)].noConnect; }
    int wireNet(int w) const { return s.wires[static_cast<size_t>(w)].net; }
    int labelNet(int l) const { return s.labels[static_cast<size_t>(l)].net; }
    const vq::Net& net(int i) const { return s.nets[static_cast<size_t>(i)]; }
    /// The names of the nets in net order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const vq::Net& n : s.nets) out.push_back(n.name);
        return out;
    }

    vq::Schematic s;

private:
    vq::Component placed(const std::string& ref, const std::string& value, int sheetIndex, double y) const {
        vq::Component c;
        c.reference = ref;
        c.value = value;
        c.sheet = sheetIndex;
        c.x = 10.0 * static_cast<double>(s.components.size());
        c.y = y;
        return c;
    }
    int add(vq::Component c) {
        s.components.push_back(std::move(c));
        return static_cast<int>(s.components.size()) - 1;
    }
};

}  // namespace vqtest
