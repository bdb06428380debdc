// Connectivity of a KiCad design: which wires, junctions, labels, sheet pins
// and component pins form one electrical net, and what each net is called.
//
// A KiCad file stores no nets. buildConnectivity finds them once per load,
// after every sheet has been read, and fills Schematic::nets together with the
// `net` field of every wire, pin, label and junction and the `noConnect` flag
// of pins. Eagle designs bring their own nets and never come here.
//
// The builder rejects nothing and reports nothing; only an allocation failure
// can stop it (std::bad_alloc passes to the caller). connectivity.cpp explains
// the rules; connectivity_nets.cpp forms, names and orders the nets.
#pragma once

#include "model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

/// One connection point: a sheet and the coordinates in whole micrometres.
/// Two points connect exactly when their keys are equal.
struct PointKey {
    int sheet = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
};

inline bool operator==(const PointKey& a, const PointKey& b) {
    return a.sheet == b.sheet && a.x == b.x && a.y == b.y;
}
inline bool operator!=(const PointKey& a, const PointKey& b) { return !(a == b); }
/// Keys are ordered by sheet, then x, then y.
inline bool operator<(const PointKey& a, const PointKey& b) {
    if (a.sheet != b.sheet) return a.sheet < b.sheet;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
}

/// The key of `p` (millimetres) on `sheet`: each coordinate times 1000, rounded to the
/// nearest integer with halves away from zero. Values beyond about ±9.2e12 mm saturate
/// and a NaN coordinate maps to the lowest integer, so every input gives a defined key.
PointKey makePointKey(int sheet, const Point& p);

/// True when `p` lies within `tol` of the inside of the segment a–b: the segment is at
/// least 1e-9 mm long, the projection parameter of `p` lies strictly between 1e-6 and
/// 0.999999, and the distance to the projected point is below `tol`. False near the ends
/// (ends connect through equal keys, not through this test) and for any NaN.
bool pointOnSegment(const Point& p, const Point& a, const Point& b, double tol);

/// True when `p` is a hidden power pin with a real name, which joins (and may name) the
/// supply of that name without a wire. A name that is empty or the file's "no name"
/// placeholder "~" joins nothing: such pins of unrelated parts would otherwise all meet.
bool joinsSupplyByName(const Pin& p);

/// The supply that pin `p` of `c` joins (and may name) without a wire, or nullptr. A power
/// symbol's power-input pin joins the supply of the symbol's value; a flag symbol, whose
/// pin is a power output, marks its net as driven but names no supply and joins nothing by
/// name. A pin of any other part joins by name when joinsSupplyByName holds for it.
/// The returned pointer lives as long as `c`.
const std::string* supplyNameOf(const Component& c, const Pin& p);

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

/// One possible name of a net: smaller priority wins, then the smaller text (byte order).
struct NetNameCandidate {
    int priority = 0;
    std::string text;
    std::string source;  ///< "power", "global_label", "hier_label", "sheet_pin" or "label"
};

/// The node of every item that can carry a net, as the joining stage leaves them.
struct ItemNodes {
    std::vector<int> wire;           ///< per wire: the node of its first end
    std::vector<int> pinStart;       ///< per component: offset of its first pin in `pin`; one extra entry at the end
    std::vector<int> pin;            ///< per pin of every component, in component then pin order
    std::vector<int> label;          ///< per label: the node of its anchor
    std::vector<int> junction;       ///< per junction: the node of its position
};

/// Builds all nets of a KiCad design in `sch`: joins its items by geometry and by name,
/// sets the pins' noConnect flags, then replaces `sch.nets` and every wire, pin, label
/// and junction net index. Reads only geometry, texts, sheets, sheet-symbol pins and
/// power flags; the result depends on the items alone, never on earlier nets.
void buildConnectivity(Schematic& sch);

/// The second stage of buildConnectivity: turns the sets of `forest` into `sch.nets`,
/// named and ordered, and writes every item's net index. `nodes` must hold one valid
/// node of `forest` per wire, pin, label and junction of `sch`.
void formNets(Schematic& sch, UnionFind& forest, const ItemNodes& nodes);

}  // namespace vq
