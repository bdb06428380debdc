// Where the KiCad reader places the texts of a sheet's own items, seen as the renderer draws
// them: labels of the three kinds at the four angles on their wires, sheet pins on the four
// edges of a sheet box, a sheet's name and file fields, free texts with and without
// justification, turned and of several lines, and text boxes. The expected places follow
// KiCad's rules (see kicad_sheet_items.h).
#include "kicad_reader.h"
#include "render.h"
#include "svg.h"

#include "recording_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vqtest::Call;
using vqtest::RecordingPainter;

const std::string kData = VQ_TEST_DATA_DIR;

std::shared_ptr<vq::Schematic> loadFixture() {
    const std::string path = kData + "/kicad_texts/sheet_texts.kicad_sch";
    bool ok = false;
    const std::string text = vq::readFile(path, ok);
    EXPECT_TRUE(ok) << path;
    return vq::loadKicadFromText(text, path, nullptr);
}

RecordingPainter render(const vq::Schematic& s) {
    vq::Settings settings;
    vq::RenderContext ctx;
    ctx.settings = &settings;
    RecordingPainter p;
    vq::View view;
    view.sheet = 0;
    vq::renderSheet(ctx, p, s, view, vq::BBox{0, 0, 300, 200}, nullptr);
    return p;
}

// One text as the painter is asked to draw it. vAlign is the painter's: -1 stands on the
// anchor (bottom-justified), 0 centred, 1 hangs from it (top-justified).
struct Drawn {
    const char* text;
    double x;
    double y;
    double angle;
    int hAlign;
    int vAlign;
    const char* why;
};

// Every painter call drawing d.text (a sheet pin is drawn twice) is drawn as d says.
void expectDrawn(const RecordingPainter& p, const Drawn& d) {
    const std::vector<Call> calls = p.texts(d.text);
    ASSERT_FALSE(calls.empty()) << d.text << ": " << d.why;
    for (const Call& c : calls) {
        EXPECT_NEAR(c.pts[0].x, d.x, 1e-9) << d.text << ": " << d.why;
        EXPECT_NEAR(c.pts[0].y, d.y, 1e-9) << d.text << ": " << d.why;
        EXPECT_DOUBLE_EQ(c.angle, d.angle) << d.text << ": " << d.why;
        EXPECT_EQ(c.hAlign, d.hAlign) << d.text << ": " << d.why;
        EXPECT_EQ(c.vAlign, d.vAlign) << d.text << ": " << d.why;
    }
}

// The fixture's project sets a text offset ratio of 0.3 and a label size ratio of 0.25; its
// texts are 1.27 mm high unless said otherwise.
TEST(KicadTexts, LabelsStandOffTheirWiresAndOutlinesReadingUpright) {
    auto s = loadFixture();
    ASSERT_TRUE(s);
    const RecordingPainter p = render(*s);
    // Local: 0.3 × 1.27 = 0.381 plus the pen, 1.27 / 8 = 0.15875 rounded to 0.1588.
    // Global: 0.25 × 1.27 plus three quarters of 1.27 for a pointed shape = 1.27 along the text,
    // 0.0715 × 1.27 = 0.0908 down or right. Hierarchical: 0.381 plus one text width = 1.651.
    const Drawn table[] = {
        {"L0", 60, 49.4602, 0, -1, -1, "local at 0: above its level wire, starting at the anchor"},
        {"L180", 70, 49.4602, 0, 1, -1, "local at 180: level, ending at its anchor, above the wire"},
        {"L90", 99.4602, 60, 90, -1, -1, "local at 90: left of its upright wire, reading upward"},
        {"L270", 99.4602, 70, 90, 1, -1, "local at 270: reads bottom to top, ending at its anchor"},
        {"G0", 121.27, 50.0908, 0, -1, 0, "global at 0: past its pointed outline, to the right"},
        {"G180", 138.73, 50.0908, 0, 1, 0, "global at 180: level, ending before its outline"},
        {"G90", 160.0908, 58.73, 90, -1, 0, "global at 90: upward, past its outline"},
        {"G270", 160.0908, 81.27, 90, 1, 0, "global at 270: reads upward, ending below its outline"},
        {"GOUT", 120.3175, 60.0908, 0, -1, 0, "an output global label's outline has no point past the text"},
        {"H0", 181.651, 50, 0, -1, 0, "hierarchical at 0: past its flag"},
        {"H180", 198.349, 50, 0, 1, 0, "hierarchical at 180: level, ending before its flag"},
        {"H90", 220, 58.349, 90, -1, 0, "hierarchical at 90: upward, past its flag"},
        {"H270", 220, 81.651, 90, 1, 0, "hierarchical at 270: reads upward, ending below its flag"},
    };
    for (const Drawn& d : table) expectDrawn(p, d);

    // The label's own point and angle stay the file's: they are where it connects.
    const vq::Label& down = s->labels[3];
    EXPECT_EQ(down.text, "L270");
    EXPECT_DOUBLE_EQ(down.x, 100);
    EXPECT_DOUBLE_EQ(down.y, 70);
    EXPECT_DOUBLE_EQ(down.angle, 270);
}

