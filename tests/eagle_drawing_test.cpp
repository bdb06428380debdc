// The Eagle reader's texts as the SVG draws them: readable by Eagle's rule under every rotation
// and mirror, placeholders of any case, values Eagle gives, gate names, smashed parts, pin
// visibility, labels, curved polygon edges and texts of several lines (eagle_drawing.sch).
#include "details.h"
#include "eagle_internal.h"
#include "eagle_reader.h"
#include "settings.h"
#include "sheet_view.h"
#include "svg.h"
#include "xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kData = VQ_TEST_DATA_DIR;
constexpr int kWidth = 2000;

std::shared_ptr<vq::Schematic> loadDrawing() {
    const std::string path = kData + "/eagle_drawing.sch";
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string err;
    auto s = vq::loadEagleFromText(ss.str(), path, &err);
    EXPECT_TRUE(s) << err;
    return s;
}

// One <text> element of the SVG: its attributes, and the rotation of its transform (0 without).
struct SvgText {
    std::string text, anchor;
    double x = 0, y = 0, size = 0, rotate = 0, cx = 0, cy = 0;
};

std::vector<SvgText> svgTexts(const std::string& doc) {
    std::vector<SvgText> out;
    const vq::XmlDocument root = vq::parseXml(doc);
    for (const vq::XmlNode* e : root.children("text")) {
        SvgText t;
        t.text = e->text.str();
        t.anchor = e->attr("text-anchor");
        t.x = e->attrNumber("x");
        t.y = e->attrNumber("y");
        t.size = e->attrNumber("font-size");
        const std::string transform = e->attr("transform");
        if (!transform.empty()) std::sscanf(transform.c_str(), "rotate(%lf %lf %lf)", &t.rotate, &t.cx, &t.cy);
        out.push_back(t);
    }
    return out;
}

std::vector<SvgText> named(const std::vector<SvgText>& texts, const std::string& text) {
    std::vector<SvgText> found;
    for (const SvgText& t : texts)
        if (t.text == text) found.push_back(t);
    return found;
}

// A text as it should be drawn: anchor in sheet millimetres (y down), angle counter-clockwise,
// justification as the model has it (hjust -1 left; vjust -1 top, 1 bottom).
struct Want {
    const char* text;
    double x, y, angle;
    int hjust, vjust;
    double size;
    const char* why;
};

class EagleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        sch = loadDrawing();
        ASSERT_TRUE(sch);
        svg = vq::exportSvg(*sch, 0, vq::Settings{}, nullptr, kWidth);
        texts = svgTexts(svg);
        view = vq::sheetViewBounds(*sch, 0);
        scale = kWidth / (view.maxX - view.minX);
    }

    // The one <text> element of `w.text` sits, turns and is anchored as `w` says.
    void expectDrawn(const Want& w) const {
        const std::vector<SvgText> found = named(texts, w.text);
        ASSERT_EQ(found.size(), 1u) << w.text << ": " << w.why;
        const SvgText& t = found[0];
        const double x = (w.x - view.minX) * scale, y = (w.y - view.minY) * scale, h = w.size * scale;
        const double dy = w.vjust > 0 ? -0.25 * h : (w.vjust == 0 ? 0.33 * h : 0.9 * h);
        const char* anchor = w.hjust < 0 ? "start" : (w.hjust == 0 ? "middle" : "end");
        EXPECT_NEAR(t.x, x, 0.01) << w.text << ": " << w.why;
        EXPECT_NEAR(t.y, y + dy, 0.01) << w.text << ": " << w.why;
        EXPECT_EQ(t.anchor, anchor) << w.text << ": " << w.why;
        EXPECT_NEAR(t.rotate, -w.angle, 1e-9) << w.text << ": " << w.why;
        if (w.angle != 0) {
            EXPECT_NEAR(t.cx, x, 0.01) << w.text << " turns about its anchor";
            EXPECT_NEAR(t.cy, y, 0.01) << w.text << " turns about its anchor";
        }
    }

    std::shared_ptr<vq::Schematic> sch;
    std::string svg;
    std::vector<SvgText> texts;
    vq::BBox view;
    double scale = 1;
};

