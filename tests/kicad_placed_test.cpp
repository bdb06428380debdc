#include "kicad_placed.h"

#include "kicad_symbols.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vq {
namespace {

const char* const kRoot = "aaaa";

// A schematic with the library symbols of `libSymbols` and a context for the root sheet of a
// design whose root uuid is kRoot.
struct Fixture {
    Schematic sch;
    KicadLoadContext ctx;

    explicit Fixture(const std::string& libSymbols = "(lib_symbols)") {
        parseLibSymbols(parseSExpr(libSymbols), sch);
        ctx.schematic = &sch;
        ctx.rootUuid = kRoot;
        ctx.instancePath = std::string("/") + kRoot;
    }

    // Places `symbol` on sheet 0 and returns the component it gave.
    const Component& place(const std::string& symbol) {
        parseSymbolInstance(ctx, parseSExpr(symbol), 0);
        return sch.components.back();
    }
};

// A library holding one symbol "L:Pins" with the pins and texts the transform cases need.
const char* const kPinLib =
    "(lib_symbols (symbol \"L:Pins\""
    " (symbol \"Pins_1_1\""
    "  (pin power_in line (at 0 3.81 270) (length 1.27) (name \"VCC\") (number \"1\"))"
    "  (pin passive line (at 0 0 180) (length 2) (name \"L\") (number \"2\"))"
    "  (pin passive line (at 0 0 -180) (length 2) (name \"M\") (number \"3\"))"
    "  (pin passive line (at 1 0 0) (length 2) (name \"R\") (number \"4\"))"
    "  (text \"t0\" (at 1 2 0)) (text \"t90\" (at 1 2 900)) (text \"t270\" (at 1 2 2700))"
    "  (circle (center 1 2) (radius 3))))"
    " (symbol \"power:GND\" (power) (symbol \"GND_1_1\" (pin power_in line (at 0 0 270) hide (number \"1\")))))";

std::string placedPins(const std::string& at, const std::string& extra = "") {
    return "(symbol (lib_id \"L:Pins\") (at " + at + ") " + extra + " (uuid \"u1\"))";
}

// A legacy instance table of these references, with the units of `units` under their keys.
std::map<std::string, LegacyInstance> legacyTable(const std::map<std::string, std::string>& references,
                                                  const std::map<std::string, int>& units = {}) {
    std::map<std::string, LegacyInstance> table;
    for (const auto& [key, reference] : references) table[key].reference = reference;
    for (const auto& [key, unit] : units) table[key].unit = unit;
    return table;
}

TEST(OrientationMatrix, TransformCases) {
    struct Case {
        double angle;
        bool mirrorX, mirrorY;
        double x1, y1;  // image of the library point (1, 0)
        double x2, y2;  // image of the library point (0, 1)
    } cases[] = {
        {0, false, false, 1, 0, 0, -1},   // y up becomes y down
        {90, false, false, 0, -1, -1, 0},
        {180, false, false, -1, 0, 0, 1},
        {270, false, false, 0, 1, 1, 0},
        {-90, false, false, 0, 1, 1, 0},  // as 270
        {450, false, false, 0, -1, -1, 0},
        {-270, false, false, 0, -1, -1, 0},
        {45, false, false, 1, 0, 0, -1},  // not a multiple of 90: unrotated
        {89.6, false, false, 0, -1, -1, 0},  // rounds to 90
        {89.4, false, false, 1, 0, 0, -1},   // rounds to 89
        {269.5, false, false, 0, 1, 1, 0},   // halves go away from zero: 270
        {-89.5, false, false, 0, 1, 1, 0},   // -90, that is 270
        {359.7, false, false, 1, 0, 0, -1},  // rounds to 360, that is 0
        {1e300, false, false, 1, 0, 0, -1},  // huge angles do not break the rounding
        {0, true, false, 1, 0, 0, 1},     // mirror x: (0, 1) stays (0, 1)
        {0, false, true, -1, 0, 0, -1},   // mirror y
        {0, true, true, -1, 0, 0, 1},
        {90, true, false, 0, 1, -1, 0},
        {90, false, true, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        const SymbolMatrix m = orientationMatrix(c.angle, c.mirrorX, c.mirrorY);
        const Point p1 = transformPoint(m, {1, 0});
        const Point p2 = transformPoint(m, {0, 1});
        const std::string label = std::to_string(c.angle) + (c.mirrorX ? " mx" : "") + (c.mirrorY ? " my" : "");
        EXPECT_DOUBLE_EQ(p1.x, c.x1) << label;
        EXPECT_DOUBLE_EQ(p1.y, c.y1) << label;
        EXPECT_DOUBLE_EQ(p2.x, c.x2) << label;
        EXPECT_DOUBLE_EQ(p2.y, c.y2) << label;
    }
}

TEST(ParseSymbolInstance, PinsInSheetCoordinates) {
    struct Case {
        const char* at;
        const char* extra;
        int pin;
        double x, y, x2, y2, angle;
    } cases[] = {
        // pin at (0, 3.81), angle 270, length 1.27, unrotated at (70, 60): points up into the body
        {"70 60 0", "", 0, 70, 56.19, 70, 57.46, 90},
        // pointing left in the library: sin(180°) is a tiny positive number, flipped to negative
        {"0 0 0", "", 1, 0, 0, -2, 0, -180},
        // written as -180 the tiny sine is negative, flipped to positive
        {"0 0 0", "", 2, 0, 0, -2, 0, 180},
        {"10 10 90", "", 3, 10, 9, 10, 7, -90},
        {"10 10 180", "", 3, 9, 10, 7, 10, 180},
        {"10 10 270", "", 3, 10, 11, 10, 13, 90},
        {"10 10 0", "(mirror y)", 3, 9, 10, 7, 10, 180},
        {"10 10 0", "(mirror x)", 0, 10, 13.81, 10, 12.54, -90},
    };
    for (const Case& c : cases) {
        Fixture f(kPinLib);
        const Component& comp = f.place(placedPins(c.at, c.extra));
        const std::string label = std::string(c.at) + " " + c.extra + " pin " + std::to_string(c.pin);
        ASSERT_EQ(comp.pins.size(), 4u) << label;
        const Pin& p = comp.pins[static_cast<std::size_t>(c.pin)];
        EXPECT_NEAR(p.x, c.x, 1e-9) << label;
        EXPECT_NEAR(p.y, c.y, 1e-9) << label;
        EXPECT_NEAR(p.x2, c.x2, 1e-9) << label;
        EXPECT_NEAR(p.y2, c.y2, 1e-9) << label;
        if (c.angle == 180 || c.angle == -180)
            EXPECT_DOUBLE_EQ(p.angle, c.angle) << label;  // the sign matters here
        else
            EXPECT_NEAR(p.angle, c.angle, 1e-9) << label;
        EXPECT_EQ(p.net, -1);
    }
}

TEST(ParseSymbolInstance, TextAnglesStayHorizontalOrVertical) {
    struct Case {
        const char* at;
        const char* extra;
        double t0, t90, t270;
    } cases[] = {
        {"0 0 0", "", 0, 90, 90},
        {"0 0 90", "", 90, 0, 0},
        {"0 0 180", "", 0, 90, 90},
        {"0 0 270", "", 90, 0, 0},
        {"0 0 0", "(mirror y)", 0, 90, 90},
        {"0 0 90", "(mirror x)", 90, 0, 0},
        {"0 0 45", "", 0, 90, 90},
    };
    for (const Case& c : cases) {
        Fixture f(kPinLib);
        const Component& comp = f.place(placedPins(c.at, c.extra));
        ASSERT_EQ(comp.graphics.size(), 4u) << c.at;
        EXPECT_DOUBLE_EQ(comp.graphics[0].angle, c.t0) << c.at << c.extra;
        EXPECT_DOUBLE_EQ(comp.graphics[1].angle, c.t90) << c.at << c.extra;
        EXPECT_DOUBLE_EQ(comp.graphics[2].angle, c.t270) << c.at << c.extra;
    }
    Fixture f(kPinLib);
    const Component& comp = f.place(placedPins("10 20 90"));
    const Graphic& circle = comp.graphics[3];
    EXPECT_EQ(circle.kind, GraphicKind::Circle);
    EXPECT_DOUBLE_EQ(circle.points[0].x, 8);  // (1, 2) at 90 is the offset (-2, -1)
    EXPECT_DOUBLE_EQ(circle.points[0].y, 19);
    EXPECT_DOUBLE_EQ(circle.radius, 3);
    EXPECT_EQ(comp.graphics[1].text, "t90");
}

TEST(ParseSymbolInstance, UnitAndBodyStyleFiltering) {
    const char* lib =
        "(lib_symbols (symbol \"M\""
        " (symbol \"M_0_0\" (pin passive line (at 0 0 0) (number \"all\")))"
        " (symbol \"M_0_1\" (pin passive line (at 0 0 0) (number \"s1\")))"
        " (symbol \"M_0_2\" (pin passive line (at 0 0 0) (number \"s2\")))"
        " (symbol \"M_1_0\" (pin passive line (at 0 0 0) (number \"u1\")))"
        " (symbol \"M_2_0\" (pin passive line (at 0 0 0) (number \"u2\")))"
        " (symbol \"M_2_2\" (pin passive line (at 0 0 0) (number \"u2s2\")) (circle (radius 1)))))";
    struct Case {
        const char* extra;
        const char* pins;
        std::size_t graphics;
    } cases[] = {
        {"", "all s1 u1 ", 0},                                  // unit 1, body style 1 by default
        {"(unit 2)", "all s1 u2 ", 0},
        {"(unit 2) (convert 2)", "all s2 u2 u2s2 ", 1},          // KiCad 6 to 8
        {"(unit 2) (body_style 2)", "all s2 u2 u2s2 ", 1},       // KiCad 9 and later
        {"(unit 2) (convert 1) (body_style 2)", "all s2 u2 u2s2 ", 1},
        {"(unit 2.9) (convert 2) (body_style)", "all s2 u2 u2s2 ", 1},  // integer part; no number keeps 2
        {"(unit 3)", "all s1 ", 0},
    };
    for (const Case& c : cases) {
        Fixture f(lib);
        const Component& comp = f.place(std::string("(symbol (lib_id \"M\") (at 0 0 0) ") + c.extra + ")");
        std::string pins;
        for (const Pin& p : comp.pins) pins += p.number + " ";
        EXPECT_EQ(pins, c.pins) << c.extra;
        EXPECT_EQ(comp.graphics.size(), c.graphics) << c.extra;
    }
}

TEST(ParseSymbolInstance, FieldsPropertiesAndFlags) {
    Fixture f(kPinLib);
    const Component& comp = f.place(
        "(symbol (lib_name \"L:Pins\") (lib_id \"\") (at 5 6 0) (mirror y) (dnp yes) (in_bom no)"
        " (uuid 1234-abcd)"
        " (property \"Reference\" \"R{slash}1\" (at 1 2 90) (effects (font (size 2 2)) hide))"
        " (property \"Value\" \"\" (at 1 3 0))"
        " (property \"Footprint\" \"Pkg:0603\" (at 1 4 0))"
        " (property \"Datasheet\" \"https{colon}//x\")"
        " (property \"Description\" \"desc\")"
        " (property \"ki_keywords\" \"kw\")"
        " (property \"Sim.Device\" \"R\" (at 7 8 0))"
        " (property \"Hidden\" \"h\" (at 7 8 0) (hide yes))"
        " (property \"HiddenByEffects\" \"h\" (effects (hide yes)))"
        " (property \"Empty\" \"\")"
        " (pin \"1\" (uuid \"p1\")))");
    EXPECT_EQ(comp.libId, "L:Pins");  // lib_name stands in for an empty lib_id
    EXPECT_EQ(comp.uuid, "1234-abcd");
    EXPECT_TRUE(comp.mirrorY);
    EXPECT_FALSE(comp.mirrorX);
    EXPECT_TRUE(comp.dnp);
    EXPECT_FALSE(comp.inBom);
    EXPECT_EQ(comp.reference, "R/1");
    EXPECT_EQ(comp.value, "");
    EXPECT_EQ(comp.footprint, "Pkg:0603");
    EXPECT_EQ(comp.datasheet, "https://x");
    EXPECT_EQ(comp.description, "desc");
    const std::map<std::string, std::string> props = {
        {"Sim.Device", "R"}, {"Hidden", "h"}, {"HiddenByEffects", "h"}, {"Empty", ""}};
    EXPECT_EQ(comp.properties, props);
    ASSERT_EQ(comp.fields.size(), 4u);  // Reference, Value, Footprint, Sim.Device
    EXPECT_EQ(comp.fields[0].text, "R/1");
    EXPECT_TRUE(comp.fields[0].hidden);
    EXPECT_DOUBLE_EQ(comp.fields[0].textSize, 2);
    EXPECT_DOUBLE_EQ(comp.fields[0].angle, 90);
    EXPECT_DOUBLE_EQ(comp.fields[0].points.at(0).x, 1);  // field positions are not transformed
    EXPECT_DOUBLE_EQ(comp.fields[0].points.at(0).y, 2);
    EXPECT_EQ(comp.fields[1].text, "");
    EXPECT_TRUE(comp.fields[1].hidden);  // an empty field is not drawn
    EXPECT_TRUE(comp.fields[2].hidden);  // a footprint is never shown
    EXPECT_EQ(comp.fields[3].text, "R");
    for (const Graphic& field : comp.fields) EXPECT_EQ(field.kind, GraphicKind::Text);
    EXPECT_EQ(comp.pins.size(), 4u);  // the placed symbol's own pin list is not read
}

TEST(ParseSymbolInstance, LibNameFindsTheDefinitionTheLibIdDoesNotName) {
    Fixture f("(lib_symbols (symbol \"Pins_1\" (symbol \"Pins_1_1\" (pin passive line (at 0 0 0)))))");
    const Component& comp = f.place("(symbol (lib_name \"Pins_1\") (lib_id \"L:Pins\") (at 0 0 0))");
    EXPECT_EQ(comp.libId, "L:Pins");
    EXPECT_EQ(comp.pins.size(), 1u);
    EXPECT_TRUE(f.sch.warnings.empty());

    // The file holds both the edited copy (lib_name) and the unedited part (lib_id): each placed
    // symbol gets its own, and a lib_name the file lacks falls back to the lib_id.
    Fixture both(std::string(kPinLib).insert(std::string(kPinLib).size() - 1,
                                             " (symbol \"Pins_1\" (symbol \"Pins_1_1\" (pin passive line (at 0 0 0))))"));
    EXPECT_EQ(both.place("(symbol (lib_name \"Pins_1\") (lib_id \"L:Pins\") (at 0 0 0))").pins.size(), 1u);
    EXPECT_EQ(both.place("(symbol (lib_id \"L:Pins\") (at 0 0 0))").pins.size(), 4u);
    EXPECT_EQ(both.place("(symbol (lib_name \"Pins_9\") (lib_id \"L:Pins\") (at 0 0 0))").pins.size(), 4u);
    EXPECT_TRUE(both.sch.warnings.empty());
}

TEST(ParseSymbolInstance, PowerSymbolsAndHiddenPowerPins) {
    const char* lib =
        "(lib_symbols (symbol \"X:Reg\" (symbol \"Reg_1_1\" (pin power_in line (at 0 0 0) hide)"
        "  (pin power_out line (at 1 0 0) (hide yes)) (pin power_in line (at 2 0 0))"
        "  (pin input line (at 3 0 0) hide)))"
        " (symbol \"power:Reg\" (symbol \"Reg_1_1\" (pin power_in line (at 0 0 0) hide)))"
        " (symbol \"Flag\" (power global) (symbol \"Flag_1_1\" (pin power_in line (at 0 0 0) hide))))";
    Fixture f(lib);
    const Component& part = f.place("(symbol (lib_id \"X:Reg\") (at 0 0 0))");
    EXPECT_FALSE(part.powerSymbol);
    ASSERT_EQ(part.pins.size(), 4u);
    EXPECT_TRUE(part.pins[0].hiddenPower);
    EXPECT_FALSE(part.pins[1].hiddenPower);  // a hidden power output names no supply
    EXPECT_TRUE(part.pins[1].hidden);
    EXPECT_FALSE(part.pins[2].hiddenPower);  // not hidden
    EXPECT_FALSE(part.pins[3].hiddenPower);  // not a power type
    EXPECT_TRUE(part.pins[3].hidden);
    const Component& byName = f.place("(symbol (lib_id \"power:Reg\") (at 0 0 0))");
    EXPECT_TRUE(byName.powerSymbol);
    EXPECT_FALSE(byName.pins.at(0).hiddenPower);
    const Component& byFlag = f.place("(symbol (lib_id \"Flag\") (at 0 0 0))");
    EXPECT_TRUE(byFlag.powerSymbol);
    EXPECT_FALSE(byFlag.pins.at(0).hiddenPower);
}

TEST(ParseSymbolInstance, MissingLibrarySymbolIsABoxWithAWarning) {
    Fixture f(kPinLib);
    const Component& comp = f.place(
        "(symbol (lib_id \"power:Gone\") (at 10 20 0) (property \"Reference\" \"#PWR3\"))");
    ASSERT_EQ(f.sch.warnings.size(), 1u);
    EXPECT_EQ(f.sch.warnings[0], "Symbol 'power:Gone' for #PWR3 not found in lib_symbols; drawn as a box");
    EXPECT_TRUE(comp.pins.empty());
    EXPECT_FALSE(comp.powerSymbol);
    ASSERT_EQ(comp.graphics.size(), 1u);
    const Graphic& box = comp.graphics[0];
    EXPECT_EQ(box.kind, GraphicKind::Polygon);
    const double corners[4][2] = {{7.46, 17.46}, {12.54, 17.46}, {12.54, 22.54}, {7.46, 22.54}};
    ASSERT_EQ(box.points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(box.points[i].x, corners[i][0]);
        EXPECT_DOUBLE_EQ(box.points[i].y, corners[i][1]);
    }
    f.place("(symbol (at 0 0 0))");
    EXPECT_EQ(f.sch.warnings.back(), "Symbol '' for  not found in lib_symbols; drawn as a box");
    EXPECT_EQ(f.sch.components.size(), 2u);
}

// Instance data of newer files, as one placed symbol of a sheet file used by four sheet symbols.
const char* const kFourUses =
    "(symbol (lib_id \"L:Pins\") (at 0 0 0) (unit 1) (uuid \"c\")"
    " (property \"Reference\" \"C1012_4\")"
    " (instances (project \"p\""
    "  (path \"/aaaa/s1\" (reference \"C1012_1\") (unit 1))"
    "  (path \"/aaaa/s2\" (reference \"C1012_2\") (unit 2))"
    "  (path \"/aaaa/s3\" (reference \"C1012_3\") (unit 3))"
    "  (path \"/aaaa/s4\" (reference \"C1012_4\") (unit 4)))))";

TEST(ParseSymbolInstance, ReferencesFromInstanceData) {
    struct Case {
        const char* instancePath;
        const char* symbol;
        const char* reference;
        int unit;
    } cases[] = {
        // each use of the sheet reads its own path
        {"/aaaa/s1", kFourUses, "C1012_1", 1},
        {"/aaaa/s3", kFourUses, "C1012_3", 3},
        // no path equal to the instance: the last path holding the root uuid
        {"/aaaa/s9", kFourUses, "C1012_4", 4},
        {"", kFourUses, "C1012_4", 4},
        // paths without the root uuid: the first path's reference, unit untouched
        {"/aaaa",
         "(symbol (lib_id \"L:Pins\") (uuid \"c\") (property \"Reference\" \"R?\")"
         " (instances (project \"old\" (path \"/bbbb\" (reference \"R7\") (unit 2)) (path \"/cccc\" (reference \"R8\")))))",
         "R7", 1},
        // an empty reference on the equal path falls back to the other rules
        {"/aaaa/s1",
         "(symbol (lib_id \"L:Pins\") (property \"Reference\" \"R?\")"
         " (instances (project \"p\" (path \"/aaaa/s1\") (path \"/aaaa/s2\" (reference \"R2\")))))",
         "R2", 1},
        // empty instance data leaves the property
        {"/aaaa", "(symbol (lib_id \"L:Pins\") (property \"Reference\" \"R5\") (instances))", "R5", 1},
        // several projects: the matching path may be in any of them
        {"/aaaa/s2",
         "(symbol (lib_id \"L:Pins\") (property \"Reference\" \"R?\")"
         " (instances (project \"a\" (path \"/zzzz/s2\" (reference \"R1\")))"
         "  (project \"b\" (path \"/aaaa/s2\" (reference \"R2\")))))",
         "R2", 1},
    };
    for (const Case& c : cases) {
        Fixture f(kPinLib);
        f.ctx.instancePath = c.instancePath;
        const Component& comp = f.place(c.symbol);
        EXPECT_EQ(comp.reference, c.reference) << c.instancePath << " " << c.symbol;
        EXPECT_EQ(comp.unit, c.unit) << c.instancePath << " " << c.symbol;
        ASSERT_FALSE(comp.fields.empty());
        EXPECT_EQ(comp.fields[0].text, comp.reference);  // the Reference field shows the result
    }
}

TEST(ParseSymbolInstance, UnitsFromTheLegacyTable) {
    // A sheet used twice: the table gives each use its unit; the bare uuid holds the last use's.
    const std::map<std::string, int> twoUses = {{"/s1/u1", 1}, {"/s2/u1", 2}, {"u1", 2}};
    struct Case {
        const char* why;
        const char* instancePath;
        const char* symbol;
        std::map<std::string, int> units;
        int unit;
    } cases[] = {
        {"the second use's entry wins over the symbol's own unit", "/aaaa/s2",
         "(symbol (lib_id \"L:Pins\") (unit 1) (uuid u1))", twoUses, 2},
        {"the first use's entry", "/aaaa/s1", "(symbol (lib_id \"L:Pins\") (unit 2) (uuid u1))", twoUses, 1},
        {"a root symbol: its entry is /uuid", "/aaaa", "(symbol (lib_id \"L:Pins\") (unit 1) (uuid u1))",
         {{"/u1", 3}, {"u1", 3}}, 3},
        {"no entry for this use: the symbol's own unit", "/aaaa/s3",
         "(symbol (lib_id \"L:Pins\") (unit 1) (uuid u1))", twoUses, 1},
        {"no entry for this use and no unit of its own: the bare uuid's", "/aaaa/s3",
         "(symbol (lib_id \"L:Pins\") (uuid u1))", twoUses, 2},
        {"entries without a unit: the symbol's own", "/aaaa/s2", "(symbol (lib_id \"L:Pins\") (unit 1) (uuid u1))",
         {}, 1},
        {"instance data of its own (newer files): its unit stays", "/aaaa/s2",
         "(symbol (lib_id \"L:Pins\") (unit 1) (uuid u1)"
         " (instances (project \"p\" (path \"/aaaa/s2\" (reference \"R2\") (unit 1)))))",
         twoUses, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f(kPinLib);
        f.ctx.instancePath = c.instancePath;
        f.ctx.symbolInstances = legacyTable({{"/s1/u1", "R1"}, {"/s2/u1", "R2"}, {"/u1", "R2"}, {"u1", "R2"}}, c.units);
        EXPECT_EQ(f.place(c.symbol).unit, c.unit);
    }
}

TEST(ParseSymbolInstance, ReferencesFromTheLegacyTable) {
    struct Case {
        const char* instancePath;
        const char* property;
        const char* reference;
    } cases[] = {
        // a root symbol: full key "/u1"
        {"/aaaa", "R?", "R5"},
        {"/aaaa", "", "R5"},
        // a finished reference too: the table's entry for this use wins, as KiCad restores it
        // (files of 2022 write a placeholder such as "R" on every symbol)
        {"/aaaa", "R1", "R5"},
        {"/aaaa", "R", "R5"},
        // a sheet used twice (KiCad 6 writes one Reference property for both uses)
        {"/aaaa/s1", "C12", "C12"},
        {"/aaaa/s2", "C12", "C14"},
        {"/aaaa/s2", "C?", "C14"},
        // a sheet used once, with a table that disagrees with the finished property: the table
        {"/aaaa/s3", "D1", "D9"},
        {"/aaaa/s3", "D?", "D9"},
        // no full key (or no instance path): the bare uuid, for unfinished references only
        {"/aaaa/s4", "Q?", "C14"},
        {"", "Q?", "C14"},
        {"", "Q1", "Q1"},
    };
    for (const Case& c : cases) {
        Fixture f(kPinLib);
        f.ctx.instancePath = c.instancePath;
        const bool root = std::string(c.instancePath) == "/aaaa";
        // as the sheet reader fills it: each full path as written, and its last part
        f.ctx.symbolInstances =
            root ? legacyTable({{"/u1", "R5"}, {"u1", "R5"}})
                 : legacyTable({{"/s1/u1", "C12"}, {"/s2/u1", "C14"}, {"/s3/x/u1", "D9"}, {"u1", "C14"}});
        if (std::string(c.instancePath) == "/aaaa/s3") f.ctx.symbolInstances = legacyTable({{"/s3/u1", "D9"}, {"u1", "D9"}});
        const Component& comp = f.place(std::string("(symbol (lib_id \"L:Pins\") (uuid u1) (property \"Reference\" \"") +
                                        c.property + "\"))");
        EXPECT_EQ(comp.reference, c.reference) << c.instancePath << " " << c.property;
    }
    // the use the table lists last: its bare key agrees with its full key, and only the other
    // full key shows that the sheet is used twice
    Fixture f(kPinLib);
    f.ctx.instancePath = "/aaaa/s2";
    f.ctx.symbolInstances = legacyTable({{"/s1/u1", "C12"}, {"/s2/u1", "C14"}, {"u1", "C14"}});
    EXPECT_EQ(f.place("(symbol (lib_id \"L:Pins\") (uuid u1) (property \"Reference\" \"C12\"))").reference, "C14");
    // a symbol without uuid never reads the table
    f.ctx.symbolInstances = legacyTable({{"/s2/", "X1"}, {"", "X1"}});
    EXPECT_EQ(f.place("(symbol (lib_id \"L:Pins\") (property \"Reference\" \"R?\"))").reference, "R?");
}

// The table's value and footprint replace the symbol's own, and what its fields show, when the
// entry gives them; a symbol with instance data of its own keeps its own.
TEST(ParseSymbolInstance, ValuesAndFootprintsFromTheLegacyTable) {
    struct Case {
        const char* why;
        LegacyInstance entry;
        const char* instances;  // the symbol's own instance data, or nothing
        const char* reference;
        const char* value;
        const char* footprint;
    } cases[] = {
        {"a symbol with placeholders (files of 2022) takes the whole entry", {"R3", 0, "10k", "R:0603"}, "", "R3",
         "10k", "R:0603"},
        {"an entry without value or footprint leaves the symbol's", {"R3", 0, "", ""}, "", "R3", "R", "F:0"},
        {"instance data of its own wins", {"R3", 0, "10k", "R:0603"},
         " (instances (project \"p\" (path \"/aaaa\" (reference \"R8\"))))", "R8", "R", "F:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f(kPinLib);
        f.ctx.symbolInstances = {{"/u1", c.entry}, {"u1", c.entry}};
        const Component& comp =
            f.place(std::string("(symbol (lib_id \"L:Pins\") (uuid u1) (property \"Reference\" \"R\")"
                                " (property \"Value\" \"R\") (property \"Footprint\" \"F:0\")") +
                    c.instances + ")");
        EXPECT_EQ(comp.reference, c.reference);
        EXPECT_EQ(comp.value, c.value);
        EXPECT_EQ(comp.footprint, c.footprint);
        ASSERT_EQ(comp.fields.size(), 3u);
        EXPECT_EQ(comp.fields[0].text, c.reference);
        EXPECT_EQ(comp.fields[1].text, c.value);
        EXPECT_EQ(comp.fields[2].text, c.footprint);
    }
}

// A library symbol's jumper pins become the placed part's `jumpers`, as sets of pin indices.
TEST(ParseSymbolInstance, JumperPinsOfTheLibrarySymbol) {
    using Sets = std::vector<std::vector<int>>;
    struct Case {
        const char* why;
        const char* jumpers;  // the library symbol's jumper lists
        const char* libId;
        Sets sets;
    } cases[] = {
        {"none", "", "L:J", {}},
        {"duplicate numbers that are jumpers: each number of two or more pins", "(duplicate_pin_numbers_are_jumpers yes)",
         "L:J", {{0, 2}}},
        {"duplicate numbers that are not", "(duplicate_pin_numbers_are_jumpers no)", "L:J", {}},
        {"a group joins the first pin of each number; a number no pin has is left out",
         "(jumper_pin_groups (\"1\" \"3\") (\"2\" \"9\"))", "L:J", {{0, 3}}},
        {"a derived symbol has the jumpers of the symbol it extends", "(duplicate_pin_numbers_are_jumpers yes)",
         "L:D", {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f(std::string("(lib_symbols (symbol \"L:J\" ") + c.jumpers +
                  " (symbol \"J_1_1\" (pin passive line (at 0 0 0) (number \"1\"))"
                  " (pin passive line (at 0 2 0) (number \"2\")) (pin passive line (at 5 0 180) (number \"1\"))"
                  " (pin passive line (at 5 2 180) (number \"3\"))))"
                  " (symbol \"L:D\" (extends \"J\")))");
        EXPECT_EQ(f.place(std::string("(symbol (lib_id \"") + c.libId + "\") (at 0 0 0))").jumpers, c.sets);
    }
}

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the library symbols and placed symbols of a one-sheet fixture the way the sheet reader
// does for the root file.
Schematic loadOneSheet(const std::string& name) {
    const SExprTree root = parseSExpr(readFixture(name));
    Schematic sch;
    KicadLoadContext ctx;
    ctx.schematic = &sch;
    ctx.rootUuid = root.childText("uuid", 1, "");
    ctx.instancePath = "/" + ctx.rootUuid;
    if (const SExpr* table = root.findChild("symbol_instances")) {
        for (const SExpr* path : table->findChildren("path")) {
            const std::string key = path->textAt(1, "");
            const std::string ref = path->childText("reference", 1, "");
            ctx.symbolInstances[key].reference = ref;
            ctx.symbolInstances[key.substr(key.rfind('/') + 1)].reference = ref;
        }
    }
    if (const SExpr* libs = root.findChild("lib_symbols")) parseLibSymbols(*libs, sch);
    for (const SExpr* symbol : root.findChildren("symbol")) parseSymbolInstance(ctx, *symbol, 0);
    return sch;
}

TEST(ParseSymbolInstance, OneDesignWrittenByKicad6AndKicad9ReadsTheSame) {
    for (const char* name : {"symbol_forms_kicad6.kicad_sch", "symbol_forms_kicad9.kicad_sch"}) {
        SCOPED_TRACE(name);
        const Schematic sch = loadOneSheet(name);
        EXPECT_TRUE(sch.warnings.empty());
        ASSERT_EQ(sch.libSymbols.size(), 2u);
        const LibSymbol& gateLib = *sch.libSymbols[0];
        EXPECT_TRUE(gateLib.pinNamesHidden);
        EXPECT_DOUBLE_EQ(gateLib.pinNameOffset, 0.254);
        EXPECT_EQ(gateLib.properties.count("ki_keywords"), 1u);
        EXPECT_TRUE(sch.libSymbols[1]->power);
        ASSERT_EQ(sch.components.size(), 2u);

        // at (50.8, 50.8), 90 degrees, mirrored about x: the library point p lands at (-p.y, p.x)
        const Component& gate = sch.components[0];
        EXPECT_EQ(gate.reference, "U1");
        EXPECT_EQ(gate.fields.at(0).text, "U1");
        EXPECT_EQ(gate.uuid, "7e1a0000-0000-4000-8000-000000000010");
        EXPECT_EQ(gate.bodyStyle, 2);
        EXPECT_TRUE(gate.mirrorX);
        EXPECT_FALSE(gate.powerSymbol);
        EXPECT_EQ(gate.footprint, "Demo:SOT-23-5");
        EXPECT_EQ(gate.datasheet, "~");
        EXPECT_TRUE(gate.properties.empty());
        ASSERT_EQ(gate.fields.size(), 3u);
        EXPECT_FALSE(gate.fields[0].hidden);
        EXPECT_TRUE(gate.fields[2].hidden);
        ASSERT_EQ(gate.graphics.size(), 1u);  // the body-style-2 circle, not the style-1 rectangle
        EXPECT_EQ(gate.graphics[0].kind, GraphicKind::Circle);
        ASSERT_EQ(gate.pins.size(), 3u);
        const struct {
            const char* number;
            double x, y, x2, y2, angle;
            bool hidden;
        } pins[] = {{"1", 50.8, 45.72, 50.8, 48.26, 90, false},
                    {"2", 50.8, 55.88, 50.8, 53.34, -90, false},
                    {"3", 45.72, 50.8, 48.26, 50.8, 0, true}};
        for (int i = 0; i < 3; ++i) {
            const Pin& p = gate.pins[static_cast<std::size_t>(i)];
            EXPECT_EQ(p.number, pins[i].number);
            EXPECT_NEAR(p.x, pins[i].x, 1e-9);
            EXPECT_NEAR(p.y, pins[i].y, 1e-9);
            EXPECT_NEAR(p.x2, pins[i].x2, 1e-9);
            EXPECT_NEAR(p.y2, pins[i].y2, 1e-9);
            EXPECT_NEAR(p.angle, pins[i].angle, 1e-9);
            EXPECT_EQ(p.hidden, pins[i].hidden);
            EXPECT_EQ(p.hiddenPower, pins[i].hidden);
        }

        const Component& vdd = sch.components[1];
        EXPECT_EQ(vdd.reference, "#PWR01");
        EXPECT_TRUE(vdd.powerSymbol);
        EXPECT_TRUE(vdd.fields.at(0).hidden);
        ASSERT_EQ(vdd.pins.size(), 1u);
        EXPECT_TRUE(vdd.pins[0].hidden);
        EXPECT_FALSE(vdd.pins[0].hiddenPower);
        EXPECT_EQ(vdd.graphics.size(), 1u);
    }
}

}  // namespace
}  // namespace vq
