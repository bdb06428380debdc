#include "eagle_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using vq::Point;

vq::EagleSymbol symbolOf(const std::string& body) {
    vq::EagleSymbol sym;
    vq::parseEagleSymbol(vq::parseXml("<symbol name=\"S\">" + body + "</symbol>"), sym);
    return sym;
}

void expectPoints(const std::vector<Point>& got, const std::vector<Point>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
    }
}

TEST(EagleRot, ParsesSpinMirrorAndAngle) {
    struct Case {
        const char* text;
        bool mirror;
        double angle;
        bool spin;
    } cases[] = {
        {"", false, 0, false},
        {"R90", false, 90, false},
        {"MR180", true, 180, false},
        {"SR45", false, 45, true},      // a text drawn as turned
        {"SMR270", true, 270, true},
        {"S", false, 0, true},          // the flag alone
        {"MR", true, 0, false},         // letters without an angle
        {"M", true, 0, false},
        {"R", false, 0, false},
        {"90", false, 90, false},       // an angle without R
        {"R12.5", false, 12.5, false},
        {"R9x", false, 9, false},       // trailing characters ignored
        {"Rx", false, 0, false},        // no number: angle stays 0
        {"MRx", true, 0, false},        // ... and the mirror is kept
        {"R1e999", false, 0, false},    // out of range
        {"Rinf", false, 0, false},      // not a finite angle
        {"MRnan", true, 0, false},
    };
    for (const Case& c : cases) {
        const vq::EagleRot r = vq::parseEagleRot(c.text);
        EXPECT_EQ(r.mirror, c.mirror) << c.text;
        EXPECT_EQ(r.angle, c.angle) << c.text;
        EXPECT_EQ(r.spin, c.spin) << c.text;
    }
}

TEST(EagleRot, RotatePointRotatesBeforeMirroring) {
    struct Case {
        const char* rot;
        Point from, want;
    } cases[] = {
        {"R0", {1, 0}, {1, 0}},
        {"R90", {1, 0}, {0, 1}},
        {"MR0", {1, 0}, {-1, 0}},
        {"MR90", {1, 0}, {0, 1}},     // rotate first, then mirror
        {"MR90", {0, 1}, {1, 0}},
        {"MR270", {1, 0}, {0, -1}},
        {"MR270", {2, 3}, {-3, -2}},
        {"MR180", {2, 3}, {2, -3}},   // as with the mirror first
        {"R180", {1, 0}, {-1, 0}},
    };
    for (const Case& c : cases) {
        const Point p = vq::eagleRotatePoint(c.from, vq::parseEagleRot(c.rot));
        EXPECT_NEAR(p.x, c.want.x, 1e-12) << c.rot << " (" << c.from.x << ", " << c.from.y << ")";
        EXPECT_NEAR(p.y, c.want.y, 1e-12) << c.rot << " (" << c.from.x << ", " << c.from.y << ")";
    }
}

TEST(EagleAlign, MapsTheNineAlignmentsAndLeavesOthersBottomLeft) {
    struct Case {
        const char* text;
        int h, v;
    } cases[] = {
        {"bottom-left", -1, 1}, {"bottom-center", 0, 1}, {"bottom-right", 1, 1},
        {"center-left", -1, 0}, {"center", 0, 0},        {"center-right", 1, 0},
        {"top-left", -1, -1},   {"top-center", 0, -1},   {"top-right", 1, -1},
        {"", -1, 1},            // nothing recognised
        {"CENTER", -1, 1},      // case-sensitive
    };
    for (const Case& c : cases) {
        int h = 99, v = 99;
        vq::parseEagleAlign(c.text, h, v);
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
    }
}