TEST(KicadTexts, SheetPinsRunIntoTheBoxAndFieldsKeepTheirOwnPlace) {
    auto s = loadFixture();
    ASSERT_TRUE(s);
    const RecordingPainter p = render(*s);
    const Drawn table[] = {
        {"PR", 88.349, 110, 0, 1, 0, "a pin on the right edge ends inside the box, 1.651 in"},
        {"PL", 51.651, 110, 0, -1, 0, "a pin on the left edge starts inside the box"},
        {"PT", 70, 101.651, 90, 1, 0, "a pin on the top edge reads upward, ending below the edge"},
        {"PB", 60, 128.349, 90, -1, 0, "a pin on the bottom edge reads upward from above the edge"},
        {"Vertical name", 48, 130, 90, -1, -1, "a name field keeps its own place, angle and justification"},
        {"turned_file.kicad_sch", 152, 100, 90, 1, 1,
         "a file field at 270 is drawn reading upward, justified at its other end and side"},
    };
    for (const Drawn& d : table) expectDrawn(p, d);
    EXPECT_EQ(p.texts("PR").size(), 2u) << "a sheet pin is drawn by the box and by the labels";
    EXPECT_DOUBLE_EQ(p.texts("Vertical name")[0].size, 2) << "the name field's own size";
    EXPECT_TRUE(p.texts("hidden_file.kicad_sch").empty()) << "a hidden file field is not drawn";
}

TEST(KicadTexts, FreeTextsAndTextBoxes) {
    auto s = loadFixture();
    ASSERT_TRUE(s);
    const RecordingPainter p = render(*s);
    // Lines lie 1.68 × 0.9583 text heights apart (KiCad's stroke font), times the font's line
    // spacing: 2.04462888 mm at 1.27 mm.
    const double pitch = 1.68 * 0.9583 * 1.27;
    const double spaced = 1.68 * 0.9583 * 2 * 1.5;
    const Drawn table[] = {
        {"centred", 30, 150, 0, 0, 0, "a text whose effects name no justification is centred"},
        {"left only", 30, 160, 0, -1, 0, "naming only left leaves it centred across"},
        {"at 180", 30, 170, 0, 1, -1, "a KiCad 6 text at 180 is level and keeps its stored right justification"},
        {"at 270", 30, 180, 90, 1, -1, "a text at 270 reads upward, ending at its anchor"},
        {"one", 60, 150 - 2 * pitch, 0, -1, -1, "three lines standing on the anchor: the first two above"},
        {"two", 60, 150 - pitch, 0, -1, -1, "the middle line"},
        {"three", 60, 150, 0, -1, -1, "the last line on the anchor"},
        {"spaced", 60, 170, 0, -1, 1, "top-justified lines hang from the anchor"},
        {"out", 60, 170 + spaced, 0, -1, 1, "the font's line spacing of 1.5 widens the pitch"},
        // Margins: half the 0.2 border plus three quarters of the text height = 1.0525.
        {"boxed", 101.0525, 151.0525, 0, -1, 1, "a text box's text hangs inside its top left margins"},
        {"second", 101.0525, 151.0525 + pitch, 0, -1, 1, "its second line below the first"},
        {"margins", 157, 156, 0, 1, -1, "the file's margins (left 1, top 2, right 3, bottom 4)"},
        // No border width given: 6 mil, so 0.0762 + 0.9525 = 1.0287.
        {"upright", 171.0287, 168.9713, 90, -1, 1, "an upright text box's text starts at the bottom, by the left edge"},
    };
    for (const Drawn& d : table) expectDrawn(p, d);

    // The frame of a text box is drawn where the file puts the box.
    ASSERT_FALSE(s->drawings.empty());
    EXPECT_DOUBLE_EQ(s->drawings[0].points[0].x, 100);
    EXPECT_DOUBLE_EQ(s->drawings[0].points[2].y, 160);
}

