// The scene renderer through a painter that records its calls: which layer
// draws what, in which colour, width and alpha, with and without a highlight.
#include "render.h"

#include "recording_painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vq {
namespace {

using vqtest::Call;
using vqtest::RecordingPainter;

const Theme& dark() { return themeByName("dark"); }

void expectColour(const Color& got, const Color& want, double alpha, const char* why) {
    EXPECT_DOUBLE_EQ(got.r, want.r) << why;
    EXPECT_DOUBLE_EQ(got.g, want.g) << why;
    EXPECT_DOUBLE_EQ(got.b, want.b) << why;
    EXPECT_DOUBLE_EQ(got.a, alpha) << why;
}

struct Fixture {
    Schematic s;
    Settings settings;
    RenderContext ctx;
    Fixture() {
        s.sheets.resize(2);
        ctx.settings = &settings;
    }
    RecordingPainter render(const HighlightState* hl = nullptr, int sheet = 0) {
        RecordingPainter p;
        View view;
        view.sheet = sheet;
        renderSheet(ctx, p, s, view, BBox{0, 0, 10, 10}, hl);
        return p;
    }
};

Wire wire(double x1, double y1, double x2, double y2, int net, double width = 0) {
    Wire w;
    w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2, w.net = net, w.width = width;
    return w;
}

Pin pin(const std::string& number, const std::string& name, double x, double y, double x2, double y2, int net) {
    Pin p;
    p.number = number, p.name = name, p.x = x, p.y = y, p.x2 = x2, p.y2 = y2, p.net = net;
    return p;
}

Graphic field(const std::string& text, double x, double y) {
    Graphic g;
    g.kind = GraphicKind::Text;
    g.text = text;
    g.points = {{x, y}};
    return g;
}

// A resistor from (0, 0) to (0, 10): pin 1 at the top on net 1, pin 2 at the bottom on net 2.
Component resistor(const std::string& ref) {
    Component c;
    c.reference = ref;
    Graphic body;
    body.kind = GraphicKind::Polygon;
    body.points = {{-1, 2.5}, {1, 2.5}, {1, 7.5}, {-1, 7.5}};
    c.graphics.push_back(body);
    c.pins = {pin("1", "~", 0, 0, 0, 2.5, 1), pin("2", "~", 0, 10, 0, 7.5, 2)};
    c.fields = {field(ref, 2, 5), field("10k", 2, 6)};
    c.bounds = {-1.3, -0.3, 1.3, 10.3};
    return c;
}

TEST(Render, BackgroundFirstAndGridOnlyWhenAsked) {
    Fixture f;
    RecordingPainter plain = f.render();
    ASSERT_GE(plain.calls.size(), 3u);
    EXPECT_EQ(plain.calls[0].op, "setFill");
    EXPECT_EQ(plain.calls[1].op, "noStroke");
    const Call& bg = plain.calls[2];
    EXPECT_EQ(bg.op, "rect");
    expectColour(bg.fillColour, dark().background, 1, "background fill");
    EXPECT_FALSE(bg.stroke);
    EXPECT_EQ(plain.calls.size(), 3u) << "an empty sheet with show_grid off (the default) draws the background only";

    f.settings.show_grid = true;
    RecordingPainter grid = f.render();
    const std::vector<Call> lines = grid.only("line");
    // 0..10 mm: x and y each at 0, 2.54, 5.08, 7.62, 10.16 (ceil(10 / 2.54) = 4).
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_DOUBLE_EQ(lines[4].pts[0].x, 4 * 2.54);
    EXPECT_DOUBLE_EQ(lines[4].pts[0].y, 0);
    EXPECT_DOUBLE_EQ(lines[4].pts[1].y, 10);  // the lines span the view exactly
    EXPECT_DOUBLE_EQ(lines[5].pts[1].x, 10);
    EXPECT_DOUBLE_EQ(lines[0].strokeWidth, 0.03);
    expectColour(lines[0].strokeColour, dark().grid, 1, "grid colour");
}

TEST(Render, WireWidthsGlowAndDimming) {
    struct Row {
        double ownWidth;
        double wireWidth;      // the settings' wire_width
        bool hasHl;
        std::set<int> nets;
        bool dim;
        std::vector<double> widths;  // of the lines drawn, in order
        std::vector<double> alphas;
        bool lit;
        const char* why;
    };
    const Row rows[] = {
        {0, 1.0, false, {}, false, {0.2}, {1}, false, "no highlight: 0.2 x wire_width, opaque"},
        {0, 2.0, false, {}, false, {0.4}, {1}, false, "wire_width scales the default width"},
        {0.5, 1.0, false, {}, false, {0.5}, {1}, false, "a wire's own width wins"},
        {0, 1.0, true, {}, true, {0.2}, {1}, false, "dim without highlighted nets fades nothing"},
        {0, 1.0, true, {7}, true, {0.2}, {0.25}, false, "another net highlighted with dim: faded"},
        {0, 1.0, true, {7}, false, {0.2}, {1}, false, "another net highlighted without dim: not faded"},
        {0, 1.0, true, {3}, true, {0.9, 0.25}, {0.35, 1}, true, "lit: glow 0.1 x 7 + 0.2, then 0.25"},
        {0.5, 1.0, true, {3}, false, {1.2, 0.5}, {0.35, 1}, true, "lit with its own 0.5: keeps 0.5"},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.settings.wire_width = r.wireWidth;
        f.s.wires.push_back(wire(0, 0, 5, 0, 3, r.ownWidth));
        f.s.wires.push_back(wire(0, 0, 5, 0, 3, r.ownWidth));
        f.s.wires.back().sheet = 1;  // another sheet: never drawn
        HighlightState hl;
        hl.nets = r.nets;
        hl.dim = r.dim;
        RecordingPainter p = f.render(r.hasHl ? &hl : nullptr);
        const std::vector<Call> lines = p.only("line");
        ASSERT_EQ(lines.size(), r.widths.size()) << r.why;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].strokeWidth, r.widths[i]) << r.why;
            EXPECT_DOUBLE_EQ(lines[i].strokeColour.a, r.alphas[i]) << r.why;
        }
        const Color& last = lines.back().strokeColour;
        expectColour(last, r.lit ? dark().highlight : dark().wire, r.alphas.back(), r.why);
        EXPECT_FALSE(lines.back().dashed) << r.why;
    }

    Fixture bus;
    bus.s.wires.push_back(wire(0, 0, 5, 0, -1));
    bus.s.wires[0].bus = true;
    expectColour(bus.render().only("line")[0].strokeColour, dark().bus, 1, "a bus segment");
}

