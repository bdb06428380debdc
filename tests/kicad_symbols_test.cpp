#include "kicad_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vq {
namespace {

// Reads the body items of `text`, a list such as (symbol "X" (polyline ...)), with unit 2 and body style 1.
LibSymbol readBody(const std::string& text) {
    LibSymbol sym;
    parseSymbolBody(parseSExpr(text), 2, 1, sym);
    return sym;
}

// Reads `text` as one lib_symbols section into a fresh schematic.
Schematic readLibs(const std::string& text) {
    Schematic sch;
    parseLibSymbols(parseSExpr(text), sch);
    return sch;
}

const LibSymbol& lib(const Schematic& sch, const std::string& name) {
    return *sch.libSymbols.at(static_cast<std::size_t>(sch.libSymbolIndex.at(name)));
}

TEST(UnescapeKicadText, TableOfCases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"{slash}CS", "/CS"},
        {"A{colon}B{space}{dblquote}q{dblquote}{bslash}", "A:B \"q\"\\"},
        {"{lbrace}x{rbrace}", "{x}"},
        {"{unknown}", "{unknown}"},
        // a replacement that forms a word of a later pair is replaced in turn
        {"{lbrace}rbrace}", "}"},
        // ... but an earlier pair never sees it
        {"{lbrace}slash}", "{slash}"},
        {"{bslash}dblquote}", "\\dblquote}"},
        // a replacement that completes another word of the same pair, before or around it
        {"{lbrace}lbrace}", "{"},
        {"{rbrace{rbrace}", "}"},
        {"{{slash}slash}", "{/slash}"},
        {"{slash}{slash}{slash}", "///"},
    };
    for (const Case& c : cases) EXPECT_EQ(unescapeKicadText(c.in), c.out) << c.in;
}

TEST(IsHidden, PinsAndPropertiesNeedOnlyTheAbsenceOfNo) {
    struct Case {
        const char* node;
        bool hidden;
    } cases[] = {
        {"(pin input line (at 0 0 0) hide)", true},              // bare word, KiCad 6
        {"(pin input line (at 0 0 0) (hide yes))", true},        // KiCad 8 and later
        {"(pin input line (at 0 0 0) (hide no))", false},
        {"(property \"Reference\" \"R1\" (hide))", true},        // a bare (hide) hides
        {"(pin input line (at 0 0 0))", false},
        {"(property \"Note\" \"hide\")", false},                 // a quoted value is no word
        {"(pin_names (offset 0) hide)", true},
    };
    for (const Case& c : cases) {
        const SExprTree node = parseSExpr(c.node);
        EXPECT_EQ(isHidden(&node), c.hidden) << c.node;
    }
    EXPECT_FALSE(isHidden(nullptr));
}

TEST(ParseEffects, FontJustifyAndHide) {
    struct Case {
        const char* effects;
        double size;
        bool bold;
        int hjust, vjust;
        bool hidden;
    } cases[] = {
        {"(effects)", 9, false, 5, 5, false},                          // changes nothing
        {"(effects (font (size 2 1)))", 1, false, 5, 5, false},        // the height wins
        {"(effects (font (size 2)))", 2, false, 5, 5, false},          // the width stands in
        {"(effects (font (size)))", 1.27, false, 5, 5, false},
        {"(effects (font (size 1 1) bold))", 1, true, 5, 5, false},
        {"(effects (font (size 1 1) (bold yes)))", 1, true, 5, 5, false},
        {"(effects (font (bold no)))", 9, false, 5, 5, false},
        {"(effects (justify left top))", 9, false, -1, -1, false},
        {"(effects (justify right bottom mirror))", 9, false, 1, 1, false},
        {"(effects (font (size 1 1)) hide)", 1, false, 5, 5, true},    // KiCad 6
        {"(effects (font (size 1 1)) (hide yes))", 1, false, 5, 5, true},
        {"(effects (hide no))", 9, false, 5, 5, false},
        {"(effects (hide))", 9, false, 5, 5, false},                   // effects need an explicit yes
    };
    for (const Case& c : cases) {
        Graphic g;
        g.textSize = 9;
        g.hjust = 5;
        g.vjust = 5;
        const SExprTree effects = parseSExpr(c.effects);
        parseEffects(&effects, g);
        EXPECT_DOUBLE_EQ(g.textSize, c.size) << c.effects;
        EXPECT_EQ(g.bold, c.bold) << c.effects;
        EXPECT_EQ(g.hjust, c.hjust) << c.effects;
        EXPECT_EQ(g.vjust, c.vjust) << c.effects;
        EXPECT_EQ(g.hidden, c.hidden) << c.effects;
    }
    Graphic g;
    parseEffects(nullptr, g);
    EXPECT_DOUBLE_EQ(g.textSize, 1.27);
}