TEST(EagleArc, SegmentCountsFollowTheBend) {
    struct Case {
        double curve;
        size_t points;
    } cases[] = {
        {0, 2},       // straight
        {0.005, 2},   // below the threshold: straight
        {1, 5},       // a small bend still gets four segments
        {90, 16},     // quarter turn: 15 segments
        {-90, 16},
        {180, 32},    // half turn: 31 segments
        {359, 63},    // nearly a full turn: 62 segments, the count of one full turn
    };
    for (const Case& c : cases) {
        std::vector<Point> out = {{7, 7}, {8, 8}, {9, 9}};  // replaced, not appended to
        vq::eagleArcToPolyline({0, 0}, {10, 0}, c.curve, out);
        ASSERT_EQ(out.size(), c.points) << c.curve;
        EXPECT_NEAR(out.front().x, 0, 1e-9) << c.curve;
        EXPECT_NEAR(out.front().y, 0, 1e-9) << c.curve;
        EXPECT_NEAR(out.back().x, 10, 1e-9) << c.curve;
        EXPECT_NEAR(out.back().y, 0, 1e-9) << c.curve;
    }
}

TEST(EagleArc, QuarterTurnsBendToEitherSideOnTheirCircle) {
    const double r = 10 / std::sqrt(2.0);
    std::vector<Point> ccw, cw;
    vq::eagleArcToPolyline({0, 0}, {10, 0}, 90, ccw);
    vq::eagleArcToPolyline({0, 0}, {10, 0}, -90, cw);
    ASSERT_EQ(ccw.size(), cw.size());
    double lowest = 0;
    for (size_t i = 0; i < ccw.size(); ++i) {
        // Counter-clockwise runs below the chord about (5, 5); clockwise mirrors it about (5, -5).
        EXPECT_NEAR(std::hypot(ccw[i].x - 5, ccw[i].y - 5), r, 1e-9) << i;
        EXPECT_LE(ccw[i].y, 1e-9) << i;
        EXPECT_NEAR(cw[i].x, ccw[i].x, 1e-9) << i;
        EXPECT_NEAR(cw[i].y, -ccw[i].y, 1e-9) << i;
        lowest = std::min(lowest, ccw[i].y);
    }
    EXPECT_NEAR(lowest, -2.06, 0.01);
}

TEST(EagleArc, ArcsWithoutGeometryAreDrawnStraight) {
    struct Case {
        Point p1, p2;
        double curve;
        const char* why;
    } cases[] = {
        {{3, 4}, {3, 4}, 90, "coinciding ends: the radius would be 0/0"},
        {{0, 0}, {10, 0}, 360, "a whole turn"},
        {{0, 0}, {10, 0}, -720, "two whole turns the other way"},
        {{0, 0}, {10, 0}, 1e300, "a huge bend must not loop for ages"},
    };
    for (const Case& c : cases) {
        std::vector<Point> out;
        vq::eagleArcToPolyline(c.p1, c.p2, c.curve, out);
        expectPoints(out, {c.p1, c.p2}, c.why);
    }
}