TEST(Render, JunctionsNoConnectsAndBusEntries) {
    Fixture f;
    f.s.junctions = {Junction{1, 1, 0, 3}, Junction{2, 2, 0, 4}, Junction{3, 3, 1, 3}};
    f.s.noConnects = {NoConnect{5, 5, 0}};
    f.s.busEntries = {BusEntry{1, 1, 2.54, -2.54, 0}};
    HighlightState hl;
    hl.nets = {3};
    hl.dim = true;
    RecordingPainter p = f.render(&hl);
    const std::vector<Call> dots = p.only("circle");
    ASSERT_EQ(dots.size(), 2u);  // the third junction is on sheet 1
    EXPECT_DOUBLE_EQ(dots[0].size, 0.5);
    expectColour(dots[0].fillColour, dark().highlight, 1, "lit junction");
    EXPECT_FALSE(dots[0].stroke);
    EXPECT_DOUBLE_EQ(dots[1].size, 0.35);
    expectColour(dots[1].fillColour, dark().junction, 0.25, "dimmed junction");

    const std::vector<Call> lines = p.only("line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0].pts[0].x, 4.4);
    EXPECT_DOUBLE_EQ(lines[0].pts[1].y, 5.6);
    EXPECT_DOUBLE_EQ(lines[1].pts[0].y, 5.6);
    expectColour(lines[1].strokeColour, dark().noConnect, 1, "no-connects are never dimmed");
    EXPECT_DOUBLE_EQ(lines[2].pts[1].x, 3.54);
    EXPECT_DOUBLE_EQ(lines[2].pts[1].y, -1.54);
    expectColour(lines[2].strokeColour, dark().bus, 1, "bus entries are never dimmed");
}

TEST(Render, LabelsAndFreeTexts) {
    struct Row {
        LabelKind kind;
        double angle;
        double wantAngle;
        int hAlign;
        bool bold;
        Point stubEnd;  // (nan) when no stub
        const char* why;
    };
    const double none = std::nan("");
    const Row rows[] = {
        {LabelKind::Local, 0, 0, -1, false, {none, none}, "local: not bold, no stub"},
        {LabelKind::Local, 180, 0, 1, false, {none, none}, "180: unrotated, ending at the anchor"},
        {LabelKind::Global, 0, 0, -1, true, {8.8, 10}, "global at 0: stub to the left"},
        {LabelKind::Global, 90, 90, -1, true, {10, 8.8}, "global at 90: stub upwards"},
        {LabelKind::Hierarchical, 180, 0, 1, true, {11.2, 10}, "hierarchical at 180: stub to the right"},
        {LabelKind::Hierarchical, 270, 270, -1, true, {10, 11.2}, "270: stub downwards"},
        {LabelKind::Global, 45, 45, -1, true, {10, 10}, "an odd angle: a stub of no length"},
        {LabelKind::SheetPin, 0, 0, -1, true, {none, none}, "sheet pins: bold, no stub"},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.settings.font_scale = 2;
        Label l;
        l.kind = r.kind;
        l.text = "SIG";
        l.x = 10, l.y = 10, l.angle = r.angle, l.textSize = 1.5;
        f.s.labels.push_back(l);
        RecordingPainter p = f.render();
        const std::vector<Call> t = p.texts("SIG");
        ASSERT_EQ(t.size(), 1u) << r.why;
        EXPECT_DOUBLE_EQ(t[0].angle, r.wantAngle) << r.why;
        EXPECT_EQ(t[0].hAlign, r.hAlign) << r.why;
        EXPECT_EQ(t[0].vAlign, 0) << r.why;
        EXPECT_EQ(t[0].bold, r.bold) << r.why;
        EXPECT_DOUBLE_EQ(t[0].size, 3.0) << r.why << " (font_scale multiplies)";
        const std::vector<Call> stubs = p.only("line");
        if (std::isnan(r.stubEnd.x)) {
            EXPECT_TRUE(stubs.empty()) << r.why;
        } else {
            ASSERT_EQ(stubs.size(), 1u) << r.why;
            EXPECT_DOUBLE_EQ(stubs[0].pts[1].x, r.stubEnd.x) << r.why;
            EXPECT_DOUBLE_EQ(stubs[0].pts[1].y, r.stubEnd.y) << r.why;
            EXPECT_DOUBLE_EQ(stubs[0].strokeWidth, 0.12) << r.why;
        }
    }

    // Colours by kind, the highlight, and the label's own dimming alpha of 0.3.
    Fixture f;
    const LabelKind kinds[] = {LabelKind::Local, LabelKind::Global, LabelKind::Hierarchical, LabelKind::SheetPin,
                               LabelKind::Power};
    for (LabelKind k : kinds) {
        Label l;
        l.kind = k;
        l.text = "L" + std::to_string(static_cast<int>(k));
        l.net = static_cast<int>(k);
        f.s.labels.push_back(l);
    }
    HighlightState hl;
    hl.nets = {1};
    hl.dim = true;
    RecordingPainter p = f.render(&hl);
    expectColour(p.texts("L0")[0].colour, dark().localLabel, 0.3, "dimmed local label");
    expectColour(p.texts("L1")[0].colour, dark().highlight, 1, "lit global label");
    expectColour(p.texts("L2")[0].colour, dark().hierLabel, 0.3, "hierarchical");
    expectColour(p.texts("L3")[0].colour, dark().sheetPin, 0.3, "sheet pin");
    expectColour(p.texts("L4")[0].colour, dark().power, 0.3, "power");

    // Free texts: never dimmed; the model's top justification hangs the text below its anchor.
    Text top;
    top.text = "note";
    top.vjust = -1;
    top.hjust = 0;
    top.angle = 90;
    Text bottom = top;
    bottom.text = "foot";
    bottom.vjust = 1;
    f.s.texts = {top, bottom};
    p = f.render(&hl);
    const Call note = p.texts("note")[0];
    EXPECT_EQ(note.vAlign, 1);
    EXPECT_EQ(note.hAlign, 0);
    EXPECT_DOUBLE_EQ(note.angle, 90);
    EXPECT_FALSE(note.bold);
    expectColour(note.colour, dark().sheetText, 1, "free texts are never dimmed");
    EXPECT_EQ(p.texts("foot")[0].vAlign, -1);
}

TEST(Render, SheetBoxesAndFreeDrawings) {
    Fixture f;
    SheetSymbol box;
    box.name = "Power";
    box.file = "power.kicad_sch";
    box.x = 10, box.y = 20, box.width = 30, box.height = 15;
    box.pins = {0, 1, 99};  // 99 names no label: skipped
    f.s.sheetSymbols.push_back(box);
    Label pinIn;
    pinIn.kind = LabelKind::SheetPin;
    pinIn.text = "IN";
    pinIn.x = 10, pinIn.y = 25, pinIn.angle = 180, pinIn.net = 5;
    Label pinOut = pinIn;
    pinOut.text = "OUT";
    pinOut.x = 40, pinOut.angle = 0, pinOut.net = 6;
    f.s.labels = {pinIn, pinOut};

    Graphic ring;
    ring.kind = GraphicKind::Circle;
    ring.radius = 2;
    ring.fillBackground = true;
    Graphic noCentre = ring;
    ring.points = {{1, 1}};
    Graphic stray;
    stray.kind = GraphicKind::Text;
    stray.points = {{3, 3}};
    f.s.drawings = {noCentre, ring, stray};

    HighlightState hl;
    hl.nets = {5};
    hl.dim = true;
    RecordingPainter p = f.render(&hl);

    const std::vector<Call> circles = p.only("circle");
    ASSERT_EQ(circles.size(), 1u) << "a circle without a centre is skipped";
    expectColour(circles[0].fillColour, dark().filledShape, 1, "filled drawing: opaque filledShape");
    EXPECT_DOUBLE_EQ(circles[0].strokeWidth, 0.1);
    ASSERT_EQ(p.only("polyline").size(), 1u);  // the Text kind goes to polyline, which draws nothing

    const std::vector<Call> rects = p.only("rect");
    ASSERT_EQ(rects.size(), 2u);  // background, box
    EXPECT_DOUBLE_EQ(rects[1].pts[1].x, 40);
    EXPECT_DOUBLE_EQ(rects[1].pts[1].y, 35);
    EXPECT_FALSE(rects[1].fill);
    const Call name = p.texts("Power")[0];
    EXPECT_DOUBLE_EQ(name.pts[0].y, 19.4);
    EXPECT_EQ(name.vAlign, -1) << "the name stands above the box";
    EXPECT_TRUE(name.bold);
    const Call file = p.texts("power.kicad_sch")[0];
    EXPECT_DOUBLE_EQ(file.pts[0].y, 36);
    expectColour(file.colour, dark().sheetSymbol, 0.7, "file name");

    // Each sheet pin: once on the box (plain), once as a label (bold).
    const std::vector<Call> in = p.texts("IN");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].hAlign, 1);
    EXPECT_FALSE(in[0].bold);
    expectColour(in[0].colour, dark().highlight, 1, "lit sheet pin on the box");
    EXPECT_TRUE(in[1].bold);
    const std::vector<Call> out = p.texts("OUT");
    EXPECT_EQ(out[0].hAlign, -1);
    expectColour(out[0].colour, dark().sheetPin, 1, "sheet boxes are never dimmed");
    expectColour(out[1].colour, dark().sheetPin, 0.3, "the label pass dims it");
}

