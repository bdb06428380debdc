#include "bom.h"

#include "design_index.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace vq {

namespace {

bool fitted(const Component& c) {
    if (c.powerSymbol || !c.inBom || c.dnp) return false;
    return c.reference.empty() || c.reference[0] != '#';
}

}  // namespace

std::vector<BomRow> bomRows(const Schematic& s) {
    // Keyed by the three texts themselves rather than by one joined text, so a "|" inside a
    // value or footprint can never merge two different parts into one group.
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, BomRow> groups;
    auto counted = [&groups](const std::string& ref) {
        for (const auto& entry : groups) {
            const std::vector<std::string>& refs = entry.second.refs;
            if (std::find(refs.begin(), refs.end(), ref) != refs.end()) return true;
        }
        return false;
    };

    for (const Component& c : s.components) {
        if (!fitted(c)) continue;
        // The further units of a multi-unit part are counted once, through the first unit met.
        if (c.unit >= 2 && counted(c.reference)) continue;
        BomRow& row = groups[Key(c.value, c.footprint, c.libId)];
        row.value = c.value;
        row.footprint = c.footprint;
        row.library = c.libId;
        row.description = c.description;
        if (std::find(row.refs.begin(), row.refs.end(), c.reference) == row.refs.end())
            row.refs.push_back(c.reference);
    }

    std::vector<BomRow> rows;
    rows.reserve(groups.size());
    for (auto& entry : groups) {
        BomRow& row = entry.second;
        std::sort(row.refs.begin(), row.refs.end());
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BomRow& a, const BomRow& b) { return a.refs.front() < b.refs.front(); });
    return rows;
}

std::string csvQuote(const std::string& s) {
    // A bare carriage return is quoted too: common CSV readers end the record at it.
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string bomCsv(const Schematic& s) {
    std::string out = "Qty,References,Value,Footprint,Library,Description\n";
    for (const BomRow& row : bomRows(s)) {
        std::string refs;
        for (const std::string& ref : row.refs) {
            if (!refs.empty()) refs += ' ';
            refs += ref;
        }
        out += std::to_string(row.refs.size());
        out += ',' + csvQuote(refs);
        out += ',' + csvQuote(row.value);
        out += ',' + csvQuote(row.footprint);
        out += ',' + csvQuote(row.library);
        out += ',' + csvQuote(row.description);
        out += '\n';
    }
    return out;
}

std::string netlistText(const Schematic& s) {
    std::string out = "# Velloquin netlist for " + s.title + "\n";
    out += "# " + std::to_string(s.nets.size()) + " nets, " + std::to_string(s.components.size()) +
           " components\n\n";
    for (const Net& net : s.nets) {
        if (net.bus) continue;
        out += net.name;
        if (net.power) out += "  [power]";
        out += '\n';
        for (const PinRef& ref : net.pins) {
            // A pin reference that points nowhere is passed over rather than followed.
            const Component* c = componentAt(s, ref.component);
            const Pin* pin = c && !c->powerSymbol ? pinAt(*c, ref.pin) : nullptr;
            if (!pin) continue;
            out += "    " + c->reference + "." + pin->number + "  " + pin->name + "  " + pin->type + "\n";
        }
    }
    return out;
}

}  // namespace vq