TEST(EagleSymbol, ReadsGraphicsInDocumentOrder) {
    const vq::EagleSymbol sym = symbolOf(
        "<wire x1='0' y1='0' x2='1' y2='0' width='0.254'/>"
        "<frame x1='0' y1='0' x2='9' y2='9'/>"
        "<polygon width='0.1'><vertex x='0' y='0'/><vertex x='1' y='0'/></polygon>"
        "<polygon width='0.1'><vertex x='0' y='0'/><vertex x='1' y='0' curve='90'/><vertex x='1' y='1'/></polygon>"
        "<circle x='1' y='2' radius='3' width='0'/>"
        "<circle x='1' y='2' radius='3' width='0.254'/>"
        "<rectangle x1='0' y1='0' x2='4' y2='2' rot='R90'/>"
        "<rectangle x1='0' y1='0' x2='4' y2='2'/>"
        "<text x='1' y='2' align='center-right' rot='SMR90' distance='80'>  &gt;NAME\n</text>");
    ASSERT_EQ(sym.graphics.size(), 7u);  // the frame and the two-vertex polygon add nothing
    ASSERT_EQ(sym.rots.size(), 7u) << "one rotation per graphic";
    const vq::Graphic& wire = sym.graphics[0];
    EXPECT_EQ(wire.kind, vq::GraphicKind::Polyline);
    EXPECT_EQ(wire.strokeWidth, 0.254);
    expectPoints(wire.points, {{0, 0}, {1, 0}}, "wire");

    const vq::Graphic& poly = sym.graphics[1];
    EXPECT_EQ(poly.kind, vq::GraphicKind::Polygon);
    EXPECT_TRUE(poly.fillOutline);
    // The curve of (1, 0) bends the edge to (1, 1) a quarter turn counter-clockwise: 15 arc
    // segments about (0.5, 0.5), bulging right of the chord.
    ASSERT_EQ(poly.points.size(), 17u);
    expectPoints({poly.points.front(), poly.points[1], poly.points.back()}, {{0, 0}, {1, 0}, {1, 1}},
                 "polygon corners");
    double right = 0;
    for (size_t i = 1; i < poly.points.size(); ++i) {
        const Point& p = poly.points[i];
        EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.5), std::sqrt(0.5), 1e-9) << "arc point " << i;
        right = std::max(right, p.x);
    }
    EXPECT_NEAR(right, 0.5 + std::sqrt(0.5), 0.01);

    EXPECT_EQ(sym.graphics[2].kind, vq::GraphicKind::Circle);
    EXPECT_TRUE(sym.graphics[2].fillOutline) << "width 0 is a solid disc";
    EXPECT_EQ(sym.graphics[2].radius, 3);
    EXPECT_FALSE(sym.graphics[3].fillOutline) << "a stroked circle is an outline";
    EXPECT_EQ(sym.graphics[3].strokeWidth, 0.254);

    // Rotated about its centre (2, 1).
    expectPoints(sym.graphics[4].points, {{3, -1}, {3, 3}, {1, 3}, {1, -1}}, "rectangle R90");
    EXPECT_TRUE(sym.graphics[4].fillOutline);
    expectPoints(sym.graphics[5].points, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, "rectangle");

    const vq::Graphic& text = sym.graphics[6];
    EXPECT_EQ(text.kind, vq::GraphicKind::Text);
    EXPECT_EQ(text.text, ">NAME");
    EXPECT_EQ(text.textSize, 1.778);
    EXPECT_EQ(text.hjust, 1);
    EXPECT_EQ(text.vjust, 0);
    EXPECT_EQ(text.angle, 90);
    EXPECT_TRUE(sym.rots[6].spin && sym.rots[6].mirror) << "kept for placing the text";
    EXPECT_EQ(text.lineSpacing, 1.8) << "distance 80: lines 1.8 sizes apart";
    EXPECT_TRUE(sym.pins.empty());
}

TEST(EagleSymbol, MapsPinAttributes) {
    const vq::EagleSymbol sym = symbolOf(
        "<pin/>"
        "<pin name='CLK' x='1' y='2' direction='pas' function='dotclk' visible='pad' length='short' rot='MR90'/>"
        "<pin name='A' direction='sup' function='clk' visible='off' length='point'/>"
        "<pin name='B' direction='nc' function='dot' visible='pin' length='long'/>"
        "<pin name='C' direction='hiz' visible='both' length='middle'/>"
        "<pin name='D' direction='oc' length='huge'/>"
        "<pin name='E' direction='pwr'/><pin name='F' direction='in'/><pin name='G' direction='out'/>"
        "<pin name='H' direction='weird'/>");
    struct Want {
        const char* name;
        const char* type;
        const char* shape;
        double length;
    } want[] = {
        {"", "bidirectional", "line", 5.08},  // every default
        {"CLK", "passive", "inverted_clock|hidename", 2.54},
        {"A", "power_out", "clock|hidename|hidenum", 0},
        {"B", "no_connect", "inverted|hidenum", 7.62},
        {"C", "tri_state", "line", 5.08},
        {"D", "open_collector", "line", 5.08},
        {"E", "power_in", "line", 5.08},
        {"F", "input", "line", 5.08},
        {"G", "output", "line", 5.08},
        {"H", "passive", "line", 5.08},
    };
    ASSERT_EQ(sym.pins.size(), std::size(want));
    for (size_t i = 0; i < sym.pins.size(); ++i) {
        const vq::LibPin& p = sym.pins[i];
        EXPECT_EQ(p.name, want[i].name) << i;
        EXPECT_EQ(p.number, want[i].name) << i;
        EXPECT_EQ(p.type, want[i].type) << i;
        EXPECT_EQ(p.shape, want[i].shape) << i;
        EXPECT_EQ(p.length, want[i].length) << i;
        EXPECT_FALSE(p.hidden) << i;
        EXPECT_EQ(p.unit, 0) << i;
    }
    EXPECT_EQ(sym.pins[1].x, 1);
    EXPECT_EQ(sym.pins[1].y, 2);
    EXPECT_EQ(sym.pins[1].angle, 90) << "the mirror of a pin's rotation is not used";
    EXPECT_TRUE(sym.graphics.empty());
}