TEST_F(EagleDrawing, TextsOfPartsAreReadableUnderEveryRotationAndMirror) {
    // The symbol's ">Name" at (-2.54, 1.27) bottom-left and ">value" at (-2.54, -1.27) top-left,
    // placed at (x, 50); the sheet's y is the file's negated.
    const Want cases[] = {
        {"R1", 7.46, -51.27, 0, -1, 1, 1.27, "R0: as the symbol has it"},
        {"R2", 28.73, -47.46, 90, -1, 1, 1.27, "R90: reads upwards"},
        {"R3", 52.54, -48.73, 0, 1, -1, 1.27, "R180: unturned, justified top-right, left of its anchor"},
        {"R4", 71.27, -52.54, 90, 1, -1, 1.27, "R270: reads upwards, justified top-right"},
        {"R5", 92.54, -51.27, 0, 1, 1, 1.27, "MR0: the alignment mirrored"},
        {"R6", 111.27, -47.46, 90, -1, -1, 1.27, "MR90: reads upwards, bottom and top swapped"},
        {"R7", 127.46, -48.73, 0, -1, -1, 1.27, "MR180: unturned, top-left"},
        {"1k", 7.46, -48.73, 0, -1, -1, 1.27, "a top-left VALUE at R0"},
        {"3k", 52.54, -51.27, 0, 1, 1, 1.27, "top-left at R180 is bottom-right"},
        {"6k", 108.73, -47.46, 90, -1, 1, 1.27, "top-left at MR90 is bottom-left"},
    };
    for (const Want& w : cases) expectDrawn(w);
}

TEST_F(EagleDrawing, FreeTextsLabelsAndLines) {
    const Want cases[] = {
        {"SPIN", 10, -10, 180, -1, 1, 2, "the spin flag: drawn as turned, upside down"},
        {"TURNED", 30, -10, 0, 1, -1, 2, "the same without the flag: readable"},
        {"SIG", 30, -30, 0, 1, -1, 1.778, "a label at R180 hangs below its wire, ending at its anchor"},
        {"XREF", 70, -30, 0, 1, 0, 1.778, "a cross-reference label is centred on its wire; mirrored, it ends at its anchor"},
        // Bottom-left: the last line on the anchor, each line 1.5 sizes (distance 50) above the next.
        {"THREE", 50, -10, 0, -1, 1, 2, "the last line"},
        {"TWO", 50, -13, 0, -1, 1, 2, "one line up"},
        {"ONE", 50, -16, 0, -1, 1, 2, "two lines up"},
    };
    for (const Want& w : cases) expectDrawn(w);
}

TEST_F(EagleDrawing, NamesAndValuesAsEagleShowsThem) {
    const Want cases[] = {
        {"+3V3", 10, -81, 0, 0, 1, 1.27, "a supply without a value shows its device's name"},
        {"JST-4PIN", 40, -70, 0, -1, 1, 1.27, "so does a part whose device set takes no value"},
        {"U1A", 70, -85.08, 0, -1, 1, 1.27, "a gate of a part of two gates adds its name"},
        {"U1B", 90, -85.08, 0, -1, 1, 1.27, "the other gate"},
        {"U2", 110, -85.08, 0, -1, 1, 1.27, "one gate besides a power gate added on request: no name added"},
        {"R8", 148, -53, 0, -1, 1, 1.27, "a smashed part's NAME where its attribute puts it"},
    };
    for (const Want& w : cases) expectDrawn(w);
    EXPECT_TRUE(named(texts, "8k").empty()) << "the smashed part carries no VALUE attribute";

    // The drawn gate names leave the reference alone; the values reach every report.
    struct Value {
        const char* ref;
        const char* heading;
    } values[] = {
        {"SUPPLY1", "SUPPLY1  +3V3  (power symbol)"},
        {"J1", "J1  JST-4PIN  (connector)"},
        {"U1", "U1  LM358  (integrated circuit)"},
        {"LOGO1", "LOGO1  CE  (component)"},
    };
    for (const Value& v : values) {
        const int c = sch->componentIndex(v.ref);
        ASSERT_GE(c, 0) << v.ref;
        const std::string details = vq::componentDetails(*sch, c, "standard");
        EXPECT_EQ(details.substr(0, details.find('\n')), v.heading);
    }
}

TEST_F(EagleDrawing, PinsShowWhatTheirVisibilitySays) {
    struct Case {
        const char* text;
        bool drawn;
        const char* why;
    } cases[] = {
        {"A", false, "visible off: no name"},          {"P1", false, "... and no number"},
        {"B", false, "visible pad: no name"},          {"P2", true, "... its number only"},
        {"C", true, "visible pin: its name only"},     {"P3", false, "... no number"},
        {"GND", true, "both: the name up to its @"},   {"P4", true, "... and the number"},
        {"GND@1", false, "the link suffix is never drawn"},
    };
    for (const Case& c : cases) EXPECT_EQ(named(texts, c.text).size(), c.drawn ? 1u : 0u) << c.text << ": " << c.why;
    const vq::Component& j1 = sch->components.at(static_cast<size_t>(sch->componentIndex("J1")));
    EXPECT_EQ(j1.pins.at(3).name, "GND@1") << "the model keeps the name for every other output";
    EXPECT_EQ(j1.pins.at(3).drawnName, "GND");
    EXPECT_TRUE(j1.pins.at(0).drawnName.empty());
}

