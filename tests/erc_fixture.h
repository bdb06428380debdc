// What the rule-check tests need beside the design builder: forgetting a design's
// connectivity, and a one-line form of a finding for assertions and failure messages.
#pragma once

#include "design_builder.h"
#include "erc.h"
#include "model.h"
#include "string_util.h"

#include <set>
#include <string>
#include <vector>

namespace vqtest {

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