TEST(ParseStrokeFill, WidthAndFillWords) {
    struct Case {
        const char* item;
        double width;
        bool outline, background;
    } cases[] = {
        {"(polyline (stroke (width 0.254) (type default)) (fill (type none)))", 0.254, false, false},
        {"(polyline (stroke (type dash)))", 0, false, false},  // a stroke without width resets it
        {"(polyline)", 7, false, false},                       // no stroke leaves it
        {"(polyline (fill (type outline)))", 7, true, false},
        {"(polyline (fill (type background)))", 7, false, true},
        {"(polyline (fill (type color) (color 1 2 3 1)))", 7, false, true},
        {"(polyline (fill (color 0 0 0 0)))", 7, false, false},  // KiCad 6 sheet fill
    };
    for (const Case& c : cases) {
        Graphic g;
        g.strokeWidth = 7;
        parseStrokeFill(parseSExpr(c.item), g);
        EXPECT_DOUBLE_EQ(g.strokeWidth, c.width) << c.item;
        EXPECT_EQ(g.fillOutline, c.outline) << c.item;
        EXPECT_EQ(g.fillBackground, c.background) << c.item;
    }
}

TEST(ChildPoint, ReadsTwoNumbersOrZero) {
    const SExprTree node = parseSExpr("(arc (start 1.5 -2) (mid 3))");
    EXPECT_DOUBLE_EQ(childPoint(&node, "start").x, 1.5);
    EXPECT_DOUBLE_EQ(childPoint(&node, "start").y, -2);
    EXPECT_DOUBLE_EQ(childPoint(&node, "mid").y, 0);
    EXPECT_DOUBLE_EQ(childPoint(&node, "end").x, 0);
    EXPECT_DOUBLE_EQ(childPoint(nullptr, "start").x, 0);
}

