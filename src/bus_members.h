// Bus texts and the signals they carry.
//
// A label, hierarchical label or sheet pin whose text is a bus text stands for
// a set of member signals rather than for one net:
//
//   vector       PREFIX[M..N]   PREFIXM … PREFIXN, counting up or down
//                                (D[0..3] → D0 D1 D2 D3; A[4..1] → A4 A3 A2 A1);
//                ~{PREFIX[M..N]} with the overbar over each member
//                                (~{IPL[0..2]} → ~{IPL0} ~{IPL1} ~{IPL2})
//   group        {A B C}        A, B, C (spaces or commas between members)
//   named group  NAME{A B C}    NAME.A, NAME.B, NAME.C
//   alias        NAME           the members of the bus alias NAME
//
// A group member may itself be a vector or an alias name, which are expanded
// in place. Text markup is not a group: "~{RESET}" (overbar), "x^{2}" and
// "x_{2}" are plain names, and an overbar around a vector only marks its members.
//
// Nothing here throws or reports: a text that is none of the forms above is
// simply not a bus text.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vq {

/// The member signals of one bus text.
struct BusMembers {
    bool isBus = false;
    /// True for groups and aliases, whose members pair with another bus's by name;
    /// false for vectors, whose members pair by vector index.
    bool byName = false;
    /// True for a vector written from its high end down (D[7..0]). A member's vector index is
    /// its place counted from the low end of the range, whichever way the range is written:
    /// D0 is index 0 of both D[0..7] and D[7..0].
    bool falling = false;
    /// The members' net names in written order, e.g. "NAME.A" for a named group.
    std::vector<std::string> names;
    /// The names compared when pairing by name: `names` without the outermost group
    /// name, so NAME{A B} and {A B} offer the same keys.
    std::vector<std::string> keys;
    /// True when the design's budget (BusBudget) ran out while the members were listed.
    /// The text is then a bus text whose members are unknown: isBus is true and both
    /// lists are empty.
    bool overBudget = false;
};

/// The work all bus texts of one design may take together, used up as texts are read.
/// Each text is also bounded on its own (kMaxBusMembers members), so the budget only
/// matters for a file written to make thousands of large buses.
struct BusBudget {
    size_t members = size_t{1} << 18;  ///< member names listed
    size_t steps = size_t{1} << 22;    ///< group and alias members looked at
};

/// Bus alias name -> its member texts as written (each may be a vector or another alias).
using BusAliasMap = std::map<std::string, std::vector<std::string>>;

/// A vector range with more members than this is not read as a bus text.
constexpr long kMaxBusWidth = 4096;

/// Members of one bus text, however it nests: a longer list is cut here.
constexpr size_t kMaxBusMembers = size_t{1} << 16;

/// The members of `text`; isBus is false (and the lists empty) when `text` is no bus text.
/// With a `budget`, the members and steps taken are deducted from it, and a text that
/// needs more than is left comes back with overBudget set.
BusMembers busMembers(const std::string& text, const BusAliasMap& aliases, BusBudget* budget = nullptr);

/// The pairs of member names (first of `a`, then of `b`) that two bus texts carrying
/// one signal set join, in a's written order: by key when both pair by name; by vector
/// index when both are vectors, whatever their names and widths (B[20..0] and D[10..0]
/// pair B0 with D0 up to B10 with D10, and B11 to B20 pair with nothing); otherwise by
/// position up to the shorter list. Keys that occur on one side only pair with nothing.
std::vector<std::pair<std::string, std::string>> pairBusMembers(const BusMembers& a,
                                                                const BusMembers& b);

}  // namespace vq