TEST(RenderComponents, HighlightSelectionAndDimming) {
    Fixture f;
    f.s.components = {resistor("R1"), resistor("R2")};
    f.s.components[1].pins[0].net = 8;
    f.s.components[1].pins[1].net = 9;

    // Net 1 lit with dim: R1 touches it and stays opaque; R2 is faded, fields included.
    HighlightState hl;
    hl.nets = {1};
    hl.dim = true;
    RecordingPainter p = f.render(&hl);
    expectColour(p.texts("R1")[0].colour, dark().reference, 1, "touched part: opaque reference");
    expectColour(p.texts("R2")[0].colour, dark().reference, 0.25, "faded reference");
    const std::vector<Call> bodies = p.only("polygon");
    ASSERT_EQ(bodies.size(), 2u);
    expectColour(bodies[0].strokeColour, dark().bodyOutline, 1, "touched body");
    expectColour(bodies[1].strokeColour, dark().bodyOutline, 0.25, "faded body");
    EXPECT_FALSE(bodies[0].fill);

    // The lit pin of R1: glow, pin, dot; its number hangs below the pin (number_highlighted_pins).
    const std::vector<Call> lines = p.only("line");
    ASSERT_EQ(lines.size(), 5u);  // glow + pin, R1's other pin, R2's two pins
    EXPECT_DOUBLE_EQ(lines[0].strokeWidth, 0.08 * 7 + 0.28);
    expectColour(lines[0].strokeColour, dark().highlight, 0.4, "pin glow");
    EXPECT_DOUBLE_EQ(lines[1].strokeWidth, 0.28);
    EXPECT_DOUBLE_EQ(lines[2].strokeWidth, 0.12);
    expectColour(lines[3].strokeColour, dark().pin, 0.25, "faded pin");
    const std::vector<Call> dots = p.only("circle");
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_DOUBLE_EQ(dots[0].size, 0.35);
    EXPECT_DOUBLE_EQ(dots[0].pts[0].y, 0);
    const std::vector<Call> ones = p.texts("1");
    ASSERT_EQ(ones.size(), 2u);
    EXPECT_EQ(ones[0].vAlign, 1);
    expectColour(ones[0].colour, dark().highlight, 1, "lit number");
    EXPECT_EQ(ones[1].vAlign, -1);
    EXPECT_DOUBLE_EQ(ones[1].pts[0].y, 1.25) << "numbers sit at the pin's middle";
    EXPECT_TRUE(p.texts("~").empty()) << "\"~\" names are never drawn";

    f.settings.number_highlighted_pins = false;
    EXPECT_EQ(f.render(&hl).texts("1")[0].vAlign, -1);

    // Only a selection: nothing is faded; the selected part in selection colours, every pin lit,
    // a dashed box over its bounds.
    HighlightState sel;
    sel.components = {1};
    sel.dim = true;
    p = f.render(&sel);
    expectColour(p.texts("R1")[0].colour, dark().reference, 1, "no nets: nothing faded");
    expectColour(p.texts("R2")[0].colour, dark().selection, 1, "selected reference");
    expectColour(p.texts("10k")[1].colour, dark().selection, 1, "selected value");
    EXPECT_EQ(p.only("circle").size(), 2u) << "both pins of the selection lit";
    const std::vector<Call> rects = p.only("rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(rects[1].dashed);
    EXPECT_DOUBLE_EQ(rects[1].strokeWidth, 0.25);
    EXPECT_DOUBLE_EQ(rects[1].pts[0].x, -1.3);
    EXPECT_DOUBLE_EQ(rects[1].pts[1].y, 10.3);
    EXPECT_EQ(p.calls.back().op, "setDashed");
    EXPECT_FALSE(p.calls.back().on);

    // One pin by its key lights that pin only and keeps its part opaque.
    HighlightState one;
    one.pinKeys = {HighlightState::pinKey(1, 1)};
    one.nets = {42};
    one.dim = true;
    p = f.render(&one);
    ASSERT_EQ(p.only("circle").size(), 1u);
    EXPECT_DOUBLE_EQ(p.only("circle")[0].pts[0].y, 10);
    expectColour(p.texts("R2")[0].colour, dark().reference, 1, "touched by a pin key");
    expectColour(p.texts("R1")[0].colour, dark().reference, 0.25, "untouched");
}

TEST(RenderComponents, PinsNamesAndBodyItems) {
    Fixture f;
    Component u;
    u.reference = "U1";
    u.powerSymbol = true;
    Pin left = pin("3", "IN", 0, 5, 2.54, 5, -1);   // connection point left of the body end
    Pin right = pin("4", "OUT", 10, 5, 7.46, 5, -1);
    Pin hidden = pin("5", "VDD", 5, 0, 5, 2.54, -1);
    hidden.hidden = true;
    Pin unnamed = pin("", "", 5, 10, 5, 7.46, -1);
    Pin noConnect = pin("6", "NC", 0, 8, 2.54, 8, -1);
    noConnect.noConnect = true;
    u.pins = {left, right, hidden, unnamed, noConnect};
    Graphic fill;
    fill.kind = GraphicKind::Polygon;
    fill.fillBackground = true;
    fill.points = {{2.54, 2.54}, {7.46, 2.54}, {7.46, 7.46}};
    Graphic stroke;
    stroke.kind = GraphicKind::Polyline;
    stroke.strokeWidth = 0.3;
    stroke.points = {{2.54, 2.54}, {7.46, 7.46}};
    Graphic anchorless;
    anchorless.kind = GraphicKind::Text;
    anchorless.text = "lost";
    Graphic note = field("body", 5, 5);
    note.vjust = -1;
    Graphic hiddenNote = field("secret", 5, 6);
    hiddenNote.hidden = true;
    u.graphics = {fill, stroke, anchorless, note, hiddenNote};
    Graphic hiddenField = field("hidden", 0, 0);
    hiddenField.hidden = true;
    Graphic noPoint;
    noPoint.kind = GraphicKind::Text;
    noPoint.text = "nowhere";
    u.fields = {field("U1", 1, 1), hiddenField, noPoint, field("LM", 1, 2)};
    f.s.components = {u};

    RecordingPainter p = f.render();
    // A pin's name starts at its body end and reads into the body.
    ASSERT_EQ(p.texts("IN").size(), 1u);
    EXPECT_EQ(p.texts("IN")[0].hAlign, -1);
    EXPECT_DOUBLE_EQ(p.texts("IN")[0].pts[0].x, 2.54);
    EXPECT_EQ(p.texts("OUT")[0].hAlign, 1);
    expectColour(p.texts("OUT")[0].colour, dark().pinName, 1, "pin name");
    EXPECT_DOUBLE_EQ(p.texts("OUT")[0].size, 0.9);
    EXPECT_DOUBLE_EQ(p.texts("4")[0].size, 0.8);
    EXPECT_TRUE(p.texts("VDD").empty() && p.texts("5").empty()) << "hidden pins are skipped whole";
    EXPECT_TRUE(p.texts("").empty());
    EXPECT_EQ(p.only("line").size(), 4u);

    const std::vector<Call> lines = p.only("line");
    EXPECT_FALSE(lines[0].dashed);
    EXPECT_TRUE(lines[3].dashed) << "a no-connect pin without a net is dashed";

    const Call body = p.only("polygon")[0];
    expectColour(body.fillColour, dark().power, 0.15, "background fill of a power symbol");
    const Call poly = p.only("polyline")[0];
    expectColour(poly.strokeColour, dark().power, 1, "power symbol strokes");
    EXPECT_DOUBLE_EQ(poly.strokeWidth, 0.3);
    EXPECT_DOUBLE_EQ(body.strokeWidth, 0.15);
    EXPECT_TRUE(p.texts("lost").empty());
    EXPECT_EQ(p.texts("body")[0].vAlign, 1) << "top-justified: hangs below its anchor";
    EXPECT_TRUE(p.texts("secret").empty());
    EXPECT_TRUE(p.texts("hidden").empty() && p.texts("nowhere").empty());
    expectColour(p.texts("LM")[0].colour, dark().fieldText, 1, "later fields");

    f.settings.show_hidden_pins = true;
    f.settings.show_pin_numbers = false;
    p = f.render();
    EXPECT_EQ(p.texts("VDD").size(), 1u);
    EXPECT_EQ(p.texts("secret").size(), 1u);
    EXPECT_TRUE(p.texts("3").empty());
    f.settings.show_pin_names = false;
    EXPECT_TRUE(f.render().texts("IN").empty());
}

TEST(RenderText, LinesStackAsTheirBlockIsJustified) {
    struct Row {
        double angle;
        int vAlign;
        Point first;  // where the first of three lines goes; the lines are 2 × 1.5 = 3 apart
        Point step;
        const char* why;
    };
    const Row rows[] = {
        {0, -1, {10, 4}, {0, 3}, "standing on the anchor: the last line is on it"},
        {0, 0, {10, 7}, {0, 3}, "centred: the middle line is on it"},
        {0, 1, {10, 10}, {0, 3}, "hanging: the first line is on it"},
        {90, -1, {4, 10}, {3, 0}, "upright text: lines follow each other to the right"},
    };
    for (const Row& r : rows) {
        RecordingPainter p;
        drawText(p, "one\ntwo\r\nthree", {10, 10}, 2, r.angle, 0, r.vAlign, false, Color{}, 1.5);
        const std::vector<Call> t = p.only("text");
        ASSERT_EQ(t.size(), 3u) << r.why;
        const char* want[] = {"one", "two", "three"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t[i].text, want[i]) << r.why;
            EXPECT_NEAR(t[i].pts[0].x, r.first.x + static_cast<double>(i) * r.step.x, 1e-9) << r.why;
            EXPECT_NEAR(t[i].pts[0].y, r.first.y + static_cast<double>(i) * r.step.y, 1e-9) << r.why;
            EXPECT_EQ(t[i].vAlign, r.vAlign) << r.why;
            EXPECT_DOUBLE_EQ(t[i].angle, r.angle) << r.why;
        }
    }
    RecordingPainter p;
    drawText(p, "single", {1, 2}, 2, 0, -1, 0, true, Color{}, 1.5);
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(p.calls[0].pts[0].y, 2);
}

