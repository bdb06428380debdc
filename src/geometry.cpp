// Why the segment index gives exactly the hits of a walk over all segments:
//
// When pointOnSegment(p, a, b, tol) holds, the computed projection q = a + t (b - a) with
// 0 < t < 1 lies on the segment (up to a few units of rounding of the largest coordinate)
// and p lies within tol of q. The segment is listed in every cell that holds a point within
// the margin of its path, and the margin is tol plus 0.03 mm (plus 2^-36 of the largest
// coordinate on the far levels), far above any rounding of the test or of the cell
// arithmetic. So p's own cell, on the level the segment was listed on, lists the segment,
// and forEachHit runs the very same test on it. Segments the test can never pass (a NaN or
// infinite coordinate, a length below 1e-9 mm or one whose square overflows) are not listed
// at all; a point with a NaN or infinite coordinate passes no test either and finds no cell.
//
// Levels: the near levels 0, 1, 2, ... have cells of 10, 20, 40, ... mm and hold the
// segments whose coordinates stay within 1e9 mm, so cell numbers stay within about ±2^27.
// The far levels, numbered from 64, hold the rest (only a crafted file has them); their
// first cell edge is large enough to keep cell numbers within about ±2^28 for the largest
// far coordinate, so far segments never coarsen the cells of the near ones. A segment is
// listed on the lowest level of its family, at or above the budget's coarsening, where it
// crosses at most kCellsPerSegment cells, and on its family's top level (a cell edge of at
// least twice its largest coordinates, where it takes at most 4 cells) when no lower one does.
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq {

namespace {

constexpr double kBaseCell = 10.0;          // mm, the cell edge of level 0 on ordinary drawings
constexpr double kRoundingRoom = 0.03;      // mm added to the tolerance for the listing
constexpr double kCellsPerSegment = 128;    // a segment over more cells moves up a level
constexpr std::size_t kListingsPerCell = 8;  // the budget allows one distinct cell per this many listings
constexpr double kNearLimit = 1e9;          // mm; a segment with a larger coordinate goes to the far cells
constexpr int kFarLevels = 64;              // the level numbers of the far cells start here

std::int64_t toMicrometres(double mm) {
    if (std::isnan(mm)) return std::numeric_limits<std::int64_t>::min();
    const double um = mm * 1000.0;
    constexpr double kLimit = 9.2e15;  // well inside int64, and exact in double
    if (um >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (um <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    // Halves away from zero, as std::llround, without its library call (a load makes one for
    // every coordinate of every point). Both steps are exact: the whole part converts back
    // unchanged and the difference of the two is representable.
    const auto whole = static_cast<std::int64_t>(um);  // toward zero
    const double rest = um - static_cast<double>(whole);
    if (rest >= 0.5) return whole + 1;
    if (rest <= -0.5) return whole - 1;
    return whole;
}

// True when pointOnSegment can hold for some point: finite ends, a finite length of at
// least 1e-9 mm.
bool canBeHit(const SegmentIndex::Segment& s) {
    if (!std::isfinite(s.a.x) || !std::isfinite(s.a.y) || !std::isfinite(s.b.x) || !std::isfinite(s.b.y))
        return false;
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double len2 = dx * dx + dy * dy;
    return std::isfinite(len2) && std::sqrt(len2) >= 1e-9;
}

double largestCoordinate(const SegmentIndex::Segment& s) {
    return std::max(std::max(std::fabs(s.a.x), std::fabs(s.a.y)), std::max(std::fabs(s.b.x), std::fabs(s.b.y)));
}

}  // namespace

PointKey makePointKey(int sheet, const Point& p) {
    return PointKey{sheet, toMicrometres(p.x), toMicrometres(p.y)};
}

bool pointOnSegment(const Point& p, const Point& a, const Point& b, double tol) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(std::sqrt(len2) >= 1e-9)) return false;  // also NaN
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    if (!(t > 1e-6 && t < 0.999999)) return false;
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey) < tol;
}

std::uint64_t SegmentIndex::CellKeyHash::operator()(const CellKey& k) const {
    const std::uint64_t cell = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.cx)) << 32) |
                               static_cast<std::uint32_t>(k.cy);
    const std::uint64_t where = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.sheet)) << 8) |
                                static_cast<std::uint32_t>(k.level);
    return mix64(cell ^ (where * 0x9e3779b97f4a7c15ULL));
}

SegmentIndex::SegmentIndex() = default;

