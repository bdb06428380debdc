/*
 * Checks two sheet-view helpers against hand-built schematics. The first test covers
 * sheetViewBounds, which pads a sheet's contents by a margin and falls back to a default square
 * when the sheet is empty, missing or holds NaN. The other tests cover hitTest, which prefers
 * pins, then junctions, wires, labels, components and sheet boxes, and reports the net, sub-index
 * and position of whatever it hit.
 */
#include "sheet_view.h"

#include <gtest/gtest.h>

#include <limits>

namespace vq {
namespace {

// Compares each edge exactly and attaches the case's reason to any failure.
void expectBox(const BBox& b, double minX, double minY, double maxX, double maxY, const char* why) {
    EXPECT_DOUBLE_EQ(b.minX, minX) << why;
    EXPECT_DOUBLE_EQ(b.minY, minY) << why;
    EXPECT_DOUBLE_EQ(b.maxX, maxX) << why;
    EXPECT_DOUBLE_EQ(b.maxY, maxY) << why;
}

// Builds a one-sheet schematic whose only content is the given wire, so the bounds come from its
// two ends alone.
Schematic withWire(double x1, double y1, double x2, double y2) {
    Schematic s;
    s.sheets.resize(1);
    Wire w;
    w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2;
    s.wires.push_back(w);
    return s;
}

TEST(SheetViewBounds, MarginsAndEmptySheets) {
    Schematic empty;
    empty.sheets.resize(1);
    // With no content the box is 0..100 on both axes, and 6 % of 100 gives the 6 mm margin.
    expectBox(sheetViewBounds(empty, 0), -6, -6, 106, 106, "empty sheet: 0..100 plus 6 %");
    expectBox(sheetViewBounds(empty, 7), -6, -6, 106, 106, "no such sheet");
    // 6 % of the 20 mm side is only 1.2, so the 5 mm floor applies: 10 - 5 = 5 and 30 + 5 = 35.
    expectBox(sheetViewBounds(withWire(10, 10, 20, 30), 0), 5, 5, 25, 35, "10 x 20 mm: the 5 mm floor");
    // The longer side is 200, so the margin is 12 on both axes, even though the height is only
    // 100.
    expectBox(sheetViewBounds(withWire(0, 0, 200, 100), 0), -12, -12, 212, 112, "6 % of the longer side");
    expectBox(sheetViewBounds(withWire(-50, -50, -50, -50), 0), -55, -55, -45, -45, "a single point is a box");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    expectBox(sheetViewBounds(withWire(nan, nan, nan, nan), 0), -6, -6, 106, 106,
              "a box of NaN is not proper: the default square");
}

// Sheet 0 holds, near the origin: R1 (large bounds, one pin at (0, 0) on net 1), R2 (small bounds
// inside R1's), a junction at (1, 0), a wire along y = 0.2, two labels and a sheet box.
Schematic hitFixture() {
    Schematic s;
    // A second sheet makes sheet 1 valid, so its part really exists and must still be ignored on
    // sheet 0.
    s.sheets.resize(2);
    Component big;
    big.x = 5, big.y = 5;
    big.bounds = {0, 0, 10, 10};
    Pin p;
    p.x = 0, p.y = 0, p.net = 1;
    big.pins.push_back(p);
    Component small;
    small.x = 6, small.y = 6;
    small.bounds = {5, 5, 7, 7};
    Component elsewhere = small;
    elsewhere.sheet = 1;
    elsewhere.bounds = {0, 0, 100, 100};
    // This order puts big at index 1 and small at index 2, which the rows below expect.
    s.components = {elsewhere, big, small};
    Junction j;
    j.x = 1, j.y = 0, j.net = 2;
    s.junctions.push_back(j);
    Wire w;
    w.x1 = 0, w.y1 = 0.2, w.x2 = 30, w.y2 = 0.2, w.net = 3;
    Wire dot;  // a wire of no length counts as its first end
    dot.x1 = dot.x2 = 40, dot.y1 = dot.y2 = 40, dot.net = 4;
    s.wires = {w, dot};
    Label far, near;
    far.x = 20, far.y = 20.7, far.net = 5;
    near.x = 20, near.y = 20.1, near.net = 6;
    s.labels = {far, near};
    SheetSymbol box;
    box.x = 50, box.y = 50, box.width = 10, box.height = 5;
    s.sheetSymbols.push_back(box);
    return s;
}

TEST(HitTest, KindsInOrder) {
    const Schematic s = hitFixture();
    const RenderContext ctx;
    struct Row {
        Point p;
        double radius;
        const char* kind;
        int index, sub, net;
        Point pos;
        const char* why;
    };
    // In the label row the reach is 0.75, so far (0.7 away) is found before near (0.1 away).
    const Row rows[] = {
        {{0.1, 0.15}, 0.5, "pin", 1, 0, 1, {0, 0}, "a pin within the radius wins over a nearer wire"},
        {{0.9, 0.1}, 0.5, "junction", 0, -1, 2, {1, 0}, "no pin in reach: the junction"},
        {{15, 0.4}, 0.5, "wire", 0, -1, 3, {15, 0.4}, "a wire reports the query point"},
        {{40.3, 40}, 0.5, "wire", 1, -1, 4, {40.3, 40}, "a zero-length wire is its end point"},
        {{20, 20}, 0.5, "label", 0, -1, 5, {20, 20.7}, "the first label within 1.5 x radius wins, not the nearest"},
        {{6, 6}, 0.1, "component", 2, -1, -1, {6, 6}, "the smaller part inside a larger one"},
        {{10, 3}, 0.1, "component", 1, -1, -1, {5, 5}, "the edge of the bounds counts as inside"},
        {{60, 55}, 0.1, "sheet_symbol", 0, -1, -1, {50, 50}, "the corner of a sheet box"},
        {{80, 80}, 0.5, "none", -1, -1, -1, {0, 0}, "nothing here (sheet 1's part does not count)"},
        {{0.6, 0}, 0.5, "junction", 0, -1, 2, {1, 0}, "the pin at 0.6 is out of reach"},
    };
    for (const Row& r : rows) {
        const HitResult h = hitTest(ctx, s, 0, r.p, r.radius);
        EXPECT_EQ(h.kind, r.kind) << r.why;
        EXPECT_EQ(h.index, r.index) << r.why;
        EXPECT_EQ(h.sub, r.sub) << r.why;
        EXPECT_EQ(h.net, r.net) << r.why;
        EXPECT_DOUBLE_EQ(h.pos.x, r.pos.x) << r.why;
        EXPECT_DOUBLE_EQ(h.pos.y, r.pos.y) << r.why;
    }
}

TEST(HitTest, NearestPinWinsFirstOnTies) {
    Schematic s;
    s.sheets.resize(1);
    Component c;
    // Querying x = 1.5 puts pins 1, 2 and 3 all 0.5 away, while pin 0 is 1.5 away.
    for (double x : {3.0, 1.0, 2.0, 1.0}) {
        Pin p;
        p.x = x;
        c.pins.push_back(p);
    }
    s.components = {c};
    const HitResult h = hitTest(RenderContext{}, s, 0, {1.5, 0}, 1);
    EXPECT_EQ(h.kind, "pin");
    EXPECT_EQ(h.sub, 1) << "pins 1, 2 and 3 are equally near: the first of them";
}

}  // namespace
}  // namespace vq