TEST_F(EagleDrawing, PolygonEdgesBendByTheirVertexCurve) {
    // (0, 0) to (0, 4) bent half a turn counter-clockwise: a half circle of radius 2 about (0, 2) right
    // of the edge, then straight edges round to the start.
    const vq::Component& logo = sch->components.at(static_cast<size_t>(sch->componentIndex("LOGO1")));
    ASSERT_EQ(logo.graphics.size(), 1u);
    const vq::Graphic poly = logo.graphics[0];
    ASSERT_EQ(poly.points.size(), 34u) << "31 arc segments and three straight edges";
    double right = -1e9;
    for (const vq::Point& p : poly.points) right = std::max(right, p.x);
    EXPECT_NEAR(right, 132, 0.01) << "the arc reaches 2 mm right of the edge at x 130";
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
}

TEST(EagleTextRule, MatchesEaglesReadableRule) {
    // The gate's rotation, the text's own and its alignment → how it is drawn. The unspun rows
    // agree with KiCad's eagleToKicadAlignment: 180 negates the alignment, 90 and 270 stand
    // vertical (270 negated), a mirror swaps left and right at 0 and 180 and top and bottom at
    // 90 and 270.
    struct Case {
        const char* gate;
        const char* text;
        const char* align;
        double angle;
        int hjust, vjust;
        const char* why;
    } cases[] = {
        {"R0", "R0", "bottom-left", 0, -1, 1, "unchanged"},
        {"R180", "R0", "bottom-left", 0, 1, -1, "half a turn: top-right"},
        {"R0", "R180", "center-left", 0, 1, 0, "the text's own half turn: centre-right"},
        {"R180", "R0", "top-center", 0, 0, 1, "bottom-centre"},
        {"R90", "R180", "bottom-left", 90, 1, -1, "270 in all reads upwards, turned"},
        {"MR0", "R0", "bottom-left", 0, 1, 1, "mirrored: bottom-right"},
        {"MR90", "R0", "bottom-left", 90, -1, -1, "mirrored at 90: top-left"},
        {"MR270", "R0", "bottom-left", 90, 1, 1, "mirrored at 270: bottom-right"},
        {"MR180", "R0", "bottom-right", 0, 1, -1, "mirrored at 180: top-right"},
        {"MR0", "MR0", "bottom-left", 0, -1, 1, "two mirrors cancel"},
        {"R90", "MR0", "bottom-left", 90, 1, 1, "a mirrored text in a turned gate"},
        {"MR90", "R90", "bottom-left", 0, -1, -1, "the gate's turn reversed by its mirror"},
        {"R0", "R45", "bottom-left", 45, -1, 1, "any angle: readable as it is"},
        {"R0", "R135", "bottom-left", 315, 1, -1, "past a quarter turn: half a turn back"},
        {"R180", "SR0", "bottom-left", 180, -1, 1, "spin: as it stands"},
        {"R0", "SR270", "center", 270, 0, 0, "spin: reads downwards"},
    };
    for (const Case& c : cases) {
        const vq::EagleRot rot = vq::composeEagleRot(vq::parseEagleRot(c.gate), vq::parseEagleRot(c.text));
        int hjust = 0, vjust = 0;
        double angle = -1;
        vq::parseEagleAlign(c.align, hjust, vjust);
        vq::eagleDrawnText(rot, angle, hjust, vjust);
        const std::string row = std::string(c.gate) + " " + c.text + " " + c.align + ": " + c.why;
        EXPECT_NEAR(angle, c.angle, 1e-9) << row;
        EXPECT_EQ(hjust, c.hjust) << row;
        EXPECT_EQ(vjust, c.vjust) << row;
    }
}

TEST(EagleTextRule, DeviceNamesFillTheirMarks) {
    struct Case {
        const char* deviceset;
        const char* device;
        const char* technology;
        const char* name;
        const char* why;
    } cases[] = {
        {"GND", "", "", "GND", "a supply: the device set's name"},
        {"R-US_", "0207/10", "", "R-US_0207/10", "the device follows"},
        {"74*00?", "N", "LS", "74LS00N", "both marks filled"},
        {"74*00", "N", "LS", "74LS00N", "the device appended"},
        {"CRYSTAL", "HC49", "16MHZ", "CRYSTAL16MHZHC49", "no marks: technology, then device"},
    };
    for (const Case& c : cases) EXPECT_EQ(vq::eagleDeviceName(c.deviceset, c.device, c.technology), c.name) << c.why;
}

}  // namespace