TEST(RenderText, PlacedLabelsSheetFieldsAndFreeTexts) {
    Fixture f;
    SheetSymbol box;
    box.name = "power";
    box.file = "power.kicad_sch";
    box.x = 20, box.y = 20, box.width = 30, box.height = 20;
    box.nameField = field("", 22, 30);
    box.nameField.angle = 90;
    box.nameField.hjust = 0;
    box.nameField.textSize = 2;
    box.fileField = field("", 20, 45);
    box.fileField.hidden = true;
    box.pins = {0};
    f.s.sheetSymbols = {box};
    Label pinLabel;
    pinLabel.kind = LabelKind::SheetPin;
    pinLabel.text = "VIN";
    pinLabel.x = 20, pinLabel.y = 25, pinLabel.angle = 180;
    pinLabel.drawn = {{21, 25}, 0, -1, 0, true};
    Label local;
    local.text = "SDA";
    local.x = 5, local.y = 5, local.angle = 270;
    local.drawn = {{4.5, 5}, 90, 1, 1, true};
    f.s.labels = {pinLabel, local};
    Text note;
    note.text = "a\nb";
    note.x = 0, note.y = 0, note.vjust = -1, note.lineSpacing = 2;
    f.s.texts = {note};

    RecordingPainter p = f.render();
    const Call name = p.texts("power")[0];
    EXPECT_DOUBLE_EQ(name.angle, 90) << "the sheet name where and as the file places it";
    EXPECT_EQ(name.hAlign, 0);
    EXPECT_DOUBLE_EQ(name.size, 2);
    EXPECT_DOUBLE_EQ(name.pts[0].x, 22);
    EXPECT_TRUE(p.texts("power.kicad_sch").empty()) << "a hidden file name";
    const std::vector<Call> vin = p.texts("VIN");
    ASSERT_EQ(vin.size(), 2u) << "the box's pin and its label";
    for (const Call& c : vin) {
        EXPECT_DOUBLE_EQ(c.pts[0].x, 21) << "inside the box, not out over its wire";
        EXPECT_EQ(c.hAlign, -1);
    }
    const Call sda = p.texts("SDA")[0];
    EXPECT_DOUBLE_EQ(sda.angle, 90);
    EXPECT_EQ(sda.hAlign, 1);
    EXPECT_EQ(sda.vAlign, -1) << "bottom-justified: standing on its anchor, off the wire";
    EXPECT_DOUBLE_EQ(sda.pts[0].x, 4.5);
    ASSERT_EQ(p.texts("a").size(), 1u);
    EXPECT_DOUBLE_EQ(p.texts("b")[0].pts[0].y, 1.27 * 2) << "the text's own line spacing";

    f.s.sheetSymbols[0].nameField = Graphic{};
    EXPECT_DOUBLE_EQ(f.render().texts("power")[0].pts[0].y, 19.4) << "no place in the file: above the box";
}