TEST(EagleSheetName, CutsDescriptionsAtFortyBytesOnACharacterBoundary) {
    const std::string forty = "0123456789012345678901234567890123456789";
    struct Case {
        std::string description;
        std::string want;
        const char* why;
    } cases[] = {
        {"  \n\t ", "", "blank: the caller keeps the numbered name"},
        {"  Power  ", "Power", "trimmed"},
        {forty, forty, "exactly 40 bytes"},
        {forty + "ABCDEFGHIJ", forty, "50 bytes cut to 40"},
        {forty.substr(0, 39) + "\xC3\xA9xyz", forty.substr(0, 39), "a 2-byte letter across the cut is dropped whole"},
        {forty.substr(0, 37) + "\xE2\x82\xAC" + "xyz", forty.substr(0, 37) + "\xE2\x82\xAC", "a 3-byte sign ending at byte 40 stays"},
        {forty.substr(0, 38) + "\xE2\x82\xAC", forty.substr(0, 38), "a 3-byte sign across the cut is dropped"},
        {forty.substr(0, 38) + "\xF0\x9F\x98\x80", forty.substr(0, 38), "a 4-byte emoji across the cut is dropped"},
    };
    for (const Case& c : cases) EXPECT_EQ(vq::eagleSheetName(c.description), c.want) << c.why;
}

// The library and part tables, read from a "schematic" element.
struct Tables {
    vq::Schematic sch;
    vq::EagleLoadContext ctx{sch};
    explicit Tables(const std::string& schematicBody) {
        const vq::XmlDocument root = vq::parseXml("<schematic>" + schematicBody + "</schematic>");
        vq::readEagleLibraries(root, ctx);
        vq::readEagleParts(root, ctx);
    }
};

TEST(EagleTables, RepeatedNamesMergeOrReplaceAsListed) {
    Tables t(R"(<libraries>
      <library name="dup">
        <symbols><symbol name="S"><pin name="1"/></symbol></symbols>
        <devicesets><deviceset name="D"><gates><gate name="G" symbol="S"/></gates></deviceset></devicesets>
      </library>
      <library name="dup"><devicesets><deviceset name="D2"/></devicesets></library>
      <library name="other">
        <devicesets>
          <deviceset name="D"><gates><gate name="A" symbol="S"/></gates></deviceset>
          <deviceset name="D"><gates><gate name="B" symbol="S"/></gates></deviceset>
        </devicesets>
      </library>
    </libraries>
    <parts>
      <part name="R1" library="a" deviceset="b" device="c" value="1k"><attribute name="X" value="1"/></part>
      <part name="R1" library="d" deviceset="e" device="f"><attribute name="Y" value="2"/><attribute name="Y" value="3"/></part>
    </parts>)");
    // A library listed twice: only the second one's contents remain.
    const vq::EagleLibrary& dup = t.ctx.libraries.at("dup");
    EXPECT_TRUE(dup.symbols.empty());
    ASSERT_EQ(dup.devicesets.size(), 1u);
    EXPECT_EQ(dup.devicesets.count("D2"), 1u);

    // A deviceset listed twice in one library: the later one replaces it.
    const vq::EagleDeviceSet& d = t.ctx.libraries.at("other").devicesets.at("D");
    EXPECT_EQ(d.gates.count("A"), 0u);
    EXPECT_EQ(d.gates.count("B"), 1u);

    // A part listed twice: every field of the later listing, its attributes alone.
    const vq::EaglePart& r1 = t.ctx.parts.at("R1");
    EXPECT_EQ(r1.library + r1.deviceset + r1.device + r1.value, "def");
    EXPECT_EQ(r1.attributes, (std::map<std::string, std::string>{{"Y", "3"}}));
}