TEST(ParseSymbolBody, PolylinesRectanglesCirclesTexts) {
    const LibSymbol sym = readBody(
        "(symbol \"X_2_1\""
        " (polyline (pts (xy 0 0)))"                                           // one point: nothing
        " (polyline (pts (xy 0 0) (xy 1 0) (xy 1 1)) (stroke (width 0.2)))"
        " (polyline (pts (xy 0 0) (xy 1 0)) (fill (type background)))"
        " (rectangle (start -1 2) (end 3 -4) (fill (type outline)))"
        " (circle (center 1 2) (radius 0.5))"
        " (text \"{slash}Q\" (at 1 2 900) (effects (font (size 2 2)) (justify left)))"
        " (text \"no position\")"
        " (text private \"the editor's note\" (at 0 0 0))"       // private: never drawn
        " (property \"Reference\" \"X\"))");
    ASSERT_EQ(sym.graphics.size(), 6u);
    EXPECT_TRUE(sym.pins.empty());
    for (const Graphic& g : sym.graphics) {
        EXPECT_EQ(g.unit, 2);
        EXPECT_EQ(g.bodyStyle, 1);
    }
    EXPECT_EQ(sym.graphics[0].kind, GraphicKind::Polyline);
    EXPECT_EQ(sym.graphics[0].points.size(), 3u);
    EXPECT_DOUBLE_EQ(sym.graphics[0].strokeWidth, 0.2);
    EXPECT_EQ(sym.graphics[1].kind, GraphicKind::Polyline);  // a filled line stays open
    EXPECT_TRUE(sym.graphics[1].fillBackground);

    const Graphic& rect = sym.graphics[2];
    EXPECT_EQ(rect.kind, GraphicKind::Polygon);
    ASSERT_EQ(rect.points.size(), 4u);
    const double corners[4][2] = {{-1, 2}, {3, 2}, {3, -4}, {-1, -4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(rect.points[i].x, corners[i][0]);
        EXPECT_DOUBLE_EQ(rect.points[i].y, corners[i][1]);
    }
    EXPECT_TRUE(rect.fillOutline);

    EXPECT_EQ(sym.graphics[3].kind, GraphicKind::Circle);
    EXPECT_DOUBLE_EQ(sym.graphics[3].points.at(0).y, 2);
    EXPECT_DOUBLE_EQ(sym.graphics[3].radius, 0.5);

    const Graphic& text = sym.graphics[4];
    EXPECT_EQ(text.kind, GraphicKind::Text);
    EXPECT_EQ(text.text, "{slash}Q");  // body texts keep their escapes
    ASSERT_EQ(text.points.size(), 1u);
    EXPECT_DOUBLE_EQ(text.angle, 90);  // written in tenths of a degree
    EXPECT_DOUBLE_EQ(text.textSize, 2);
    EXPECT_EQ(text.hjust, -1);
    EXPECT_TRUE(sym.graphics[5].points.empty());
}

TEST(ParseSymbolBody, ArcPointCounts) {
    struct Case {
        const char* arc;
        std::size_t points;
        double sx, sy, ex, ey;  // expected first and last point
        int side;               // sign of y of every point on a unit circle about the origin; 0: not checked
    } cases[] = {
        // a quarter turn: n = int(1.5708 * 12) = 18
        {"(arc (start 1 0) (mid 0.70710678 0.70710678) (end 0 1))", 19, 1, 0, 0, 1, 1},
        // counter-clockwise half turn through the top: n = int(pi * 12) = 37
        {"(arc (start 1 0) (mid 0 1) (end -1 0))", 38, 1, 0, -1, 0, 1},
        // the same ends through the bottom run the other way
        {"(arc (start 1 0) (mid 0 -1) (end -1 0))", 38, 1, 0, -1, 0, -1},
        // a very short arc still has 7 points
        {"(arc (start 10 0) (mid 9.99995 0.01) (end 9.9998 0.02))", 7, 10, 0, 9.9998, 0.02, 0},
        // collinear points stay as they are
        {"(arc (start 0 0) (mid 1 1) (end 2 2))", 3, 0, 0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        std::string arc = c.arc;
        arc.insert(arc.size() - 1, " (fill (type background))");
        const LibSymbol sym = readBody("(symbol \"X\" " + arc + ")");
        ASSERT_EQ(sym.graphics.size(), 1u) << c.arc;
        const Graphic& g = sym.graphics[0];
        EXPECT_EQ(g.kind, GraphicKind::Polyline) << c.arc;  // also when filled
        EXPECT_TRUE(g.fillBackground);
        ASSERT_EQ(g.points.size(), c.points) << c.arc;
        EXPECT_NEAR(g.points.front().x, c.sx, 1e-6) << c.arc;
        EXPECT_NEAR(g.points.front().y, c.sy, 1e-6) << c.arc;
        EXPECT_NEAR(g.points.back().x, c.ex, 1e-6) << c.arc;
        EXPECT_NEAR(g.points.back().y, c.ey, 1e-6) << c.arc;
        if (c.side == 0) continue;
        for (const Point& p : g.points) {
            EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-6) << c.arc;
            EXPECT_GE(p.y * c.side, -1e-9) << c.arc;
        }
    }
}

TEST(ParseSymbolBody, BezierWithFourAndThreePoints) {
    const LibSymbol sym = readBody(
        "(symbol \"X\" (bezier (pts (xy 0 0) (xy 0 4) (xy 4 4) (xy 4 0)))"
        " (bezier (pts (xy 0 0) (xy 1 1) (xy 2 0))))");
    ASSERT_EQ(sym.graphics.size(), 2u);
    const std::vector<Point>& curve = sym.graphics[0].points;
    ASSERT_EQ(curve.size(), 17u);
    EXPECT_DOUBLE_EQ(curve.front().x, 0);
    EXPECT_DOUBLE_EQ(curve.back().x, 4);
    EXPECT_DOUBLE_EQ(curve.back().y, 0);
    // t = 1/2: (p0 + 3 p1 + 3 p2 + p3) / 8
    EXPECT_DOUBLE_EQ(curve[8].x, 2);
    EXPECT_DOUBLE_EQ(curve[8].y, 3);
    ASSERT_EQ(sym.graphics[1].points.size(), 3u);  // not a cubic: kept as written
    EXPECT_DOUBLE_EQ(sym.graphics[1].points[1].y, 1);
}

TEST(ParseSymbolBody, LibraryPins) {
    const LibSymbol sym = readBody(
        "(symbol \"X\""
        " (pin power_in inverted (at 1 2 270) (length 1.27) hide"
        "  (name \"{slash}CS\" (effects (font (size 1 1)))) (number \"{slash}1\" (effects (font (size 1 1)))))"
        " (pin (at 0 0 0) (name \"A\" (effects (hide yes))))"
        " (pin (at 0 0 0) (name \"B\" (effects (font (size 0 0)))) (number \"9\" (effects (font (size 1.27 0))))))");
    ASSERT_EQ(sym.pins.size(), 3u);
    const LibPin& a = sym.pins[0];
    EXPECT_EQ(a.type, "power_in");
    EXPECT_EQ(a.shape, "inverted");
    EXPECT_DOUBLE_EQ(a.x, 1);
    EXPECT_DOUBLE_EQ(a.y, 2);
    EXPECT_DOUBLE_EQ(a.angle, 270);
    EXPECT_DOUBLE_EQ(a.length, 1.27);
    EXPECT_EQ(a.name, "/CS");
    EXPECT_EQ(a.number, "{slash}1");  // numbers keep their escapes
    EXPECT_TRUE(a.hidden);
    EXPECT_EQ(a.unit, 2);
    EXPECT_EQ(a.bodyStyle, 1);
    const LibPin& b = sym.pins[1];
    EXPECT_EQ(b.type, "passive");
    EXPECT_EQ(b.shape, "line");
    EXPECT_DOUBLE_EQ(b.length, 2.54);
    EXPECT_FALSE(b.hidden);  // the effects of the name do not hide the pin
    EXPECT_TRUE(b.number.empty());
    EXPECT_TRUE(a.nameShown);
    EXPECT_TRUE(a.numberShown);
    // KiCad draws no pin name or number of font size 0 (the height counts)
    EXPECT_FALSE(sym.pins[2].nameShown);
    EXPECT_FALSE(sym.pins[2].numberShown);
    EXPECT_FALSE(sym.pins[2].hidden);
}

TEST(ParseSymbolBody, TextBoxes) {
    struct Case {
        const char* why;
        const char* item;
        bool outline;              // a Polygon for the box comes first
        double left, bottom, right, top;  // the text's area (symbol coordinates, y up)
        double angle;
        int hjust, vjust;
    } cases[] = {
        {"KiCad 8: a negative height, margins given",
         "(text_box \"T\" (at -6.35 6.35 0) (size 8.89 -3.81) (margins 0.5 0.4 0.3 0.2)"
         " (stroke (width 0)) (effects (font (size 1.27 1.27)) (justify left top)))",
         true, -5.85, 2.74, 2.24, 5.95, 0, -1, -1},
        {"KiCad 7: no margins: half the border and three quarters of the text height",
         "(text_box \"T\" (at 0 0 90) (size 10 4) (stroke (width 0.2)) (effects (font (size 2 2))))",
         true, 1.6, 1.6, 8.4, 2.4, 90, 0, 0},
        {"no border (a negative width) and no fill: the text alone",
         "(text_box \"T\" (at 0 0 0) (size 10 10) (margins 1 1 1 1) (stroke (width -0.0001)) (fill (type none)))",
         false, 1, 1, 9, 9, 0, 0, 0},
        {"KiCad 7's development form: start and end",
         "(textbox \"T\" (start 0 10) (end 10 0) (margins 1 1 1 1))", true, 1, 1, 9, 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LibSymbol sym = readBody(std::string("(symbol \"X_2_1\" ") + c.item + ")");
        ASSERT_EQ(sym.graphics.size(), c.outline ? 2u : 1u);
        if (c.outline) {
            EXPECT_EQ(sym.graphics[0].kind, GraphicKind::Polygon);
        }
        const Graphic& text = sym.graphics.back();
        EXPECT_EQ(text.kind, GraphicKind::Text);
        EXPECT_EQ(text.text, "T");
        EXPECT_EQ(text.unit, 2);
        ASSERT_EQ(text.points.size(), 2u);
        EXPECT_NEAR(std::min(text.points[0].x, text.points[1].x), c.left, 1e-9);
        EXPECT_NEAR(std::min(text.points[0].y, text.points[1].y), c.bottom, 1e-9);
        EXPECT_NEAR(std::max(text.points[0].x, text.points[1].x), c.right, 1e-9);
        EXPECT_NEAR(std::max(text.points[0].y, text.points[1].y), c.top, 1e-9);
        EXPECT_DOUBLE_EQ(text.angle, c.angle);  // a text box's angle is in degrees
        EXPECT_EQ(text.hjust, c.hjust);
        EXPECT_EQ(text.vjust, c.vjust);
        EXPECT_FALSE(text.fillBackground);
    }
    // Without a size KiCad refuses the box; an empty text adds only the outline; private: nothing.
    EXPECT_TRUE(readBody("(symbol \"X\" (text_box \"T\" (at 0 0 0)))").graphics.empty());
    EXPECT_EQ(readBody("(symbol \"X\" (text_box \"\" (at 0 0 0) (size 1 1)))").graphics.size(), 1u);
    EXPECT_TRUE(readBody("(symbol \"X\" (text_box private \"T\" (at 0 0 0) (size 1 1)))").graphics.empty());
}

TEST(ParseLibSymbols, UnitsBodyStylesAndFlags) {
    const Schematic sch = readLibs(
        "(lib_symbols"
        " (symbol \"Lib:Gate\" (pin_names (offset 0.3) hide) (pin_numbers (hide yes))"
        "  (exclude_from_sim no) (in_bom yes) (on_board yes)"
        "  (property \"Reference\" \"U\") (property \"Value\" \"{slash}G\") (property \"Value\" \"Gate\")"
        "  (symbol \"Gate_0_1\" (rectangle (start 0 0) (end 1 1)))"
        "  (symbol \"Gate_1_2\" (pin input line (at 0 0 0)))"
        "  (symbol \"Gate_ 2_+1\" (pin input line (at 0 0 0)))"
        "  (embedded_fonts no))"
        " (symbol \"power:VDD\" (power) (pin_names (offset 0)) (pin_numbers hide))"
        " (symbol \"power:VSS\" (power global) (pin_names (offset 0) (hide no)))"
        " (symbol \"power:+48V\" (power local))"
         " (symbol \"Old\" power (symbol \"Old\" (circle)) (symbol \"Old_1\" (circle)) (symbol \"Old_x_1_1\" (circle))))");
    ASSERT_EQ(sch.libSymbols.size(), 5u);
    const LibSymbol& gate = lib(sch, "Lib:Gate");
    EXPECT_FALSE(gate.power);
    EXPECT_TRUE(gate.pinNamesHidden);
    EXPECT_TRUE(gate.pinNumbersHidden);
    EXPECT_DOUBLE_EQ(gate.pinNameOffset, 0.3);
    EXPECT_EQ(gate.properties.at("Value"), "Gate");  // a later property overwrites
    EXPECT_EQ(gate.properties.at("Reference"), "U");
    ASSERT_EQ(gate.graphics.size(), 1u);
    EXPECT_EQ(gate.graphics[0].unit, 0);
    EXPECT_EQ(gate.graphics[0].bodyStyle, 1);
    ASSERT_EQ(gate.pins.size(), 2u);
    EXPECT_EQ(gate.pins[0].unit, 1);
    EXPECT_EQ(gate.pins[0].bodyStyle, 2);
    EXPECT_EQ(gate.pins[1].unit, 2);  // white space and a sign are allowed
    EXPECT_EQ(gate.pins[1].bodyStyle, 1);
    EXPECT_EQ(gate.unitCount, 2);  // the highest unit of its sub-symbols

    const LibSymbol& vdd = lib(sch, "power:VDD");
    EXPECT_TRUE(vdd.power);
    EXPECT_FALSE(vdd.pinNamesHidden);
    EXPECT_DOUBLE_EQ(vdd.pinNameOffset, 0);
    EXPECT_TRUE(vdd.pinNumbersHidden);
    const LibSymbol& vss = lib(sch, "power:VSS");
    EXPECT_TRUE(vss.power);
    EXPECT_FALSE(vss.pinNamesHidden);
    // Only (power local) keeps the symbol's name on its own sheet.
    EXPECT_FALSE(vdd.localPower);
    EXPECT_FALSE(vss.localPower);
    EXPECT_TRUE(lib(sch, "power:+48V").power);
    EXPECT_TRUE(lib(sch, "power:+48V").localPower);
    const LibSymbol& old = lib(sch, "Old");
    EXPECT_TRUE(old.power);
    EXPECT_DOUBLE_EQ(old.pinNameOffset, 0.508);
    ASSERT_EQ(old.graphics.size(), 3u);
    for (int i = 0; i < 2; ++i) {  // names with fewer than two underscores: unit 0, style 0
        EXPECT_EQ(old.graphics[i].unit, 0);
        EXPECT_EQ(old.graphics[i].bodyStyle, 0);
    }
    EXPECT_EQ(old.graphics[2].unit, 1);  // Old_x_1_1: only the last two parts count
    EXPECT_EQ(old.graphics[2].bodyStyle, 1);
    EXPECT_EQ(old.unitCount, 1);
    EXPECT_EQ(vdd.unitCount, 1);  // no sub-symbol: one unit
}

TEST(ParseLibSymbols, ItemsDirectlyUnderTheSymbolNeedAPin) {
    const Schematic sch = readLibs(
        "(lib_symbols"
        " (symbol \"A\" (polyline (pts (xy 0 0) (xy 1 1))) (pin input line (at 0 0 0))"
        "  (symbol \"A_1_1\" (circle (center 0 0) (radius 1))) (pin output line (at 1 0 0)))"
        " (symbol \"B\" (polyline (pts (xy 0 0) (xy 1 1)))))");
    const LibSymbol& a = lib(sch, "A");
    EXPECT_EQ(a.graphics.size(), 2u);  // the direct polyline once, however many direct pins
    EXPECT_EQ(a.pins.size(), 2u);
    EXPECT_EQ(a.pins[0].unit, 0);
    EXPECT_TRUE(lib(sch, "B").graphics.empty());
}

TEST(ParseLibSymbols, FirstDefinitionWinsOverAllSections) {
    Schematic sch;
    parseLibSymbols(parseSExpr("(lib_symbols (symbol \"R\" (symbol \"R_1_1\" (pin passive line (at 0 1 0)))))"), sch);
    parseLibSymbols(parseSExpr("(lib_symbols (symbol \"C\") (symbol \"R\" (power) (symbol \"R_1_1\""
                               " (pin passive line (at 0 9 0)) (pin passive line (at 0 8 0)))))"),
                    sch);
    ASSERT_EQ(sch.libSymbols.size(), 2u);
    EXPECT_EQ(sch.libSymbolIndex.at("R"), 0);
    EXPECT_EQ(sch.libSymbolIndex.at("C"), 1);
    const LibSymbol& r = lib(sch, "R");
    EXPECT_FALSE(r.power);
    ASSERT_EQ(r.pins.size(), 1u);
    EXPECT_DOUBLE_EQ(r.pins[0].y, 1);
}

TEST(ParseLibSymbols, DerivedSymbols) {
    const Schematic sch = readLibs(
        "(lib_symbols"
        " (symbol \"A\" (symbol \"A_1_1\" (pin input line (at 0 0 0))))"
        " (symbol \"Lib:A\" power (pin_names (offset 1) hide) (symbol \"A_1_1\" (pin input line (at 5 5 0))"
        "  (circle (center 0 0) (radius 1))))"
        " (symbol \"Lib:B\" (extends \"A\") (property \"Value\" \"B\"))"       // takes Lib:A
        " (symbol \"C\" (extends \"A\"))"                                      // no prefix: takes A
        " (symbol \"Other:D\" (extends \"A\"))"                                // no Other:A: takes A
        " (symbol \"Lib:E\" (extends \"B\"))"                                  // Lib:B comes first: resolved
        " (symbol \"Lib:F\" (extends \"G\") (symbol \"F_1_1\" (pin input line (at 7 7 0))))"  // own items
        " (symbol \"Lib:G\" (extends \"Missing\"))"
        " (symbol \"Loc\" (power local) (symbol \"Loc_1_1\" (pin power_in line (at 0 0 0))))"
        " (symbol \"Lib:H\" (extends \"Loc\")) (symbol \"Lib:I\" (power) (extends \"Loc\"))"
        " (symbol \"Quad\" (symbol \"Quad_4_1\" (pin input line (at 0 0 0))))"
        " (symbol \"Lib:J\" (extends \"Quad\") (pin_numbers hide) (pin_names hide)))");
    const LibSymbol& b = lib(sch, "Lib:B");
    ASSERT_EQ(b.pins.size(), 1u);
    EXPECT_DOUBLE_EQ(b.pins[0].x, 5);
    EXPECT_EQ(b.graphics.size(), 1u);
    EXPECT_TRUE(b.power);
    EXPECT_TRUE(b.pinNamesHidden);
    EXPECT_DOUBLE_EQ(b.pinNameOffset, 1);
    EXPECT_EQ(b.properties.size(), 1u);  // properties are not copied
    ASSERT_EQ(lib(sch, "C").pins.size(), 1u);
    EXPECT_DOUBLE_EQ(lib(sch, "C").pins[0].x, 0);
    EXPECT_FALSE(lib(sch, "C").power);
    ASSERT_EQ(lib(sch, "Other:D").pins.size(), 1u);
    EXPECT_DOUBLE_EQ(lib(sch, "Other:D").pins[0].x, 0);
    EXPECT_EQ(lib(sch, "Lib:E").pins.size(), 1u);
    EXPECT_DOUBLE_EQ(lib(sch, "Lib:F").pins.at(0).x, 7);
    EXPECT_TRUE(lib(sch, "Lib:G").pins.empty());
    EXPECT_TRUE(lib(sch, "Lib:H").localPower);   // a local power symbol's child is local
    EXPECT_FALSE(lib(sch, "Lib:I").localPower);  // unless it says (power) itself
    // KiCad draws a derived symbol as a copy of its parent: the parent's units and pin flags
    const LibSymbol& j = lib(sch, "Lib:J");
    EXPECT_EQ(j.unitCount, 4);
    EXPECT_FALSE(j.pinNumbersHidden);
    EXPECT_FALSE(j.pinNamesHidden);
}

TEST(ParseLibSymbols, DerivedSymbolBeforeItsDerivedParentWaitsForTheNextPass) {
    Schematic sch;
    parseLibSymbols(parseSExpr("(lib_symbols (symbol \"C\" (extends \"B\")) (symbol \"B\" (extends \"A\"))"
                               " (symbol \"A\" (symbol \"A_1_1\" (pin input line (at 0 0 0)))))"),
                    sch);
    EXPECT_EQ(lib(sch, "B").pins.size(), 1u);
    EXPECT_TRUE(lib(sch, "C").pins.empty());
    parseLibSymbols(parseSExpr("(lib_symbols)"), sch);  // the next sheet's pass
    EXPECT_EQ(lib(sch, "C").pins.size(), 1u);
}

TEST(ParseLibSymbols, SubSymbolNameThatIsNotANumberFails) {
    const char* names[] = {"R_x_1", "R_1_y", "R__1", "R_1_", "R_1_99999999999", "R_-99999999999_1"};
    for (const char* name : names) {
        const std::string text = std::string("(lib_symbols (symbol \"R\" (symbol \"") + name + "\")))";
        EXPECT_THROW(readLibs(text), std::runtime_error) << name;
    }
    // A dropped second definition is still checked, so the result does not depend on the order.
    Schematic sch;
    parseLibSymbols(parseSExpr("(lib_symbols (symbol \"R\"))"), sch);
    try {
        parseLibSymbols(parseSExpr("(lib_symbols (symbol \"R\" (symbol \"R_a_1\")))"), sch);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "library symbol 'R_a_1': unit or body style is not a number");
    }
    EXPECT_EQ(readLibs("(lib_symbols (symbol \"R\" (symbol \"R_-1_2abc\" (circle))))")
                  .libSymbols.at(0)->graphics.at(0).unit,
              -1);
}

}  // namespace
}  // namespace vq