TEST(RenderComponents, FillsFirstOpenFilledLinesAndPinTextFlags) {
    Fixture f;
    Component u;
    Graphic note = field("body", 5, 5);
    Graphic box;
    box.kind = GraphicKind::Polygon;
    box.fillBackground = true;
    box.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Graphic open;
    open.kind = GraphicKind::Polyline;
    open.fillOutline = true;
    open.points = {{0, 0}, {5, 5}, {10, 0}};
    u.graphics = {note, open, box};
    Pin a = pin("1", "GND@1", 0, 5, 2.54, 5, -1);
    a.drawnName = "GND";
    Pin b = pin("2", "IN", 10, 5, 7.46, 5, -1);
    b.nameShown = false;
    b.numberShown = false;
    u.pins = {a, b};
    f.s.components = {u};

    RecordingPainter p = f.render();
    size_t fillAt = 0, textAt = 0, outlineAt = 0;
    for (size_t i = 0; i < p.calls.size(); ++i) {
        const Call& c = p.calls[i];
        if (c.op == "polygon" && c.fill) fillAt = i;
        if (c.op == "polygon" && !c.fill && c.stroke) outlineAt = i;
        if (c.op == "text" && c.text == "body") textAt = i;
    }
    ASSERT_TRUE(fillAt && textAt && outlineAt);
    EXPECT_LT(fillAt, textAt) << "a fill listed after a text is painted under it";
    EXPECT_FALSE(p.calls[fillAt].stroke) << "the fill pass strokes nothing";
    const std::vector<Call> lines = p.only("polyline");
    ASSERT_EQ(lines.size(), 1u) << "a filled open line stays open";
    EXPECT_TRUE(lines[0].fill && lines[0].stroke);
    EXPECT_TRUE(p.only("polygon").size() == 2u);
    EXPECT_EQ(p.texts("GND").size(), 1u) << "the name as drawn";
    EXPECT_TRUE(p.texts("GND@1").empty());
    EXPECT_TRUE(p.texts("IN").empty() && p.texts("2").empty()) << "name and number hidden by the symbol";
    EXPECT_EQ(p.texts("1").size(), 1u);
}