TEST(EagleTables, RepeatedSymbolsAndDevicesMergeWithinALibrary) {
    Tables t(R"(<libraries><library name="L">
        <symbols><symbol name="S"><pin name="1"/></symbol><symbol name="S"><pin name="2"/></symbol></symbols>
        <devicesets><deviceset name="D"><gates><gate name="G" symbol="S"/><gate name="G" symbol="T"/></gates>
          <devices>
            <device name="V"><connects><connect gate="G" pin="1" pad="A"/><connect gate="G" pin="2" pad="B"/></connects></device>
            <device name="V"><connects><connect gate="G" pin="2" pad="C"/></connects><connects><connect gate="G" pin="3" pad="X"/></connects></device>
          </devices></deviceset></devicesets>
      </library></libraries>)");
    const vq::EagleLibrary& lib = t.ctx.libraries.at("L");
    ASSERT_EQ(lib.symbols.at("S").pins.size(), 2u) << "both elements' pins collect in one symbol";
    const vq::EagleDeviceSet& d = lib.devicesets.at("D");
    EXPECT_EQ(d.gates.at("G"), "T") << "a repeated gate takes the later symbol";
    // The devices merge, the later pad winning; only the first "connects" of a device is read.
    EXPECT_EQ(d.devices.at("V").connects.at("G"),
              (std::map<std::string, std::string>{{"1", "A"}, {"2", "C"}}));
}

TEST(EagleTables, LibrariesOfOneNameAreToldApartByTheirUrn) {
    // Newer files may hold an old library and its managed copy under one name; the parts of
    // the managed one say so with library_urn.
    Tables t(R"(<libraries>
      <library name="pinhead"><devicesets><deviceset name="OLD"/></devicesets></library>
      <library name="pinhead" urn="urn:x:325"><devicesets><deviceset name="NEW"/></devicesets></library>
      <library name="solo" urn="urn:x:7"><devicesets><deviceset name="S"/></devicesets></library>
    </libraries>
    <parts>
      <part name="J1" library="pinhead" deviceset="OLD"/>
      <part name="J2" library="pinhead" library_urn="urn:x:325" deviceset="NEW"/>
      <part name="J3" library="solo" deviceset="S"/>
      <part name="J4" library="pinhead" library_urn="urn:x:999" deviceset="NEW"/>
      <part name="J5" library="none" deviceset="S"/>
    </parts>)");
    const auto setsOf = [&t](const char* part) {
        const vq::EagleLibrary* lib = vq::findEagleLibrary(t.ctx, t.ctx.parts.at(part));
        std::string names;
        if (lib)
            for (const auto& ds : lib->devicesets) names += ds.first;
        return lib ? names : std::string("<none>");
    };
    EXPECT_EQ(setsOf("J1"), "OLD");
    EXPECT_EQ(setsOf("J2"), "NEW");
    EXPECT_EQ(setsOf("J3"), "S") << "a part without urn finds the library of its name";
    EXPECT_EQ(setsOf("J4"), "NEW") << "an unknown urn falls back to the last library of the name";
    EXPECT_EQ(setsOf("J5"), "<none>");
}

}  // namespace
