// Geometry shared by the connectivity builder and the rule check: the keys of connection
// points, the test for a point on the inside of a segment, an index that answers that test
// for many points against many segments, and the wire grid that says which wires a point
// joins by their inside.
#pragma once

#include "flat_index.h"
#include "model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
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

/// The point (millimetres) a key stands for: its micrometres divided by 1000.
inline Point keyPoint(const PointKey& k) {
    return Point{static_cast<double>(k.x) / 1000.0, static_cast<double>(k.y) / 1000.0};
}

/// How close (mm) a point must lie to the inside of an ordinary wire to join it.
constexpr double kOnWireTol = 0.02;

/// floor(v / size) for a positive `size`, clamped to ±2^30 (far outside any drawing, and
/// room left for sums); NaN goes to the low end. Inline: it runs for every cell visited.
inline std::int32_t cellNumber(double v, double size) {
    constexpr double kLimit = 1 << 30;
    const double q = v / size;
    if (!(q >= -kLimit)) return -(1 << 30);  // also NaN
    if (q > kLimit) return 1 << 30;
    const auto c = static_cast<std::int32_t>(q);  // toward zero, so one less below zero
    return static_cast<double>(c) > q ? c - 1 : c;
}

/// True when `p` lies within `tol` of the inside of the segment a–b: the segment is at
/// least 1e-9 mm long, the projection parameter of `p` lies strictly between 1e-6 and
/// 0.999999, and the distance to the projected point is below `tol`. False near the ends
/// (ends connect through equal keys, not through this test) and for any NaN.
bool pointOnSegment(const Point& p, const Point& a, const Point& b, double tol);

/// The segments of a drawing in square cells, so that a point is tested only against the
/// segments that pass near it. forEachHit reports exactly the segments for which
/// pointOnSegment holds, as a walk over all segments would; the cells only save work.
///
/// A segment is listed in the cells its path crosses, widened by the tolerance and a margin
/// for rounding, not in every cell of its bounding box. A segment that would cross more than
/// about a hundred cells is listed in a coarser layer of cells twice the size, or four times,
/// as often as needed, and when all segments together would still make more than `budget`
/// listings or more than `budget` / 8 distinct cells, every segment moves to a coarser layer
/// until they fit. So building costs time and memory in proportion to the number of segments
/// (at most `budget` listings, or 4 per segment when that is more), whatever their lengths,
/// positions or values (NaN, infinite, huge). A query costs one look-up per layer in use plus a test per segment listed in the
/// point's cell.
class SegmentIndex {
public:
    /// One segment to index; `id` is what forEachHit reports for it.
    struct Segment {
        int id = 0;
        int sheet = 0;
        Point a;
        Point b;
    };

    /// The listings allowed by default: 8 Mi of 4 bytes, in at most 1 Mi distinct cells of
    /// about 50 bytes each.
    static constexpr std::size_t kDefaultBudget = std::size_t{1} << 23;

    /// An index of no segments.
    SegmentIndex();
    /// Indexes `segments` for the test with tolerance `tol` (mm, at most a few mm).
    SegmentIndex(const std::vector<Segment>& segments, double tol, std::size_t budget = kDefaultBudget);

    /// Calls f(id) once for every indexed segment of `sheet` for which
    /// pointOnSegment(p, a, b, tol) holds, in no particular order.
    template <class F>
    void forEachHit(int sheet, const Point& p, F f) const {
        findHit(sheet, p, [&f](int id) {
            f(id);
            return false;
        });
    }

    /// Like forEachHit, but stops at the first segment for which stop(id) returns true, and
    /// returns whether there was one.
    template <class Stop>
    bool findHit(int sheet, const Point& p, Stop stop) const {
        for (int level : levels_) {
            const std::pair<const int*, const int*> run = cellRun(sheet, level, p);
            for (const int* it = run.first; it != run.second; ++it) {
                const Indexed& s = segments_[static_cast<std::size_t>(*it)];
                // Most listed segments pass too far from p; the distance from their line
                // rules them out cheaply (never a hit: `reach` exceeds tol and any rounding).
                if (std::fabs(s.nx * p.x + s.ny * p.y - s.c) >= s.reach) continue;
                if (pointOnSegment(p, s.segment.a, s.segment.b, tol_) && stop(s.segment.id)) return true;
            }
        }
        return false;
    }

