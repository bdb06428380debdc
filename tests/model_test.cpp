#include "model.h"

#include <gtest/gtest.h>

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

}  // namespace
