// The texts of placed KiCad symbols as KiCad draws them: fields and symbol texts through every
// turn and mirror (against KiCad's own box rule), text boxes, unit letters, and a sheet holding
// them all, drawn through the renderer and as SVG.
#include "kicad_symbol_text.h"

#include "loader.h"
#include "recording_painter.h"
#include "render.h"
#include "sheet_view.h"
#include "svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vq {
namespace {

using vqtest::Call;
using vqtest::RecordingPainter;

// A 2x2 matrix (x1 y1; x2 y2) applied as KiCad's TRANSFORM applies it: (x1·x + y1·y, x2·x + y2·y).
struct Kicad {
    double x1, y1, x2, y2;
    Point map(const Point& p) const { return {x1 * p.x + y1 * p.y, x2 * p.x + y2 * p.y}; }
};

Kicad times(const Kicad& a, const Kicad& b) {
    return {a.x1 * b.x1 + a.y1 * b.x2, a.x1 * b.y1 + a.y1 * b.y2, a.x2 * b.x1 + a.y2 * b.x2,
            a.x2 * b.y1 + a.y2 * b.y2};
}

// KiCad's transform of a symbol (symbol frame with y down, as KiCad holds symbols, to the sheet):
// `quarters` quarter turns counter-clockwise on screen, each mapping (x, y) to (y, -x), then the
// mirror: "x" flips y (about the x axis), "y" flips x.
Kicad kicadTransform(int quarters, char mirror) {
    Kicad t{1, 0, 0, 1};
    for (int i = 0; i < quarters; ++i) t = times(Kicad{0, 1, -1, 0}, t);
    if (mirror == 'x') t = times(Kicad{1, 0, 0, -1}, t);
    if (mirror == 'y') t = times(Kicad{-1, 0, 0, 1}, t);
    return t;
}

// An extent [lo, hi] of a text `length` long from its anchor, justified -1 (starting at the
// anchor), 0 (centred) or 1 (ending there).
void extent(int justify, double length, double& lo, double& hi) {
    lo = justify < 0 ? 0 : (justify == 0 ? -length / 2 : -length);
    hi = lo + length;
}

// KiCad's box of a field's text about its anchor (SCH_FIELD::GetBoundingBox): the text's box from
// its justification in the symbol's frame (y down: top-justified text lies below its anchor),
// turned about the anchor by the field's angle (KiCad's RotatePoint: 90 maps (x, y) to (y, -x)),
// then through the symbol's transform. KiCad draws the text centred in that box.
BBox kicadBox(const Kicad& t, int quarters, int hjust, int vjust, double w, double h) {
    double x0, x1, y0, y1;
    extent(hjust, w, x0, x1);
    extent(vjust, h, y0, y1);
    BBox box;
    for (Point p : {Point{x0, y0}, Point{x1, y1}}) {
        for (int i = 0; i < quarters; ++i) p = {p.y, -p.x};
        const Point q = t.map(p);
        box.add(q.x, q.y);
    }
    return box;
}

// The box our drawing of the text covers about its anchor: across (angle 0) it reads along +x
// with its foot towards +y; upward (90) it reads along -y with its foot towards +x.
BBox drawnBox(const Graphic& g, double w, double h) {
    double a0, a1, c0, c1;
    extent(g.hjust, w, a0, a1);  // along the reading direction
    extent(g.vjust, h, c0, c1);  // from the top of the glyphs towards their foot
    BBox box;
    if (g.angle == 0) {
        box.add(a0, c0);
        box.add(a1, c1);
    } else {
        box.add(c0, -a0);
        box.add(c1, -a1);
    }
    return box;
}

// Every turn and mirror of the symbol, every angle and justification of the text: the drawn text
// is across or upward as KiCad's drawing angle says, and covers KiCad's box exactly.
TEST(OrientSymbolText, TextLiesWhereKicadsBoxLies) {
    const double w = 10, h = 2;  // any text longer than it is high
    for (int turn = 0; turn < 4; ++turn) {
        for (char mirror : {'-', 'x', 'y'}) {
            const Kicad t = kicadTransform(turn, mirror);
            const SymbolMatrix m = orientationMatrix(90.0 * turn, mirror == 'x', mirror == 'y');
            for (int textTurn = 0; textTurn < 4; ++textTurn) {
                for (int hjust = -1; hjust <= 1; ++hjust) {
                    for (int vjust = -1; vjust <= 1; ++vjust) {
                        SCOPED_TRACE("symbol at " + std::to_string(90 * turn) + " mirror " + mirror + ", text at " +
                                     std::to_string(90 * textTurn) + " justified " + std::to_string(hjust) + " " +
                                     std::to_string(vjust));
                        Graphic g;
                        g.kind = GraphicKind::Text;
                        g.angle = 90.0 * textTurn;
                        g.hjust = hjust;
                        g.vjust = vjust;
                        orientSymbolText(m, g);
                        // KiCad's drawing angle (SCH_FIELD::GetDrawRotation): the text's own,
                        // across and up swapped when the transform turns the symbol a quarter.
                        const bool kicadUpward = (textTurn % 2 == 1) != (t.y1 != 0);
                        EXPECT_DOUBLE_EQ(g.angle, kicadUpward ? 90 : 0);
                        const BBox want = kicadBox(t, textTurn, hjust, vjust, w, h);
                        const BBox got = drawnBox(g, w, h);
                        EXPECT_NEAR(got.minX, want.minX, 1e-9);
                        EXPECT_NEAR(got.maxX, want.maxX, 1e-9);
                        EXPECT_NEAR(got.minY, want.minY, 1e-9);
                        EXPECT_NEAR(got.maxY, want.maxY, 1e-9);
                    }
                }
            }
        }
    }
}

TEST(AnchorTextBoxText, EdgesOfTheAreaByJustification) {
    // The placed area inside the margins: x 10..30, y 20..26 (y down).
    struct Case {
        const char* why;
        double symbolAngle;
        bool mirrorY;
        double angle;
        int hjust, vjust;
        double x, y, drawnAngle;
    } cases[] = {
        {"left, top: the top-left corner", 0, false, 0, -1, -1, 10, 20, 0},
        {"centred both ways: the middle", 0, false, 0, 0, 0, 20, 23, 0},
        {"right, bottom: the bottom-right corner", 0, false, 0, 1, 1, 30, 26, 0},
        {"upward, left, top: it starts at the foot of the left edge", 0, false, 90, -1, -1, 10, 26, 90},
        {"upward, right, bottom: it ends at the top of the right edge", 0, false, 90, 1, 1, 30, 20, 90},
        {"a symbol turned a quarter turns its across text upward", 90, false, 0, -1, -1, 10, 26, 90},
        {"and its upward text across", 270, false, 90, -1, -1, 10, 20, 0},
        {"half a turn keeps the justification within the box", 180, false, 0, -1, -1, 10, 20, 0},
        {"a mirror too", 0, true, 0, 1, -1, 30, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Graphic g;
        g.kind = GraphicKind::Text;
        g.points = {{30, 20}, {10, 26}};
        g.angle = c.angle;
        g.hjust = c.hjust;
        g.vjust = c.vjust;
        anchorTextBoxText(orientationMatrix(c.symbolAngle, false, c.mirrorY), g);
        ASSERT_EQ(g.points.size(), 1u);
        EXPECT_DOUBLE_EQ(g.points[0].x, c.x);
        EXPECT_DOUBLE_EQ(g.points[0].y, c.y);
        EXPECT_DOUBLE_EQ(g.angle, c.drawnAngle);
        EXPECT_EQ(g.hjust, c.hjust);
        EXPECT_EQ(g.vjust, c.vjust);
    }
    Graphic one;
    one.points = {{1, 2}};
    anchorTextBoxText(SymbolMatrix{}, one);  // not a text box's text: left as it is
    EXPECT_DOUBLE_EQ(one.points.at(0).y, 2);
}

TEST(UnitLetters, KicadsLetters) {
    const struct {
        int unit;
        const char* letters;
    } cases[] = {{1, "A"},   {2, "B"},   {26, "Z"},  {27, "AA"}, {28, "AB"}, {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""},  {-3, ""}};
    for (const auto& c : cases) EXPECT_EQ(unitLetters(c.unit), c.letters) << c.unit;
}

// The sheet of tests/data/symbol_texts.kicad_sch, loaded and drawn with the default settings.
struct SymbolTextsSheet : ::testing::Test {
    std::shared_ptr<Schematic> s;
    RecordingPainter p;
    void SetUp() override {
        std::string err;
        s = loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/symbol_texts.kicad_sch", &err);
        ASSERT_TRUE(s) << err;
        Settings settings;
        RenderContext ctx;
        ctx.settings = &settings;
        View view;
        renderSheet(ctx, p, *s, view, BBox{0, 0, 300, 200}, nullptr);
    }
    // The one text call drawing `text`.
    Call only(const std::string& text) const {
        const std::vector<Call> found = p.texts(text);
        EXPECT_EQ(found.size(), 1u) << text;
        return found.empty() ? Call{} : found[0];
    }
};

TEST_F(SymbolTextsSheet, FieldsAsKicadDrawsThem) {
    // Expected from KiCad's box rule; the painter's vAlign 1 hangs a text below its anchor
    // (top-justified), -1 stands it on the anchor (bottom-justified).
    const struct {
        const char* text;
        double angle;
        int hAlign, vAlign;
        double x, y;
        const char* why;
    } cases[] = {
        {"C1", 0, -1, 0, 51.435, 48.26, "unturned: as written"},
        {"centred", 0, 0, 0, 50.8, 58.42, "a centred user field"},
        {"C2", 0, 0, 0, 76.2, 46.99, "at 90 on a symbol at 270: across, above the capacitor"},
        {"10u", 0, 0, 0, 76.2, 54.61, "and its value across, below it"},
        {"C3", 0, 1, 0, 100.965, 53.34, "left-justified on a symbol at 180: runs away from it"},
        {"1u", 0, 1, 0, 100.965, 48.26, "its value too"},
        {"C4", 90, 1, 0, 124.46, 50.165, "at 0 on a symbol at 90: upward, ending at its anchor"},
        {"47p", 90, -1, 0, 129.54, 50.165, "left-justified: upward from its anchor"},
        {"C5", 0, -1, 1, 51.435, 78.74, "mirrored in x: bottom-justified hangs below, away from it"},
        {"22p", 0, -1, 0, 51.435, 73.66, "mirrored in x: left stays left"},
        {"C6", 0, 1, 0, 75.565, 73.66, "mirrored in y: left-justified ends at its anchor"},
        {"33p", 0, -1, 0, 75.565, 78.74, "mirrored in y: right-justified starts there"},
        {"R1", 90, 0, 0, 129.032, 76.2, "at 90 on an unturned symbol: upward"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Call t = only(c.text);
        EXPECT_DOUBLE_EQ(t.angle, c.angle);
        EXPECT_EQ(t.hAlign, c.hAlign);
        EXPECT_EQ(t.vAlign, c.vAlign);
        ASSERT_EQ(t.pts.size(), 1u);
        EXPECT_NEAR(t.pts[0].x, c.x, 1e-9);
        EXPECT_NEAR(t.pts[0].y, c.y, 1e-9);
    }
}

TEST_F(SymbolTextsSheet, UnitLettersAndEmptyFields) {
    EXPECT_EQ(p.texts("U3A").size(), 1u);
    EXPECT_EQ(p.texts("U3B").size(), 1u);
    EXPECT_EQ(p.texts("U3C").size(), 1u);
    EXPECT_TRUE(p.texts("U3").empty());
    EXPECT_EQ(p.texts("U1").size(), 1u);  // a symbol of one unit has no letter
    for (const Component& c : s->components) {
        if (c.libId == "Demo:Triple") {
            EXPECT_EQ(c.reference, "U3");  // every report keeps U3
        }
    }
    EXPECT_TRUE(p.texts("~").empty());  // an empty value of a KiCad 8 file
    EXPECT_EQ(p.texts("Triple").size(), 2u);
}

TEST_F(SymbolTextsSheet, PinTextsTheLibraryHides) {
    // (pin_numbers hide) and (pin_names (offset 0.254) hide) of the capacitor, the same flags of
    // its derived symbol (C7), KiCad 9's (pin_numbers (hide yes)) of the resistor
    for (const char* hidden : {"1", "2", "P", "N", "A", "B"}) EXPECT_TRUE(p.texts(hidden).empty()) << hidden;
    // the IC shows its pin texts except a number and a name written at font size 0
    for (const char* shown : {"11", "13", "IN", "OUT", "21", "TA", "TB", "TC"}) EXPECT_EQ(p.texts(shown).size(), 1u) << shown;
    EXPECT_TRUE(p.texts("12").empty());
    EXPECT_TRUE(p.texts("VCC").empty());
}

TEST_F(SymbolTextsSheet, SymbolTextsTextBoxesAndFills) {
    // (text "USED ON SPI FLASH" (at 1.27 -3.81 900)): tenths of a degree, so upward, centred
    const Call used = only("USED ON SPI FLASH");
    ASSERT_EQ(used.pts.size(), 1u);
    EXPECT_DOUBLE_EQ(used.angle, 90);
    EXPECT_EQ(used.hAlign, 0);
    EXPECT_EQ(used.vAlign, 0);
    EXPECT_NEAR(used.pts[0].x, 64.77, 1e-9);
    EXPECT_NEAR(used.pts[0].y, 105.41, 1e-9);

    // The text box: its two lines from the top-left corner inside its 0.5 mm margins, the
    // second below the first; its outline as the file draws it.
    const Call one = only("Line one");
    const Call two = only("Line two");
    ASSERT_EQ(one.pts.size(), 1u);
    ASSERT_EQ(two.pts.size(), 1u);
    EXPECT_NEAR(one.pts[0].x, 57.65, 1e-9);
    EXPECT_NEAR(one.pts[0].y, 95.75, 1e-9);
    EXPECT_EQ(one.hAlign, -1);
    EXPECT_EQ(one.vAlign, 1);
    EXPECT_DOUBLE_EQ(one.angle, 0);
    EXPECT_NEAR(two.pts[0].x, 57.65, 1e-9);
    EXPECT_GT(two.pts[0].y, one.pts[0].y + 1.27);
    bool outline = false;
    for (const Call& c : p.only("polygon")) {
        BBox b;
        for (const Point& q : c.pts) b.add(q.x, q.y);
        if (c.pts.size() == 4 && std::fabs(b.minX - 57.15) < 1e-9 && std::fabs(b.minY - 95.25) < 1e-9 &&
            std::fabs(b.maxX - 66.04) < 1e-9 && std::fabs(b.maxY - 99.06) < 1e-9)
            outline = true;
    }
    EXPECT_TRUE(outline);

    // The body rectangle, filled and listed after the text, is painted before it.
    size_t fillAt = p.calls.size(), textAt = p.calls.size();
    for (size_t i = 0; i < p.calls.size(); ++i) {
        const Call& c = p.calls[i];
        if (c.op == "polygon" && c.fill && c.pts.size() == 4 && fillAt == p.calls.size()) fillAt = i;
        if (c.op == "text" && c.text == "USED ON SPI FLASH") textAt = i;
    }
    EXPECT_LT(fillAt, textAt);

    // The filled open line stays open: filled and stroked as a polyline, never as a polygon.
    size_t filledLines = 0;
    for (const Call& c : p.calls) {
        if (c.pts.size() != 3) continue;
        EXPECT_NE(c.op, "polygon");
        if (c.op == "polyline" && c.fill) ++filledLines;
    }
    EXPECT_EQ(filledLines, 1u);
}

// The drawing of the sheet as SVG: the same texts as elements, turned by a rotate transform.
TEST_F(SymbolTextsSheet, SvgTextElements) {
    const std::string svg = exportSvg(*s, 0, Settings{}, nullptr, 2000);
    auto element = [&svg](const std::string& text) {
        const size_t end = svg.find(">" + text + "</text>");
        if (end == std::string::npos) return std::string();
        const size_t start = svg.rfind("<text ", end);
        return svg.substr(start, end - start);
    };
    const BBox b = sheetViewBounds(*s, 0);
    const double scale = 2000 / (b.maxX - b.minX);

    const std::string c2 = element("C2");
    ASSERT_FALSE(c2.empty());
    EXPECT_EQ(c2.find("transform"), std::string::npos) << c2;  // across
    EXPECT_NE(c2.find("text-anchor=\"middle\""), std::string::npos) << c2;
    const size_t x = c2.find("x=\"");
    ASSERT_NE(x, std::string::npos);
    EXPECT_NEAR(std::stod(c2.substr(x + 3)), (76.2 - b.minX) * scale, 1e-3);

    const std::string c4 = element("C4");
    EXPECT_NE(c4.find("rotate(-90 "), std::string::npos) << c4;  // reading upward
    EXPECT_NE(c4.find("text-anchor=\"end\""), std::string::npos) << c4;

    EXPECT_NE(element("USED ON SPI FLASH").find("rotate(-90 "), std::string::npos);
    EXPECT_NE(element("U3B").find("text-anchor=\"middle\""), std::string::npos);
    EXPECT_TRUE(element("~").empty());
}

}  // namespace
}  // namespace vq
