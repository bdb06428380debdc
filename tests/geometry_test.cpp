#include "geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Segment = vq::SegmentIndex::Segment;

std::vector<int> hitsOf(const vq::SegmentIndex& index, int sheet, const vq::Point& p) {
    std::vector<int> ids;
    index.forEachHit(sheet, p, [&ids](int id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int> walk(const std::vector<Segment>& segments, int sheet, const vq::Point& p) {
    std::vector<int> ids;
    for (const Segment& s : segments)
        if (s.sheet == sheet && vq::pointOnSegment(p, s.a, s.b, 0.02)) ids.push_back(s.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A diagonal far longer than a cell is found from every point along its inside and from
// no point beside it or beyond its ends, on whichever level the budget leaves it.
TEST(SegmentIndex, LongDiagonalHitsExactlyThePointsOnIt) {
    const vq::Point a{3, -7}, b{9003, 6293};  // 9000 x 6300 mm
    const std::vector<Segment> segments = {{42, 0, a, b}, {43, 1, a, b}};
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;  // unit normal
    struct Row {
        double t, offset;
        bool on;
    };
    const Row rows[] = {
        {0.5, 0, true},          {0.0001, 0, true},      {0.9999, 0, true},      {0.31, 0.019, true},
        {0.77, -0.019, true},    {0.31, 0.021, false},   {0.77, -0.021, false},  {0.5, 5, false},
        {1e-7, 0, false},        {0.9999999, 0, false},  {-0.01, 0, false},      {1.01, 0, false},
    };
    for (std::size_t budget : {vq::SegmentIndex::kDefaultBudget, std::size_t{1}}) {
        const vq::SegmentIndex index(segments, 0.02, budget);
        for (const Row& r : rows) {
            const vq::Point p{a.x + r.t * (b.x - a.x) + r.offset * nx, a.y + r.t * (b.y - a.y) + r.offset * ny};
            const std::string what = "t=" + std::to_string(r.t) + " offset=" + std::to_string(r.offset) +
                                     " budget=" + std::to_string(budget);
            EXPECT_EQ(hitsOf(index, 0, p), r.on ? std::vector<int>{42} : std::vector<int>{}) << what;
            EXPECT_EQ(hitsOf(index, 1, p), r.on ? std::vector<int>{43} : std::vector<int>{}) << what;
            EXPECT_TRUE(hitsOf(index, 2, p).empty()) << what;
        }
        // Listed along its path, not over its box of 900 x 630 cells.
        EXPECT_LT(index.listings(), 2000u);
    }
}

// Crowded random drawings with short and long wires, far-out, NaN, infinite and zero-length
// segments: the index reports exactly what the walk reports, with the default budget and
// with budgets small enough to force coarser cells on every segment.
TEST(SegmentIndex, MatchesAWalkOverAllSegmentsAtEveryBudget) {
    std::mt19937 rng(2024);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    std::vector<Segment> segments;
    for (int i = 0; i < 500; ++i) {
        Segment s;
        s.id = 1000 + i;
        s.sheet = pick(3) == 0 ? 1 : 0;
        const double x = 2.54 * pick(200), y = 2.54 * pick(200);
        s.a = {x, y};
        switch (pick(10)) {
        case 0: s.b = {x + 2.54 * pick(40), y}; break;
        case 1: s.b = {x, y - 2.54 * pick(40)}; break;
        case 2: s.b = {uniform(-3000, 3000), uniform(-3000, 3000)}; break;  // long, any slope
        case 3: s.b = {x + 700, y + 700}; break;
        case 4: s.a = {uniform(-1e12, 1e12), uniform(-1e12, 1e12)}; s.b = {x, y}; break;
        case 5: s.b = pick(2) ? vq::Point{nan, y} : vq::Point{x, inf}; break;
        case 6: s.b = s.a; break;
        case 7: {  // along or across cell borders, a hair to either side
            const double near[] = {0, 0.01, -0.01, 0.019};
            s.a = {10.0 * pick(50) + near[pick(4)], 10.0 * pick(50) + near[pick(4)]};
            const double run = 10.0 * (1 + pick(20));
            s.b = pick(3) == 0 ? vq::Point{s.a.x + run, s.a.y + run} : pick(2) ? vq::Point{s.a.x + run, s.a.y} : vq::Point{s.a.x, s.a.y + run};
            break;
        }
        default: s.b = {x + uniform(-30, 30), y + uniform(-30, 30)}; break;
        }
        segments.push_back(s);
    }
    segments.push_back({1, 0, {1e308, 0}, {1e308, 5}});  // the largest finite coordinates
    segments.push_back({2, 0, {-1e308, -1e308}, {-1e308 + 1e293, -1e308}});
    std::vector<vq::Point> points;
    const double offsets[] = {0, 0, 0.0004, -0.0004, 0.015, -0.019, 0.021, 0.05, 3};
    for (const Segment& s : segments) {
        points.push_back(s.a);
        points.push_back(s.b);
        for (double off : {0.019, -0.019}) {  // across a nearby border, still within the tolerance
            points.push_back({(s.a.x + s.b.x) / 2 + off, (s.a.y + s.b.y) / 2});
            points.push_back({(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2 + off});
        }
        for (int k = 0; k < 4; ++k) {
            const double t = pick(6) == 0 ? uniform(-0.001, 0.001) : uniform(0, 1);
            const double off = offsets[pick(9)];
            const double dx = pick(2) ? off : 0, dy = pick(2) ? -off : 0;
            points.push_back({s.a.x + t * (s.b.x - s.a.x) + dx, s.a.y + t * (s.b.y - s.a.y) + dy});
        }
    }
    points.push_back({nan, 0});
    points.push_back({inf, inf});
    points.push_back({-1e300, 1e300});

    std::size_t hits = 0;
    for (std::size_t budget : {vq::SegmentIndex::kDefaultBudget, std::size_t{3000}, std::size_t{0}}) {
        const vq::SegmentIndex index(segments, 0.02, budget);
        if (budget < 5000) {
            EXPECT_GT(index.coarsened(), 0) << budget;
        }
        EXPECT_LE(index.listings(), budget + 9 * segments.size()) << budget;
        int mismatches = 0;
        for (const vq::Point& p : points)
            for (int sheet = 0; sheet < 2; ++sheet) {
                const std::vector<int> expected = walk(segments, sheet, p);
                hits += expected.size();
                if (hitsOf(index, sheet, p) != expected) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "budget " << budget;
    }
    EXPECT_GT(hits, 1000u);  // the drawing really puts many points on insides
}

}  // namespace
