// Pieces of the connectivity builder shared by its two stages (connectivity.cpp joins,
// connectivity_nets.cpp forms the nets) and by its tests. Nothing else uses them.
#pragma once

#include "model.h"

#include <string>
#include <string_view>
#include <vector>

namespace vq {

/// A disjoint-set forest over nodes numbered from 0, finding roots with path halving.
class UnionFind {
public:
    /// Appends a node that is its own set and returns its number.
    int add();
    /// The root of `x`'s set; shortens the path on the way. `x` must be a node.
    int find(int x);
    /// Joins the sets of `a` and `b`: b's root becomes the parent of a's root.
    void unite(int a, int b);
    /// The number of nodes.
    int size() const { return static_cast<int>(parent_.size()); }
    /// Room for `n` nodes without reallocation.
    void reserve(int n) { parent_.reserve(static_cast<size_t>(n)); }

private:
    std::vector<int> parent_;
};

/// One possible name of a net: the smaller priority wins, then the sheet nearer the root,
/// then the smaller name in byte order (a sheet-local name with its sheet path).
struct NetNameCandidate {
    int priority = 0;
    std::string_view text;  ///< a label's, value's, pin's or member's text, which outlives naming
    const char* source = "";  ///< "power", "global_label", "hier_label", "sheet_pin" or "label"
    int sheet = 0;            ///< the sheet of the label or the pin's part
    bool sheetLocal = false;  ///< a name of its sheet only: a local or hierarchical label, a
                              ///< sheet pin, or a power symbol marked local
};

/// The node of every item that can carry a net, as the joining stage leaves them.
struct ItemNodes {
    std::vector<int> wire;           ///< per wire: the node of its first end
    std::vector<int> pinStart;       ///< per component: offset of its first pin in `pin`; one extra entry at the end
    std::vector<int> pin;            ///< per pin of every component, in component then pin order
    std::vector<int> label;          ///< per label: the node of its anchor
    std::vector<int> junction;       ///< per junction: the node of its position
};

/// A name that a bus text offers the member net it carries: a label's bus text D[0..7]
/// offers "D3" to the net of its fourth member on its sheet. It names that net over the
/// net's own local and hierarchical labels (see NetFormer). A record of kind SheetPin offers
/// nothing: it says that a bus named by a sheet pin reaches the net's labels of that text
/// on that sheet.
struct MemberName {
    int node = -1;                   ///< a node of the member net's set
    const std::string* text = nullptr;  ///< the member's name; lives as long as the joining stage
    LabelKind kind = LabelKind::Local;  ///< of the bus text: Local, Global, Hierarchical or SheetPin
    int sheet = 0;                      ///< the sheet of the bus text
};

/// The second stage of buildConnectivity: turns the sets of `forest` into `sch.nets`,
/// named and ordered, and writes every item's net index. `nodes` must hold one valid
/// node of `forest` per wire, pin, label and junction of `sch`; `memberNames` the names
/// bus texts offer their member nets, each with a valid node.
void formNets(Schematic& sch, UnionFind& forest, const ItemNodes& nodes,
              const std::vector<MemberName>& memberNames);

}  // namespace vq
