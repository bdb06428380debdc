// A small builder of in-memory designs for the analysis tests: parts with pins,
// power symbols and nets listed in the order the connectivity builder gives
// them, without reading any file.
#pragma once

#include "model.h"

#include <string>
#include <utility>
#include <vector>

namespace vqtest {

/// A pin as the tests write it: number, name, type token.
struct PinSpec {
    std::string number;
    std::string name;
    std::string type = "passive";
};

/// One end of a net: component index and pin number.
struct End {
    int component;
    std::string pin;
};

class DesignBuilder {
public:
    DesignBuilder() {
        s.format = "kicad";
        s.sheets.push_back(vq::Sheet{});
        s.sheets[0].name = "Root";
    }

    /// Adds a sheet under `parent`; returns its index.
    int sheet(const std::string& name, int parent = 0) {
        vq::Sheet sh;
        sh.name = name;
        sh.parent = parent;
        s.sheets.push_back(sh);
        return static_cast<int>(s.sheets.size()) - 1;
    }

    /// Adds a part; pin i sits at (x + i, y + 10) so positions are easy to tell apart.
    int part(const std::string& ref, const std::string& value, std::vector<PinSpec> pins,
             const std::string& libId = "", int sheetIndex = 0) {
        vq::Component c;
        c.reference = ref;
        c.value = value;
        c.libId = libId;
        c.sheet = sheetIndex;
        c.x = 10.0 * static_cast<double>(s.components.size());
        c.y = 5;
        for (size_t i = 0; i < pins.size(); ++i) {
            vq::Pin p;
            p.number = pins[i].number;
            p.name = pins[i].name;
            p.type = pins[i].type;
            p.x = c.x + static_cast<double>(i);
            p.y = c.y + 10;
            c.pins.push_back(p);
        }
        s.components.push_back(c);
        return static_cast<int>(s.components.size()) - 1;
    }

    /// A two-pin passive part with pins "1" and "2" named "~".
    int twoPin(const std::string& ref, const std::string& value, int sheetIndex = 0) {
        return part(ref, value, {{"1", "~"}, {"2", "~"}}, "Device:" + ref.substr(0, 1), sheetIndex);
    }

    /// A power symbol with one power_in pin "1" named like its value.
    int powerSymbol(const std::string& ref, const std::string& value, int sheetIndex = 0) {
        int i = part(ref, value, {{"1", value, "power_in"}}, "power:" + value, sheetIndex);
        s.components[i].powerSymbol = true;
        s.components[i].pins[0].hidden = true;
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
            vq::Component& c = s.components[e.component];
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

    vq::Schematic s;
};

}  // namespace vqtest