double SegmentIndex::marginOf(int level) const { return level < kFarLevels ? nearMargin_ : farMargin_; }

int SegmentIndex::topLevelFor(int first, double largest) const {
    int level = first;
    while (level + 1 < static_cast<int>(sizes_.size()) && cellSize(level) < 2 * (largest + marginOf(level))) ++level;
    return level;
}

// The path is walked along its longer axis (u), one column of cells at a time; in each
// column the shorter axis (v) spans the path's values over the column, widened by the margin
// on both axes, so every point within the margin of the path is in a visited cell.
template <class F>
void SegmentIndex::forEachCell(const Segment& s, int level, F f) const {
    const double size = cellSize(level), m = marginOf(level);
    const bool alongX = std::fabs(s.b.x - s.a.x) >= std::fabs(s.b.y - s.a.y);
    double u1 = alongX ? s.a.x : s.a.y, v1 = alongX ? s.a.y : s.a.x;
    double u2 = alongX ? s.b.x : s.b.y, v2 = alongX ? s.b.y : s.b.x;
    if (u2 < u1) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const double slope = u2 > u1 ? (v2 - v1) / (u2 - u1) : 0.0;
    const std::int32_t c0 = cellNumber(u1 - m, size), c1 = cellNumber(u2 + m, size);
    for (std::int64_t c = c0; c <= c1; ++c) {
        const double lo = std::min(u2, std::max(u1, static_cast<double>(c) * size - m));
        const double hi = std::max(lo, std::min(u2, static_cast<double>(c + 1) * size + m));
        const double va = v1 + (lo - u1) * slope, vb = v1 + (hi - u1) * slope;
        const std::int32_t r0 = cellNumber(std::min(va, vb) - m, size), r1 = cellNumber(std::max(va, vb) + m, size);
        for (std::int64_t r = r0; r <= r1; ++r) {
            const auto cu = static_cast<std::int32_t>(c), cv = static_cast<std::int32_t>(r);
            if (alongX) f(cu, cv);
            else f(cv, cu);
        }
    }
}

double SegmentIndex::cellEstimate(const Segment& s, int level) const {
    const double size = cellSize(level), m = marginOf(level);
    const double dx = std::fabs(s.b.x - s.a.x), dy = std::fabs(s.b.y - s.a.y);
    const double major = std::max(dx, dy), minor = std::min(dx, dy);
    const double slope = major > 0 ? minor / major : 0.0;
    const double columns = (major + 2 * m) / size + 2;  // each at least floor(...) + 2
    const double perColumn = (slope * (size + 2 * m) + 2 * m) / size + 2;
    return columns * perColumn;
}

