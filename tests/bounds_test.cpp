#include "bounds.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

void expectBox(const BBox& b, double minX, double minY, double maxX, double maxY) {
    EXPECT_NEAR(b.minX, minX, 1e-12);
    EXPECT_NEAR(b.minY, minY, 1e-12);
    EXPECT_NEAR(b.maxX, maxX, 1e-12);
    EXPECT_NEAR(b.maxY, maxY, 1e-12);
}

Graphic shape(GraphicKind kind, std::vector<Point> points, double radius = 0) {
    Graphic g;
    g.kind = kind;
    g.points = std::move(points);
    g.radius = radius;
    return g;
}

TEST(ComponentBounds, BodyPinsAndFallback) {
    Component bare;
    bare.x = 10;
    bare.y = 20;
    expectBox(componentBounds(bare), 7.16, 17.16, 12.84, 22.84);  // position widened by 2.54 + 0.3

    Component textOnly = bare;
    textOnly.graphics.push_back(shape(GraphicKind::Text, {{100, 100}}));
    textOnly.fields.push_back(shape(GraphicKind::Text, {{-50, -50}}));
    expectBox(componentBounds(textOnly), 7.16, 17.16, 12.84, 22.84);  // texts and fields never count

    Component circle = bare;
    circle.graphics.push_back(shape(GraphicKind::Circle, {{0, 0}}, 2));
    expectBox(componentBounds(circle), -2.3, -2.3, 2.3, 2.3);

    Component full = bare;
    full.graphics.push_back(shape(GraphicKind::Polygon, {{1, 1}, {3, 1}, {3, 2}}));
    full.graphics.push_back(shape(GraphicKind::Polyline, {{2, 5}, {2, 0.5}}));
    full.graphics.push_back(shape(GraphicKind::Circle, {}, 4));  // a circle without centre adds nothing
    Pin pin;
    pin.x = -4;
    pin.y = 1.5;
    pin.x2 = 0;
    pin.y2 = 1.5;
    full.pins.push_back(pin);
    expectBox(componentBounds(full), -4.3, 0.2, 3.3, 5.3);

    Schematic sch;
    sch.components = {bare, circle};
    computeComponentBounds(sch);
    expectBox(sch.components[0].bounds, 7.16, 17.16, 12.84, 22.84);
    expectBox(sch.components[1].bounds, -2.3, -2.3, 2.3, 2.3);
}

TEST(SheetBounds, EverythingOnTheSheetCounts) {
    Schematic sch;
    sch.sheets.resize(3);
    Component c;
    c.sheet = 1;
    c.bounds = {0, 0, 1, 1};
    sch.components.push_back(c);
    c.sheet = 0;
    c.bounds = {-100, -100, 100, 100};  // another sheet
    sch.components.push_back(c);
    c.sheet = 1;
    c.bounds = BBox();  // empty: skipped
    sch.components.push_back(c);
    Wire w;
    w.sheet = 1;
    w.x1 = 2;
    w.y1 = 0.5;
    w.x2 = 2;
    w.y2 = -3;
    sch.wires.push_back(w);
    Label l;
    l.sheet = 1;
    l.x = -1;
    l.y = 0;
    sch.labels.push_back(l);
    Text t;
    t.sheet = 1;
    t.x = 0;
    t.y = 4;
    t.text = "a long text that does not widen the box";
    sch.texts.push_back(t);
    Graphic circle = shape(GraphicKind::Circle, {{5, 0}}, 10);  // counts by its centre only
    circle.unit = 1;
    sch.drawings.push_back(circle);
    Graphic other = shape(GraphicKind::Polyline, {{-50, 0}, {50, 0}});
    other.unit = 2;
    sch.drawings.push_back(other);
    SheetSymbol s;
    s.sheet = 1;
    s.x = 1;
    s.y = 1;
    s.width = 2;
    s.height = 5.5;
    sch.sheetSymbols.push_back(s);
    Junction j;
    j.sheet = 1;
    j.x = 99;
    sch.junctions.push_back(j);
    NoConnect nc;
    nc.sheet = 1;
    nc.x = 99;
    sch.noConnects.push_back(nc);
    BusEntry be;
    be.sheet = 1;
    be.x = 99;
    sch.busEntries.push_back(be);

    expectBox(sch.sheetBounds(1), -1, -3, 5, 6.5);
    expectBox(sch.sheetBounds(2), -50, 0, 50, 0);

    // a sheet with nothing but a no-connect marker, and indices out of range, give the empty box
    nc.sheet = 0;
    sch.components.erase(sch.components.begin() + 1);
    sch.noConnects.push_back(nc);
    expectBox(sch.sheetBounds(0), 1e9, 1e9, -1e9, -1e9);
    EXPECT_TRUE(sch.sheetBounds(3).empty());
    EXPECT_TRUE(sch.sheetBounds(-1).empty());
}

}  // namespace
}  // namespace vq