    /// The number of cell listings made.
    std::size_t listings() const { return listed_.size(); }
    /// How many times the budget doubled the size of every cell (0 when it did not).
    int coarsened() const { return coarsened_; }

private:
    /// A segment with its line: unit normal (nx, ny), offset c, and the line distance
    /// beyond which no point can hit it.
    struct Indexed {
        Segment segment;
        double nx = 0, ny = 0, c = 0, reach = 0;
    };
    struct CellKey {
        int sheet, level;
        std::int32_t cx, cy;
        bool operator==(const CellKey& o) const {
            return sheet == o.sheet && level == o.level && cx == o.cx && cy == o.cy;
        }
    };
    struct CellKeyHash {
        std::uint64_t operator()(const CellKey& k) const;
    };

    /// The segments listed in the cell of `p` on `level`, as a range into listed_.
    std::pair<const int*, const int*> cellRun(int sheet, int level, const Point& p) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {nullptr, nullptr};
        const double size = cellSize(level);
        const int run = cells_.find(CellKey{sheet, level, cellNumber(p.x, size), cellNumber(p.y, size)});
        if (run < 0) return {nullptr, nullptr};
        const int* base = listed_.data();
        return {base + runStart_[static_cast<std::size_t>(run)], base + runStart_[static_cast<std::size_t>(run) + 1]};
    }
    /// The edge of a cell on `level`.
    double cellSize(int level) const { return sizes_[static_cast<std::size_t>(level)]; }
    /// How far from its path a segment on `level` is listed: the tolerance plus room for rounding.
    double marginOf(int level) const;
    /// The lowest level from `first` up whose cells are at least twice `largest` wide.
    int topLevelFor(int first, double largest) const;
    /// Calls f(cx, cy) for every cell of `level` the widened path of `s` crosses.
    template <class F>
    void forEachCell(const Segment& s, int level, F f) const;
    /// An upper bound of the cells forEachCell visits for `s` on `level`.
    double cellEstimate(const Segment& s, int level) const;

    double tol_ = 0;
    double nearMargin_ = 0;  // marginOf the near levels
    double farMargin_ = 0;   // marginOf the far levels
    std::vector<double> sizes_;  // cellSize of every level
    int coarsened_ = 0;
    std::vector<Indexed> segments_;   // the segments that can be hit (finite, not too short)
    std::vector<int> levels_;         // the levels that list any segment, ascending
    std::vector<int> listed_;         // indices into segments_, grouped by cell
    std::vector<int> runStart_;       // per cell run: its first entry in listed_; one extra at the end
    FlatIndex<CellKey, CellKeyHash> cells_{1};  // cell -> run
};

/// The wires of `sch` whose bus flag equals `bus`, as segments that carry their wire index.
std::vector<SegmentIndex::Segment> wireSegments(const Schematic& sch, bool bus);

/// The wires of one kind (ordinary or bus) of a design, answering which of them a point joins by
/// lying on its inside, the connectivity's rule (which the rule check asks too): pointOnSegment
/// within kOnWireTol, and the point's own 10 mm cell is one of the cells of the wire's bounding
/// box, so a point just across a cell border stays apart even within the tolerance (a point at
/// y = 10.005 is not on a wire along y = 9.995). The segment index finds the wires near a point;
/// the cell rule then decides. Points are asked as the connectivity keys them, in whole
/// micrometres.
class WireGrid {
public:
    /// Indexes every wire of `sch` whose bus flag equals `bus`; valid while `sch.wires` is unchanged.
    void build(const Schematic& sch, bool bus);

    /// Calls f(wire index) for every indexed wire of `sheet` on whose inside p lies.
    template <class F>
    void forEachWireThrough(int sheet, const Point& p, F f) const {
        index_.forEachHit(sheet, p, [&](int wi) {
            if (cells_[static_cast<std::size_t>(wi)].contains(cellOf(p.x), cellOf(p.y))) f(wi);
        });
    }

private:
    static constexpr double kCellSize = 10.0;  // mm, the edge of one cell of the rule
    static std::int32_t cellOf(double v) { return cellNumber(v, kCellSize); }
    struct CellRange {
        std::int32_t cx0 = 0, cx1 = -1, cy0 = 0, cy1 = -1;
        bool contains(std::int32_t cx, std::int32_t cy) const {
            return cx >= cx0 && cx <= cx1 && cy >= cy0 && cy <= cy1;
        }
    };

    std::vector<CellRange> cells_;  // per wire: the cells of its bounding box; empty for the other kind
    SegmentIndex index_;
};

}  // namespace vq