SegmentIndex::SegmentIndex(const std::vector<Segment>& segments, double tol, std::size_t budget) : tol_(tol) {
    double largestFar = 0;
    std::vector<char> far;  // per kept segment: a coordinate beyond kNearLimit
    segments_.reserve(segments.size());
    far.reserve(segments.size());
    for (const Segment& s : segments)
        if (canBeHit(s)) {
            segments_.push_back(Indexed{s});
            const double largest = largestCoordinate(s);
            far.push_back(largest > kNearLimit);
            if (far.back()) largestFar = std::max(largestFar, largest);
        }
    if (segments_.empty()) return;
    nearMargin_ = tol + kRoundingRoom;
    farMargin_ = tol + kRoundingRoom + std::ldexp(largestFar, -36);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        Indexed& x = segments_[i];
        const Segment& s = x.segment;
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len = std::sqrt(dx * dx + dy * dy);
        x.nx = -dy / len;
        x.ny = dx / len;
        x.c = x.nx * s.a.x + x.ny * s.a.y;
        x.reach = far[i] ? farMargin_ : nearMargin_;
    }
    const double farBase = std::max(kBaseCell, std::ldexp(largestFar + farMargin_, -28));
    sizes_.resize(kFarLevels + 32);  // 28 near levels reach 2e9 mm; 30 far levels reach 2^29 farBase
    for (int l = 0; l < static_cast<int>(sizes_.size()); ++l)
        sizes_[static_cast<std::size_t>(l)] = l < kFarLevels ? std::ldexp(kBaseCell, l) : std::ldexp(farBase, l - kFarLevels);
    const int nearTop = topLevelFor(0, kNearLimit);
    const int farTop = topLevelFor(kFarLevels, largestFar);

    // Each segment's own level.
    const std::size_t n = segments_.size();
    std::vector<int> own(n), level(n);
    std::vector<double> ownEstimate(n);
    std::vector<std::size_t> listingsOf(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        int l = far[i] ? kFarLevels : 0;
        const int top = far[i] ? farTop : nearTop;
        double estimate = cellEstimate(segments_[i].segment, l);
        while (l < top && estimate > kCellsPerSegment) estimate = cellEstimate(segments_[i].segment, ++l);
        own[i] = l;
        ownEstimate[i] = estimate;
    }
    // Then the budget's coarsening of all of them: too many listings by the estimate, or too
    // many distinct cells while counting the listings of each cell, moves every segment up.
    const int maxCoarsening = std::max(nearTop, farTop - kFarLevels);
    const std::size_t cellBudget = budget / kListingsPerCell;
    std::vector<int> counts, runOf;  // listings per cell; the cell of each listing in order
    for (;; ++coarsened_) {
        const bool last = coarsened_ >= maxCoarsening;
        double total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            level[i] = std::min(far[i] ? farTop : nearTop, std::max(own[i], (far[i] ? kFarLevels : 0) + coarsened_));
            total += level[i] == own[i] ? ownEstimate[i] : cellEstimate(segments_[i].segment, level[i]);
        }
        if (total > static_cast<double>(budget) && !last) continue;
        cells_ = FlatIndex<CellKey, CellKeyHash>(std::min(n, cellBudget));
        counts.clear();
        runOf.clear();
        bool tooManyCells = false;
        for (std::size_t i = 0; i < n && !tooManyCells; ++i) {
            const int l = level[i];
            const std::size_t before = runOf.size();
            forEachCell(segments_[i].segment, l, [&](std::int32_t cx, std::int32_t cy) {
                if (tooManyCells) return;
                const int run = cells_.findOrAdd(CellKey{segments_[i].segment.sheet, l, cx, cy}, [&counts] {
                    counts.push_back(0);
                    return static_cast<int>(counts.size()) - 1;
                });
                ++counts[static_cast<std::size_t>(run)];
                runOf.push_back(run);
                tooManyCells = counts.size() > cellBudget && !last;
            });
            listingsOf[i] = runOf.size() - before;
        }
        if (!tooManyCells) break;
    }

    // The listings of each cell go to one run of listed_: 4 bytes each, and nothing sorted.
    std::vector<char> used(static_cast<std::size_t>(farTop) + 1, 0);
    for (int l : level) used[static_cast<std::size_t>(l)] = 1;
    for (int l = 0; l <= farTop; ++l)
        if (used[static_cast<std::size_t>(l)]) levels_.push_back(l);
    runStart_.assign(counts.size() + 1, 0);
    for (std::size_t r = 0; r < counts.size(); ++r) runStart_[r + 1] = runStart_[r] + counts[r];
    listed_.assign(static_cast<std::size_t>(runStart_.back()), 0);
    std::vector<int> next(runStart_.begin(), runStart_.end() - 1);
    std::size_t listing = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t end = listing + listingsOf[i]; listing < end; ++listing)
            listed_[static_cast<std::size_t>(next[static_cast<std::size_t>(runOf[listing])]++)] = static_cast<int>(i);
}

std::vector<SegmentIndex::Segment> wireSegments(const Schematic& sch, bool bus) {
    std::vector<SegmentIndex::Segment> segments;
    for (std::size_t i = 0; i < sch.wires.size(); ++i) {
        const Wire& w = sch.wires[i];
        if (w.bus == bus) segments.push_back({static_cast<int>(i), w.sheet, {w.x1, w.y1}, {w.x2, w.y2}});
    }
    return segments;
}

void WireGrid::build(const Schematic& sch, bool bus) {
    const std::vector<SegmentIndex::Segment> segments = wireSegments(sch, bus);
    cells_.assign(sch.wires.size(), CellRange{});
    for (const SegmentIndex::Segment& s : segments) {
        const Wire& w = sch.wires[static_cast<std::size_t>(s.id)];
        CellRange& r = cells_[static_cast<std::size_t>(s.id)];
        r.cx0 = cellOf(std::min(w.x1, w.x2));
        r.cx1 = cellOf(std::max(w.x1, w.x2));
        r.cy0 = cellOf(std::min(w.y1, w.y2));
        r.cy1 = cellOf(std::max(w.y1, w.y2));
    }
    index_ = SegmentIndex(segments, kOnWireTol);
}

}  // namespace vq