TEST(RenderComponents, PinKeys) {
    EXPECT_EQ(HighlightState::pinKey(3, 7), 300007);
    EXPECT_EQ(HighlightState::pinKey(21474, 83647), 2147483647);
    EXPECT_EQ(HighlightState::pinKey(21475, 0), -1) << "past the int range: no key";
    HighlightState hl;
    hl.pinKeys = {300007};
    EXPECT_TRUE(hl.hasPin(3, 7));
    EXPECT_FALSE(hl.hasPin(3, 8));
    EXPECT_FALSE(hl.hasPin(30000, 7));
}

TEST(Render, ShouldDimAndIsHighlighted) {
    const RenderContext ctx;
    HighlightState hl;
    EXPECT_FALSE(shouldDim(ctx, nullptr, 1));
    EXPECT_FALSE(isHighlighted(ctx, nullptr, 1));
    hl.dim = true;
    EXPECT_FALSE(shouldDim(ctx, &hl, -1)) << "no nets highlighted";
    hl.nets = {1};
    EXPECT_TRUE(shouldDim(ctx, &hl, -1));
    EXPECT_TRUE(shouldDim(ctx, &hl, 2));
    EXPECT_FALSE(shouldDim(ctx, &hl, 1));
    EXPECT_TRUE(isHighlighted(ctx, &hl, 1));
    EXPECT_FALSE(isHighlighted(ctx, &hl, -1));
    hl.dim = false;
    EXPECT_FALSE(shouldDim(ctx, &hl, 2));
}

}  // namespace
}  // namespace vq