// Labels of a design without a project file take KiCad's default ratios, and an item without
// effects the justification its angle gives.
TEST(KicadTexts, DefaultsWithoutProjectFileOrEffects) {
    auto s = vq::loadKicadTextWithoutFile(
        "(kicad_sch (version 20250114)\n"
        "(label \"plain\" (at 10 10 0) (effects (font (size 1.27 1.27)) (justify left bottom)))\n"
        "(label \"heavy\" (at 10 20 0) (effects (font (size 1.27 1.27) bold) (justify left bottom)))\n"
        "(label \"bare\" (at 10 30 180))\n"
        "(global_label \"glob\" (shape bidirectional) (at 10 40 0) (effects (font (size 1.27 1.27)) (justify left)))\n"
        "(sheet (at 50 50) (size 20 20)\n"
        "  (property \"Sheetname\" \"s\" (at 50 49 0) (effects (font (size 1.27 1.27)) (justify left bottom)))\n"
        "  (property \"Sheetfile\" \"shy.kicad_sch\" (at 50 71 0) (hide yes)\n"
        "    (effects (font (size 1.27 1.27)) (justify left top)))\n"
        "  (pin \"bare pin\" input (at 50 60 180)))\n"
        ")",
        "amp.kicad_sch", nullptr);
    ASSERT_TRUE(s);
    const RecordingPainter p = render(*s);
    const Drawn table[] = {
        {"plain", 10, 10 - 0.3493, 0, -1, -1, "0.15 × 1.27 rounded to 0.1905, plus the pen 0.1588"},
        {"heavy", 10, 20 - 0.4445, 0, -1, -1, "a bold label's pen is a fifth of its size, 0.254"},
        {"bare", 10, 30 - 0.3493, 0, 1, -1, "without effects a label at 180 ends at its anchor, standing on it"},
        {"glob", 11.4288, 40.0908, 0, -1, 0, "0.375 × 1.27 rounded to 0.4763, plus 0.9525 for the point"},
        {"bare pin", 51.4605, 60, 0, -1, 0, "a pin without effects on the left edge runs into the box"},
    };
    for (const Drawn& d : table) expectDrawn(p, d);
    EXPECT_TRUE(p.texts("shy.kicad_sch").empty()) << "KiCad 9's (hide yes) on a sheet field";
}

// The SVG carries the upright angle and the anchor word: a label at 270 is rotated by -90 (a
// quarter turn counter-clockwise on screen) and ends at its anchor.
TEST(KicadTexts, SvgOfALabelAt270) {
    auto s = loadFixture();
    ASSERT_TRUE(s);
    const std::string svg = vq::exportSvg(*s, 0, vq::Settings{}, nullptr, 2000);
    const size_t end = svg.find(">L270</text>");
    ASSERT_NE(end, std::string::npos);
    const std::string element = svg.substr(svg.rfind("<text", end), end - svg.rfind("<text", end));
    EXPECT_NE(element.find("text-anchor=\"end\""), std::string::npos) << element;
    EXPECT_NE(element.find("transform=\"rotate(-90 "), std::string::npos) << element;
}

}  // namespace
