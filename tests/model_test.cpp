#include "model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

vq::Net net(const std::string& name, std::vector<std::string> aliases = {}) {
    vq::Net n;
    n.name = name;
    n.aliases = std::move(aliases);
    return n;
}

TEST(Model, DefaultsAndEmptyDesign) {
    vq::Schematic s;
    s.sheets.push_back(vq::Sheet{});
    EXPECT_EQ(s.componentIndex("R1"), -1);
    EXPECT_EQ(s.netIndex("GND"), -1);
    EXPECT_TRUE(vq::BBox{}.empty());
    EXPECT_EQ(vq::LibPin{}.type, "passive");
    EXPECT_DOUBLE_EQ(vq::LibPin{}.length, 2.54);
    EXPECT_DOUBLE_EQ(vq::LibSymbol{}.pinNameOffset, 0.508);
    EXPECT_EQ(vq::Text{}.hjust, -1);
    EXPECT_EQ(vq::Text{}.vjust, 1);
    EXPECT_EQ(static_cast<int>(vq::Graphic{}.kind), 1);
}

TEST(Model, ComponentIndexIsExactAndFirst) {
    vq::Schematic s;
    for (const char* ref : {"R1", "", "R1", "r2"}) {
        vq::Component c;
        c.reference = ref;
        s.components.push_back(c);
    }
    EXPECT_EQ(s.componentIndex("R1"), 0);
    EXPECT_EQ(s.componentIndex(""), 1);
    EXPECT_EQ(s.componentIndex("R2"), -1);  // case-sensitive
    EXPECT_EQ(s.componentIndex("R"), -1);   // whole string
}

TEST(Model, NetIndexPrefersNamesThenFirstAlias) {
    vq::Schematic s;
    s.nets = {net("A", {"VCC"}), net("B", {"X"}), net("VCC"), net("C", {"X"})};
    EXPECT_EQ(s.netIndex("VCC"), 2);  // an exact name beats an earlier alias
    EXPECT_EQ(s.netIndex("X"), 1);    // of two aliases the lower index wins
    EXPECT_EQ(s.netIndex("vcc"), -1);
}

TEST(Model, BoxGrowsByPointsAndBoxes) {
    vq::BBox b;
    b.add(1, 2);
    b.add(-1, 5);
    EXPECT_FALSE(b.empty());
    EXPECT_DOUBLE_EQ(b.minX, -1);
    EXPECT_DOUBLE_EQ(b.maxY, 5);
    vq::BBox c;
    c.add(vq::BBox{});  // an empty box adds nothing
    EXPECT_TRUE(c.empty());
}


// Shared items come first, placed by the placer on every read, then the component's own items;
// a flip reaches both, reverses polygon outlines, and undoing it gives the items back exactly.
TEST(Model, PlacedGraphicsPlacesSharedItemsOnEveryRead) {
    struct Shift final : vq::GraphicPlacer {
        void place(const vq::Graphic& item, vq::Graphic& out) const override {
            out = item;
            for (vq::Point& p : out.points) p.x += 10;
        }
    };
    vq::Graphic outline;
    outline.kind = vq::GraphicKind::Polygon;
    outline.points = {{0, 0}, {1, 0}, {1, 2}};
    vq::Graphic label;
    label.kind = vq::GraphicKind::Text;
    label.text = "shared";
    label.points = {{3, 0}};
    auto items = std::make_shared<const std::vector<vq::Graphic>>(std::vector<vq::Graphic>{outline, label});

    vq::PlacedGraphics graphics;
    vq::Graphic own;
    own.points = {{5, 5}};
    graphics.push_back(own);
    graphics.share(items, std::make_shared<Shift>());
    ASSERT_EQ(graphics.size(), 3u);

    auto xs = [](const vq::Graphic& g) {
        std::vector<double> out;
        for (const vq::Point& p : g.points) out.push_back(p.x);
        return out;
    };
    EXPECT_EQ(xs(graphics[0]), (std::vector<double>{10, 11, 11}));
    EXPECT_EQ(graphics[1].text, "shared");
    EXPECT_EQ(xs(graphics[2]), std::vector<double>{5}) << "own items follow, unplaced";
    size_t n = 0;
    for (const vq::Graphic& g : graphics) EXPECT_EQ(xs(g), xs(graphics[n++])) << n;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(items->front().points[1].x, 1) << "the shared list itself never changes";

    graphics.flipY();
    const vq::Graphic flipped = graphics[0];
    ASSERT_EQ(flipped.points.size(), 3u);
    EXPECT_EQ(flipped.points[0].x, 11);
    EXPECT_EQ(flipped.points[0].y, -2) << "the outline's points are reversed";
    EXPECT_EQ(flipped.points[2].y, 0);
    EXPECT_FALSE(std::signbit(flipped.points[2].y)) << "0 stays +0";
    EXPECT_EQ(graphics[2].points[0].y, -5);
    graphics.flipY();
    EXPECT_EQ(graphics[0].points[2].y, 2);
    EXPECT_EQ(graphics[2].points[0].y, 5);
}

}  // namespace
