#include "bom.h"
#include "classify.h"
#include "eagle_internal.h"
#include "eagle_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kData = VQ_TEST_DATA_DIR;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::shared_ptr<vq::Schematic> loadFixture(const std::string& name) {
    std::string err;
    auto s = vq::loadEagleFromText(readText(kData + "/" + name), kData + "/" + name, &err);
    EXPECT_TRUE(s) << err;
    return s;
}

// The whole text of an Eagle document around the inside of its "schematic" element.
std::string eagleDoc(const std::string& schematicBody, const std::string& rootAttrs = " version=\"9.6.2\"") {
    return "<?xml version=\"1.0\"?>\n<eagle" + rootAttrs + "><drawing><schematic>" + schematicBody +
           "</schematic></drawing></eagle>";
}

std::string loadError(const std::string& text) {
    std::string err = "untouched";
    EXPECT_FALSE(vq::loadEagleFromText(text, "x.sch", &err));
    EXPECT_FALSE(vq::loadEagleFromText(text, "x.sch", nullptr));  // a null err is allowed
    return err;
}

const vq::Component& comp(const vq::Schematic& s, const std::string& ref, const std::string& gate) {
    for (const vq::Component& c : s.components)
        if (c.reference == ref && c.properties.at("Gate") == gate) return c;
    ADD_FAILURE() << "no component " << ref << " gate " << gate;
    static const vq::Component none;
    return none;
}

const vq::Pin& pin(const vq::Component& c, const std::string& name) {
    for (const vq::Pin& p : c.pins)
        if (p.name == name) return p;
    ADD_FAILURE() << "no pin " << name << " on " << c.reference;
    static const vq::Pin none;
    return none;
}

const vq::Graphic* field(const vq::Component& c, const std::string& text) {
    for (const vq::Graphic& g : c.fields)
        if (g.text == text) return &g;
    return nullptr;
}

std::vector<std::string> netNames(const vq::Schematic& s) {
    std::vector<std::string> names;
    for (const vq::Net& n : s.nets) names.push_back(n.name + (n.bus ? " (bus)" : ""));
    return names;
}

// The model's cross-references: every item lists a valid net, and that net lists the item.
void expectConsistentNets(const vq::Schematic& s) {
    const auto listed = [](const std::vector<int>& list, size_t i) {
        return std::find(list.begin(), list.end(), static_cast<int>(i)) != list.end();
    };
    for (size_t i = 0; i < s.wires.size(); ++i) {
        ASSERT_LT(static_cast<size_t>(s.wires[i].net), s.nets.size());
        EXPECT_TRUE(listed(s.nets[s.wires[i].net].wires, i)) << "wire " << i;
    }
    for (size_t i = 0; i < s.labels.size(); ++i)
        EXPECT_TRUE(listed(s.nets.at(s.labels[i].net).labels, i)) << "label " << i;
    for (size_t i = 0; i < s.junctions.size(); ++i)
        EXPECT_TRUE(listed(s.nets.at(s.junctions[i].net).junctions, i)) << "junction " << i;
    for (size_t c = 0; c < s.components.size(); ++c)
        for (size_t p = 0; p < s.components[c].pins.size(); ++p) {
            const int n = s.components[c].pins[p].net;
            ASSERT_LT(static_cast<size_t>(n), s.nets.size()) << "every pin has a net after loading";
            const std::vector<vq::PinRef>& pins = s.nets[n].pins;
            EXPECT_NE(std::find(pins.begin(), pins.end(), vq::PinRef{int(c), int(p)}), pins.end())
                << s.components[c].reference << " pin " << p;
        }
}

TEST(EagleReaderErrors, FatalProblemsGiveOneMessage) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"<?xml version=\"1.0\"?><kicad><drawing/></kicad>", "Not an Eagle file (root element is <kicad>)"},
        {"<eagle><drawing><board/></drawing></eagle>",
         "This Eagle file has no <schematic> (is it a board or library?)"},
        {"<eagle><library/></eagle>", "This Eagle file has no <schematic> (is it a board or library?)"},
        {"<eagle version=\"9\"><drawing><schematic><sheets>", "XML parse error: unterminated element <sheets>"},
        {"", "XML parse error: empty XML document"},
        {eagleDoc("<parts/>"), "Eagle schematic has no sheets"},
        {eagleDoc("<sheets><!-- none --></sheets>"), "Eagle schematic has no sheets"},
        {eagleDoc("<sheets><plain/></sheets>"), "Eagle schematic has no sheets"},
    };
    for (const Case& c : cases) EXPECT_EQ(loadError(c.text), c.message) << c.text;
}

TEST(EagleReaderErrors, TitleAndRevisionComeFromThePathAndTheRoot) {
    struct Case {
        std::string path, rootAttrs, title, rev;
    } cases[] = {
        {"C:\\designs\\amp.sch", " version=\"6.4\"", "amp.sch", "Eagle 6.4"},
        {"dir/sub\\mixed/amp.sch", "", "amp.sch", "Eagle "},  // no version: a trailing blank
        {"amp.sch", "", "amp.sch", "Eagle "},
    };
    for (const Case& c : cases) {
        auto s = vq::loadEagleFromText(eagleDoc("<sheets><sheet/><sheet/></sheets>", c.rootAttrs), c.path, nullptr);
        ASSERT_TRUE(s) << c.path;
        EXPECT_EQ(s->title, c.title);
        EXPECT_EQ(s->rev, c.rev);
        EXPECT_EQ(s->path, c.path);
        EXPECT_EQ(s->format, "eagle");
        ASSERT_EQ(s->sheets.size(), 2u);
        for (const vq::Sheet& sh : s->sheets) {
            EXPECT_EQ(sh.file, c.title);
            EXPECT_EQ(sh.parent, -1);
        }
        EXPECT_EQ(s->sheets[1].name, "Sheet 2");
        EXPECT_TRUE(s->sheets[0].bounds.empty()) << "an empty sheet keeps the empty box";
        EXPECT_TRUE(s->libSymbols.empty());
    }
}

// Loads the gate fixture up to its last sheet, without the final pass: the file's y-up frame.
struct BeforeFlip {
    std::string text = readText(kData + "/eagle_gates.sch");
    vq::XmlDocument root = vq::parseXml(text);
    vq::Schematic sch;
    vq::EagleLoadContext ctx{sch};
    BeforeFlip() {
        const vq::XmlNode& schematic = *root.child("drawing")->child("schematic");
        vq::readEagleLibraries(schematic, ctx);
        vq::readEagleParts(schematic, ctx);
        vq::readEagleSheet(*schematic.child("sheets")->child("sheet"), ctx);
    }
};

TEST(EaglePlacedGates, PinsFollowRotationAndMirrorBeforeAndAfterTheFlip) {
    struct Case {
        const char* ref;
        const char* pinName;
        double x, y, x2, y2;  // before the flip (file frame, y up)
        double angle;         // after the flip
    } cases[] = {
        {"R1", "P$1", 10, 14.92, 10, 17.46, -90},  // R90 at (10, 20), pin at (-5.08, 0), short
        {"R1", "P$2", 10, 25.08, 10, 22.54, 90},
        {"R2", "P$1", 15.08, 20, 12.54, 20, 180},   // MR0 at (10, 20)
        {"R2", "P$2", 4.92, 20, 7.46, 20, 0},
    };
    BeforeFlip before;
    auto after = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(after);
    for (const Case& c : cases) {
        const vq::Pin& b = pin(comp(before.sch, c.ref, "G$1"), c.pinName);
        EXPECT_NEAR(b.x, c.x, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(b.y, c.y, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(b.x2, c.x2, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(b.y2, c.y2, 1e-9) << c.ref << c.pinName;
        EXPECT_EQ(b.angle, 0) << "set only by the final pass";
        const vq::Pin& a = pin(comp(*after, c.ref, "G$1"), c.pinName);
        EXPECT_NEAR(a.x, c.x, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(a.y, -c.y, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(a.x2, c.x2, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(a.y2, -c.y2, 1e-9) << c.ref << c.pinName;
        EXPECT_NEAR(a.angle, c.angle, 1e-9) << c.ref << c.pinName;
        EXPECT_EQ(a.length, 2.54);
    }
    const vq::Component& r1 = comp(*after, "R1", "G$1");
    const vq::Component& r2 = comp(*after, "R2", "G$1");
    EXPECT_EQ(r1.angle, 90);
    EXPECT_FALSE(r1.mirrorY);
    EXPECT_TRUE(r2.mirrorY);
    EXPECT_FALSE(r2.mirrorX);
    EXPECT_EQ(r2.y, -20);
    // Pad map and visibility: pins are numbered by their pads; the suffix says what is hidden.
    EXPECT_EQ(pin(r1, "P$1").number, "1");
    EXPECT_EQ(pin(r1, "P$1").shape, "line|quiet");
    EXPECT_EQ(pin(r1, "P$2").shape, "line|noname");
}

TEST(EaglePlacedGates, MirroredPartsRotateFirstThenMirrorSoTheirPinsMeetTheirWires) {
    // Each pin has a net whose wire starts where Eagle puts the pin (file frame, y up).
    struct Case {
        const char* ref;
        const char* rot;
        double x, y;        // the instance
        double ax, ay;      // pin A, from (-5.08, 2.54)
        double bx, by;      // pin B, from (5.08, 0)
    } cases[] = {
        {"U1", "R90", 10, 20, 7.46, 14.92, 10, 25.08},     // unchanged by the order
        {"U2", "MR90", 40, 20, 42.54, 14.92, 40, 25.08},   // mirroring first gave (37.46, 25.08)
        {"U3", "MR270", 70, 20, 67.46, 25.08, 70, 14.92},
        {"U4", "MR180", 100, 20, 94.92, 17.46, 105.08, 20},  // the same either way
    };
    std::string parts, instances, nets;
    const auto num = [](double v) {
        std::ostringstream os;
        os << v;
        return os.str();
    };
    for (const Case& c : cases) {
        const std::string ref = c.ref;
        parts += "<part name=\"" + ref + "\" library=\"L\" deviceset=\"D\" device=\"\"/>";
        instances += "<instance part=\"" + ref + "\" gate=\"G\" x=\"" + num(c.x) + "\" y=\"" + num(c.y) +
                     "\" rot=\"" + c.rot + "\"/>";
        for (const char* pinName : {"A", "B"}) {
            const bool a = pinName[0] == 'A';
            const std::string x = num(a ? c.ax : c.bx), y = num(a ? c.ay : c.by);
            nets += "<net name=\"" + ref + pinName + "\"><segment><wire x1=\"" + x + "\" y1=\"" + y +
                    "\" x2=\"0\" y2=\"0\"/><pinref part=\"" + ref + "\" gate=\"G\" pin=\"" + pinName +
                    "\"/></segment></net>";
        }
    }
    auto s = vq::loadEagleFromText(
        eagleDoc("<libraries><library name=\"L\"><symbols><symbol name=\"S\">"
                 "<wire x1=\"-5.08\" y1=\"2.54\" x2=\"5.08\" y2=\"0\"/>"
                 "<pin name=\"A\" x=\"-5.08\" y=\"2.54\" length=\"short\"/>"
                 "<pin name=\"B\" x=\"5.08\" y=\"0\" length=\"short\" rot=\"R180\"/>"
                 "</symbol></symbols><devicesets><deviceset name=\"D\"><gates><gate name=\"G\" symbol=\"S\"/>"
                 "</gates></deviceset></devicesets></library></libraries><parts>" + parts +
                 "</parts><sheets><sheet><instances>" + instances + "</instances><nets>" + nets +
                 "</nets></sheet></sheets>"),
        "mirror.sch", nullptr);
    ASSERT_TRUE(s);
    for (const Case& c : cases) {
        const vq::Component& part = comp(*s, c.ref, "G");
        for (const char* pinName : {"A", "B"}) {
            const vq::Pin& p = pin(part, pinName);
            const vq::Net& net = s->nets.at(p.net);
            ASSERT_EQ(net.name, std::string(c.ref) + pinName);
            const vq::Wire& w = s->wires.at(net.wires.at(0));
            EXPECT_NEAR(p.x, w.x1, 1e-9) << c.rot << " pin " << pinName;
            EXPECT_NEAR(p.y, w.y1, 1e-9) << c.rot << " pin " << pinName;
        }
        // The body moves with the pins: the symbol's line runs from pin A to pin B.
        const std::vector<vq::Point>& line = part.graphics[0].points;
        EXPECT_NEAR(line.at(0).x, pin(part, "A").x, 1e-9) << c.rot;
        EXPECT_NEAR(line.at(1).y, pin(part, "B").y, 1e-9) << c.rot;
    }
}

TEST(EaglePlacedGates, GatesTakeTheirUnitFromTheSortedGateNames) {
    auto s = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(s);
    struct Case {
        const char* gate;
        int unit;
        std::vector<std::pair<std::string, std::string>> pins;  // name → number
    } cases[] = {
        {"B", 2, {{"IN+", "5"}, {"IN-", "IN-"}, {"OUT", "OUT"}}},  // no pad listed: the pin name
        {"P", 3, {{"V+", "8"}, {"V-", "4"}}},
        {"A", 1, {{"IN+", "3"}, {"IN-", "2"}, {"OUT", "1"}}},
    };
    for (const Case& c : cases) {
        const vq::Component& ic = comp(*s, "IC1", c.gate);
        EXPECT_EQ(ic.unit, c.unit) << c.gate;
        EXPECT_EQ(ic.value, "LM358");
        EXPECT_EQ(ic.footprint, "SO8");
        EXPECT_EQ(ic.libId, "linear:DUAL");
        ASSERT_EQ(ic.pins.size(), c.pins.size()) << c.gate;
        for (size_t i = 0; i < c.pins.size(); ++i) {
            EXPECT_EQ(ic.pins[i].name, c.pins[i].first);
            EXPECT_EQ(ic.pins[i].number, c.pins[i].second) << c.gate << " " << c.pins[i].first;
        }
    }
    // The gate's name joins the drawn name only; the power gate has no NAME text.
    ASSERT_NE(field(comp(*s, "IC1", "B"), "IC1B"), nullptr);
    EXPECT_EQ(comp(*s, "IC1", "B").reference, "IC1");
    EXPECT_TRUE(comp(*s, "IC1", "P").fields.empty());
    EXPECT_EQ(pin(comp(*s, "IC1", "A"), "IN+").shape, "line|nonum");
    EXPECT_EQ(pin(comp(*s, "IC1", "A"), "IN-").shape, "inverted");
    // Components keep instance order; all three gates share the reference.
    EXPECT_EQ(s->components[2].properties.at("Gate"), "B");
    EXPECT_EQ(s->componentIndex("IC1"), 2);
}

TEST(EaglePlacedGates, FieldTextsTakeInstanceAttributesOrMoveWithTheSymbol) {
    auto s = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(s);
    const vq::Component& r1 = comp(*s, "R1", "G$1");
    EXPECT_EQ(r1.properties, (std::map<std::string, std::string>{
                                 {"Device", "0805"}, {"Gate", "G$1"}, {"MPN", "RC0805-10K"}}));
    ASSERT_EQ(r1.fields.size(), 3u);  // NAME, VALUE and the part's own attribute MPN
    const vq::Graphic* name = field(r1, "R1");
    ASSERT_NE(name, nullptr);
    // (-2.54, 2) under R90 about (10, 20) is (8, 17.46); the flip makes it (8, -17.46).
    EXPECT_NEAR(name->points.at(0).x, 8, 1e-9);
    EXPECT_NEAR(name->points.at(0).y, -17.46, 1e-9);
    EXPECT_EQ(name->angle, 90);
    EXPECT_EQ(name->textSize, 1.27);
    EXPECT_NE(field(r1, "10k"), nullptr);
    EXPECT_NE(field(r1, "RC0805-10K"), nullptr);

    // R2 has no value (its device set takes the designer's) and no MPN. Its instance places
    // VALUE itself, so the field exists
    // (empty, hidden) where the attribute element says; MPN resolves empty and is dropped.
    const vq::Component& r2 = comp(*s, "R2", "G$1");
    ASSERT_EQ(r2.fields.size(), 2u);
    EXPECT_EQ(r2.fields[0].text, "R2");
    EXPECT_EQ(r2.fields[0].angle, 0) << "mirrored: 0 - 0";
    const vq::Graphic& value = r2.fields[1];
    EXPECT_EQ(value.text, "");
    EXPECT_TRUE(value.hidden);
    EXPECT_EQ(value.points.at(0).x, 30);
    EXPECT_EQ(value.points.at(0).y, -40);
    EXPECT_EQ(value.textSize, 1.5);
    EXPECT_EQ(value.angle, 90);
    EXPECT_EQ(value.hjust, 0);
    EXPECT_EQ(value.vjust, 0);

    // The plain text "note" (R90 in the symbol) turns upright under R90: 180 gives 0.
    ASSERT_EQ(r1.graphics.size(), 3u);
    EXPECT_EQ(r1.graphics[2].text, "note");
    EXPECT_EQ(r1.graphics[2].angle, 0);
    EXPECT_EQ(comp(*s, "R2", "G$1").graphics[2].angle, 90);
}

TEST(EaglePlacedGates, TextsOfAGateTurnByEaglesRuleAtAnyAngle) {
    // Fields and plain texts alike take the gate's turn and mirror with their own, keep any
    // angle, and only a turn past a quarter up to three quarters goes back half a turn (the
    // justification turned with it); a mirror mirrors the justification (bottom-left texts).
    struct Case {
        const char* rot;
        double name;   // >NAME at R45
        int nameH;     // its horizontal justification
        double value;  // >VALUE at R0.5
        double plain;  // "note" at R45
    } cases[] = {
        {"R45", 90, -1, 45.5, 90},          // the sums
        {"MR45", 90, -1, 314.5, 90},        // mirrored 90 reads upwards (270 turned back)
        {"MR90", 45, -1, 89.5, 45},         // -135 is 225: back half a turn
        {"MR315", 0, 1, 44.5, 0},           // mirrored 0: right-justified
        {"MR134.5", 0.5, -1, 45, 0.5},      // -179.5 is 180.5: back half a turn
    };
    std::string parts, instances;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string ref = "P" + std::to_string(i);
        parts += "<part name=\"" + ref + "\" library=\"L\" deviceset=\"D\" device=\"\" value=\"V\"/>";
        instances += "<instance part=\"" + ref + "\" gate=\"G\" x=\"0\" y=\"0\" rot=\"" + cases[i].rot + "\"/>";
    }
    auto s = vq::loadEagleFromText(
        eagleDoc("<libraries><library name=\"L\"><symbols><symbol name=\"S\">"
                 "<text x=\"0\" y=\"0\" rot=\"R45\">&gt;NAME</text>"
                 "<text x=\"0\" y=\"0\" rot=\"R0.5\">&gt;VALUE</text>"
                 "<text x=\"0\" y=\"0\" rot=\"R45\">note</text>"
                 "</symbol></symbols><devicesets><deviceset name=\"D\"><gates><gate name=\"G\" symbol=\"S\"/>"
                 "</gates></deviceset></devicesets></library></libraries><parts>" + parts +
                 "</parts><sheets><sheet><instances>" + instances + "</instances></sheet></sheets>"),
        "angles.sch", nullptr);
    ASSERT_TRUE(s);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const vq::Component& c = comp(*s, "P" + std::to_string(i), "G");
        ASSERT_EQ(c.fields.size(), 2u) << cases[i].rot;
        EXPECT_EQ(c.fields[0].text, "P" + std::to_string(i));
        EXPECT_NEAR(c.fields[0].angle, cases[i].name, 1e-9) << cases[i].rot << " >NAME";
        EXPECT_EQ(c.fields[0].hjust, cases[i].nameH) << cases[i].rot << " >NAME";
        EXPECT_NEAR(c.fields[1].angle, cases[i].value, 1e-9) << cases[i].rot << " >VALUE";
        ASSERT_EQ(c.graphics.size(), 1u);
        EXPECT_NEAR(c.graphics[0].angle, cases[i].plain, 1e-9) << cases[i].rot << " plain text";
    }
}

TEST(EaglePlacedGates, SupplySymbolsAndMissingPartsAndSymbols) {
    auto s = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(s);
    const vq::Component& gnd = comp(*s, "GND1", "1");
    EXPECT_TRUE(gnd.powerSymbol);
    EXPECT_EQ(gnd.value, "GND") << "its device's name, as Eagle values it";
    ASSERT_EQ(gnd.fields.size(), 1u);
    EXPECT_EQ(gnd.fields[0].text, "GND") << "and so its VALUE text shows it";
    EXPECT_EQ(pin(gnd, "GND").type, "power_out");

    EXPECT_EQ(s->warnings, (std::vector<std::string>{
                               "Symbol for X1 (nolib:THING) not found; drawn as a box",
                               "Instance of unknown part GHOST"}));
    ASSERT_EQ(s->components.size(), 7u) << "GHOST makes no component";
    const vq::Component& x1 = s->components.back();
    EXPECT_EQ(x1.reference, "X1");
    EXPECT_TRUE(x1.pins.empty());
    EXPECT_TRUE(x1.fields.empty());
    ASSERT_EQ(x1.graphics.size(), 1u);
    EXPECT_EQ(x1.graphics[0].kind, vq::GraphicKind::Polygon);
    EXPECT_FALSE(x1.graphics[0].fillOutline);
    // Built counter-clockwise from the lower left in the file; flipped and reversed.
    const std::vector<vq::Point> box = {{77.46, -12.54}, {82.54, -12.54}, {82.54, -7.46}, {77.46, -7.46}};
    ASSERT_EQ(x1.graphics[0].points.size(), box.size());
    for (size_t i = 0; i < box.size(); ++i) {
        EXPECT_NEAR(x1.graphics[0].points[i].x, box[i].x, 1e-9) << i;
        EXPECT_NEAR(x1.graphics[0].points[i].y, box[i].y, 1e-9) << i;
    }
    // The symbol's rectangle from (-2.54, -1) to (2.54, 1) under R90 at (10, 20), reversed.
    const vq::Graphic& rect = comp(*s, "R1", "G$1").graphics[1];
    const std::vector<vq::Point> rectWant = {{9, -17.46}, {9, -22.54}, {11, -22.54}, {11, -17.46}};
    for (size_t i = 0; i < rectWant.size(); ++i) {
        EXPECT_NEAR(rect.points.at(i).x, rectWant[i].x, 1e-9) << i;
        EXPECT_NEAR(rect.points.at(i).y, rectWant[i].y, 1e-9) << i;
    }
    EXPECT_FALSE(x1.bounds.empty());
    EXPECT_FALSE(s->sheets[0].bounds.empty());
    EXPECT_EQ(s->sheets[0].name, "Sheet 1");
}

TEST(EaglePlacedGates, FreeTextsAndDrawingsOfASheet) {
    auto s = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->texts.size(), 1u);
    const vq::Text& t = s->texts[0];
    EXPECT_EQ(t.text, "Free text");
    EXPECT_EQ(t.y, -2);
    EXPECT_EQ(t.angle, 90);
    EXPECT_EQ(t.textSize, 2.54);
    EXPECT_EQ(t.hjust, 1);
    EXPECT_EQ(t.vjust, -1);

    ASSERT_EQ(s->drawings.size(), 4u) << "the polygon of the plain section is skipped";
    EXPECT_EQ(s->drawings[0].kind, vq::GraphicKind::Polyline);
    ASSERT_EQ(s->drawings[0].points.size(), 16u);
    EXPECT_EQ(s->drawings[0].points.front().x, 0) << "polylines keep their point order";
    for (const vq::Point& p : s->drawings[0].points) EXPECT_GE(p.y, -1e-9) << "the arc is now below the chord";
    const vq::Graphic& frame = s->drawings[1];
    EXPECT_EQ(frame.kind, vq::GraphicKind::Polygon);
    EXPECT_FALSE(frame.fillOutline);
    EXPECT_EQ(frame.points.front().x, 0);
    EXPECT_EQ(frame.points.front().y, -50) << "reversed: the last corner comes first";
    const vq::Graphic& rect = s->drawings[2];
    EXPECT_TRUE(rect.fillOutline);
    EXPECT_EQ(rect.points.front().x, 1) << "a sheet rectangle's rot is not read";
    EXPECT_EQ(rect.points.front().y, -2);
    EXPECT_EQ(s->drawings[3].kind, vq::GraphicKind::Circle);
    EXPECT_EQ(s->drawings[3].radius, 1);
    EXPECT_EQ(s->drawings[3].strokeWidth, 0);
    for (const vq::Graphic& g : s->drawings) EXPECT_EQ(g.unit, 0) << "the sheet index";
}

TEST(EagleNets, NetsSpanSheetsAndBussesAreNetsOfTheirOwn) {
    auto s = loadFixture("eagle_nets.sch");
    ASSERT_TRUE(s);
    expectConsistentNets(*s);
    EXPECT_EQ(netNames(*s), (std::vector<std::string>{"N$1", "SIG", "VCC", "", "SIG (bus)", "MID", "n$1", "GND",
                                                      "Net-(U1-PadY)", "Net-(U1-PadNC1)", "Net-(R2-Pad2)",
                                                      "Net-(R3-Pad2)"}));
    const std::vector<std::string> sources = {"auto", "eagle", "eagle", "eagle", "eagle", "eagle",
                                              "eagle", "eagle", "auto", "auto", "auto", "auto"};
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(s->nets[i].nameSource, sources[i]) << s->nets[i].name;

    const vq::Net& sig = s->nets[1];
    EXPECT_EQ(sig.sheets, (std::vector<int>{0, 2}));
    ASSERT_EQ(sig.wires.size(), 2u);
    EXPECT_EQ(s->wires[sig.wires[0]].sheet, 0);
    EXPECT_EQ(s->wires[sig.wires[1]].sheet, 2);
    // R1 pin 2 is named twice in SIG but listed once; R3 joins SIG on the last sheet.
    const int r1 = s->componentIndex("R1"), r3 = s->componentIndex("R3");
    EXPECT_EQ(sig.pins, (std::vector<vq::PinRef>{{r1, 1}, {r3, 0}}));
    ASSERT_EQ(sig.labels.size(), 1u);
    EXPECT_EQ(s->labels[sig.labels[0]].kind, vq::LabelKind::Global);
    EXPECT_EQ(s->labels[sig.labels[0]].text, "SIG");

    const vq::Net& bus = s->nets[4];
    EXPECT_TRUE(bus.bus);
    EXPECT_FALSE(sig.bus);
    ASSERT_EQ(bus.wires.size(), 1u);
    EXPECT_TRUE(s->wires[bus.wires[0]].bus);
    EXPECT_EQ(s->wires[bus.wires[0]].width, 0.762);
    EXPECT_EQ(s->labels[bus.labels.at(0)].kind, vq::LabelKind::Local) << "xref must be exactly yes";
    EXPECT_EQ(s->labels[s->nets[6].labels.at(0)].kind, vq::LabelKind::Local);

    // Nets without a name share one net; a net without segments still records its sheet.
    EXPECT_EQ(s->nets[3].sheets, (std::vector<int>{0, 2}));
    EXPECT_EQ(s->nets[7].sheets, (std::vector<int>{2}));

    // The first net's items, flipped into the model's frame.
    const vq::Net& n1 = s->nets[0];
    EXPECT_EQ(s->wires[n1.wires.at(0)].width, 0.1524);
    EXPECT_EQ(s->junctions[n1.junctions.at(0)].x, 8);
    EXPECT_EQ(s->labels[n1.labels.at(0)].y, -1);
    EXPECT_EQ(s->labels[n1.labels.at(0)].angle, 90);
    EXPECT_EQ(s->labels[n1.labels.at(0)].textSize, 1.27);
    EXPECT_EQ(s->labels[sig.labels[0]].textSize, 1.778);
    EXPECT_EQ(s->wires[sig.wires[0]].y1, -10);

    const std::vector<std::string> names = {"Power supply", "Sheet 2", "0123456789012345678901234567890123456789"};
    ASSERT_EQ(s->sheets.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(s->sheets[i].name, names[i]);
    EXPECT_EQ(s->rev, "Eagle 7.7.0");
}

TEST(EagleNets, PinReferencesPowerFlagsAndUnmentionedPins) {
    auto s = loadFixture("eagle_nets.sch");
    ASSERT_TRUE(s);
    const int r1 = s->componentIndex("R1"), r2 = s->componentIndex("R2"), u1 = s->componentIndex("U1");
    const vq::Net& n1 = s->nets[0];
    const vq::Net& mid = s->nets[5];
    // R1 pin 1 is named by N$1 and later by MID: both list it, its net is the later one.
    EXPECT_EQ(n1.pins, (std::vector<vq::PinRef>{{r1, 0}, {u1, 0}}));
    EXPECT_EQ(s->components[r1].pins[0].net, 5);
    // MID ignores a gate that does not exist, a pin the gate lacks, and R3, placed only on a
    // later sheet.
    EXPECT_EQ(mid.pins, (std::vector<vq::PinRef>{{r2, 0}, {r1, 0}, {u1, 3}}));

    // Power: VCC through its supply pin, GND by name; the others are signals.
    const std::vector<bool> power = {false, false, true, false, false, false, false, true,
                                     false, false, false, false};
    for (size_t i = 0; i < power.size(); ++i) EXPECT_EQ(s->nets[i].power, power[i]) << s->nets[i].name;
    EXPECT_EQ(s->components[s->componentIndex("P1")].value, "VCC");

    // No-connect pins turn "unspecified"; one that no net names gets a net of its own.
    const vq::Pin& nc1 = s->components[u1].pins[2];
    const vq::Pin& nc2 = s->components[u1].pins[3];
    EXPECT_TRUE(nc1.noConnect);
    EXPECT_EQ(nc1.type, "unspecified");
    EXPECT_EQ(s->nets[nc1.net].name, "Net-(U1-PadNC1)");
    EXPECT_TRUE(nc2.noConnect);
    EXPECT_EQ(nc2.net, 5);
    const vq::Net& r2pad2 = s->nets[10];
    EXPECT_EQ(r2pad2.pins, (std::vector<vq::PinRef>{{r2, 1}}));
    EXPECT_EQ(r2pad2.sheets, (std::vector<int>{1}));
    EXPECT_TRUE(r2pad2.wires.empty());
}

// Supply pins ("sup") on a regulator, on a connector without a value, on the power gate of a
// packaged logic part, and on a supply symbol, whose device has no package.
const char* const kSupplyPinParts =
    "<libraries><library name=\"L\"><symbols>"
    "<symbol name=\"REG\"><pin name=\"IN\" x=\"-5.08\" y=\"0\" direction=\"pwr\"/>"
    "<pin name=\"OUT\" x=\"5.08\" y=\"0\" direction=\"sup\" rot=\"R180\"/>"
    "<pin name=\"GND\" x=\"0\" y=\"-5.08\" direction=\"pas\" rot=\"R90\"/></symbol>"
    "<symbol name=\"GND\"><pin name=\"GND\" x=\"0\" y=\"0\" direction=\"sup\" visible=\"off\"/></symbol>"
    "<symbol name=\"BUF\"><pin name=\"A\" x=\"-5.08\" y=\"0\" direction=\"in\"/>"
    "<pin name=\"Y\" x=\"5.08\" y=\"0\" direction=\"out\" rot=\"R180\"/></symbol>"
    "<symbol name=\"PWR\"><pin name=\"VCC\" x=\"0\" y=\"5.08\" direction=\"sup\" rot=\"R270\"/>"
    "<pin name=\"GND\" x=\"0\" y=\"-5.08\" direction=\"sup\" rot=\"R90\"/></symbol>"
    "</symbols><devicesets>"
    "<deviceset name=\"REG\"><gates><gate name=\"G$1\" symbol=\"REG\"/></gates>"
    "<devices><device name=\"-SOT\" package=\"SOT223\"/></devices></deviceset>"
    "<deviceset name=\"GND\"><gates><gate name=\"1\" symbol=\"GND\"/></gates>"
    "<devices><device name=\"\"/></devices></deviceset>"
    "<deviceset name=\"HEX\"><gates><gate name=\"A\" symbol=\"BUF\"/><gate name=\"P\" symbol=\"PWR\"/></gates>"
    "<devices><device name=\"N\" package=\"DIL14\"/></devices></deviceset>"
    "</devicesets></library></libraries>"
    "<parts><part name=\"U1\" library=\"L\" deviceset=\"REG\" device=\"-SOT\" value=\"LM1117\"/>"
    "<part name=\"J1\" library=\"L\" deviceset=\"REG\" device=\"-SOT\"/>"
    "<part name=\"GND1\" library=\"L\" deviceset=\"GND\" device=\"\"/>"
    "<part name=\"IC1\" library=\"L\" deviceset=\"HEX\" device=\"N\" value=\"74HC04\"/></parts>"
    "<sheets><sheet><instances>"
    "<instance part=\"U1\" gate=\"G$1\" x=\"0\" y=\"0\"/>"
    "<instance part=\"J1\" gate=\"G$1\" x=\"20\" y=\"0\"/>"
    "<instance part=\"GND1\" gate=\"1\" x=\"40\" y=\"0\"/>"
    "<instance part=\"IC1\" gate=\"A\" x=\"60\" y=\"0\"/>"
    "<instance part=\"IC1\" gate=\"P\" x=\"80\" y=\"0\"/>"
    "</instances></sheet></sheets>";

TEST(EagleParts, APartWithAPackageIsNeverAPowerSymbol) {
    auto s = vq::loadEagleFromText(eagleDoc(kSupplyPinParts), "supply.sch", nullptr);
    ASSERT_TRUE(s);
    struct Case {
        const char* ref;
        const char* gate;
        bool powerSymbol;
        const char* value;
        const char* kind;
    } cases[] = {
        {"U1", "G$1", false, "LM1117", "voltage regulator"},  // its own value, not the pin's name
        {"J1", "G$1", false, "REG-SOT", "connector"},         // no value: the device's name
        {"GND1", "1", true, "GND", "power symbol"},          // no package: a supply symbol
        {"IC1", "P", false, "74HC04", "integrated circuit"},  // the power gate of a part
    };
    for (const Case& c : cases) {
        const vq::Component& part = comp(*s, c.ref, c.gate);
        EXPECT_EQ(part.powerSymbol, c.powerSymbol) << c.ref;
        EXPECT_EQ(part.value, c.value) << c.ref;
        EXPECT_EQ(vq::classifyComponent(part), c.kind) << c.ref;
    }
    // The supply pins stay power outputs, so their nets are power nets.
    const vq::Pin& out = pin(comp(*s, "U1", "G$1"), "OUT");
    EXPECT_EQ(out.type, "power_out");
    // Every packaged part is fitted once, both gates of IC1 as one part; the supply symbol is not.
    std::vector<std::string> bom;
    for (const vq::BomRow& row : vq::bomRows(*s))
        for (const std::string& ref : row.refs) bom.push_back(ref);
    EXPECT_EQ(bom, (std::vector<std::string>{"IC1", "J1", "U1"}));
}

TEST(EagleParts, TheFootprintIsTheDevicesPackage) {
    auto s = vq::loadEagleFromText(eagleDoc(kSupplyPinParts), "supply.sch", nullptr);
    auto gates = loadFixture("eagle_gates.sch");
    ASSERT_TRUE(s && gates);
    struct Case {
        const vq::Schematic& sch;
        const char* ref;
        const char* gate;
        const char* footprint;
        const char* device;
    } cases[] = {
        {*s, "U1", "G$1", "SOT223", "-SOT"},   // the package, not the variant's name
        {*s, "IC1", "A", "DIL14", "N"},
        {*s, "IC1", "P", "DIL14", "N"},
        {*s, "GND1", "1", "", ""},             // a supply symbol has neither
        {*gates, "IC1", "A", "SO8", "SO8"},    // a device without a package: its name
    };
    for (const Case& c : cases) {
        const vq::Component& part = comp(c.sch, c.ref, c.gate);
        EXPECT_EQ(part.footprint, c.footprint) << c.ref;
        EXPECT_EQ(part.properties.at("Device"), c.device) << c.ref;
    }
    EXPECT_NE(vq::bomCsv(*s).find("1,U1,LM1117,SOT223,L:REG,"), std::string::npos) << vq::bomCsv(*s);
}

// The pin with pad `number` of any placed gate of `ref`.
const vq::Pin* padOf(const vq::Schematic& s, const std::string& ref, const std::string& number) {
    for (const vq::Component& c : s.components)
        if (c.reference == ref)
            for (const vq::Pin& p : c.pins)
                if (p.number == number) return &p;
    return nullptr;
}

TEST(EagleSupplyPins, PowerPinsJoinTheirSupplyPlacedOrNot) {
    auto s = loadFixture("eagle_supply.sch");
    ASSERT_TRUE(s);
    expectConsistentNets(*s);
    struct Case {
        const char* ref;
        const char* pad;
        const char* net;
        bool hidden;
    } cases[] = {
        {"IC1", "7", "GND", true},    // power gate not placed: hidden pins of gate A
        {"IC1", "14", "VCC", true},   // no net VCC in the file: one is made
        {"IC2", "7", "GND", false},   // power gate placed, its pin named by no segment
        {"IC2", "14", "VDD", false},  // named by a segment: keeps that net
        {"U1", "2", "GND", false},    // GND@1 and GND@2 both join GND
        {"U1", "4", "GND", false},
        {"IC1", "1", "Net-(IC1-Pad1)", false},  // other pins are untouched
    };
    for (const Case& c : cases) {
        const vq::Pin* p = padOf(*s, c.ref, c.pad);
        if (!p || p->net < 0) {
            ADD_FAILURE() << c.ref << "." << c.pad << " missing or on no net";
            continue;
        }
        EXPECT_EQ(s->nets[p->net].name, c.net) << c.ref << "." << c.pad;
        EXPECT_EQ(p->hidden, c.hidden) << c.ref << "." << c.pad;
    }
    // The pins of the gate that is not placed belong to the part's placed gate, at its origin.
    const vq::Component& ic1 = comp(*s, "IC1", "A");
    ASSERT_EQ(ic1.pins.size(), 5u);
    EXPECT_EQ(ic1.pins[3].name, "GND");
    EXPECT_EQ(ic1.pins[3].type, "power_in");
    EXPECT_TRUE(ic1.pins[3].hiddenPower);
    EXPECT_EQ(ic1.pins[3].x, 20);
    EXPECT_EQ(ic1.pins[3].y, -20);
    EXPECT_EQ(s->components.size(), 5u) << "no component for a gate that is not placed";

    const vq::Net& vcc = s->nets.at(s->netIndex("VCC"));
    EXPECT_TRUE(vcc.power);
    EXPECT_EQ(vcc.nameSource, "power");
    EXPECT_EQ(vcc.pins.size(), 1u);
    EXPECT_EQ(vcc.sheets, (std::vector<int>{0}));
    const vq::Net& gnd = s->nets.at(s->netIndex("GND"));
    EXPECT_EQ(gnd.pins.size(), 5u) << "the supply symbol, IC1.7, IC2.7, U1.2 and U1.4";
    EXPECT_EQ(gnd.sheets, (std::vector<int>{0, 1}));
    EXPECT_EQ(gnd.nameSource, "eagle");
}

TEST(EagleModules, ModuleInstancesAreNamedInOneWarningAndTheRestLoads) {
    const std::string library =
        "<libraries><library name=\"L\"><symbols><symbol name=\"S\"><pin name=\"1\" x=\"0\" y=\"0\"/></symbol>"
        "</symbols><devicesets><deviceset name=\"R\"><gates><gate name=\"G$1\" symbol=\"S\"/></gates>"
        "<devices><device name=\"\" package=\"0603\"/></devices></deviceset></devicesets></library></libraries>"
        "<modules><module name=\"DIV\" dx=\"30\" dy=\"20\"><ports><port name=\"IN\" side=\"left\" coord=\"5\"/></ports>"
        "<parts><part name=\"R9\" library=\"L\" deviceset=\"R\" device=\"\"/></parts>"
        "<sheets><sheet><instances><instance part=\"R9\" gate=\"G$1\" x=\"0\" y=\"0\"/></instances></sheet></sheets>"
        "</module></modules>"
        "<parts><part name=\"R1\" library=\"L\" deviceset=\"R\" device=\"\" value=\"10k\"/></parts>";
    const auto moduleInsts = [](int from, int to) {
        std::string out = "<moduleinsts>";
        for (int i = from; i <= to; ++i)
            out += "<moduleinst name=\"M" + std::to_string(i) + "\" module=\"" + (i == 2 ? "PSU" : "DIV") +
                   "\" x=\"0\" y=\"0\"/>";
        return out + "</moduleinsts>";
    };
    struct Case {
        std::string sheets;
        std::vector<std::string> warnings;
    } cases[] = {
        {"<sheet>" + moduleInsts(1, 1) +
             "<instances><instance part=\"R1\" gate=\"G$1\" x=\"0\" y=\"0\"/></instances>"
             "<nets><net name=\"IN\"><segment><portref moduleinst=\"M1\" port=\"IN\"/>"
             "<pinref part=\"R1\" gate=\"G$1\" pin=\"1\"/></segment></net></nets></sheet>"
             "<sheet>" + moduleInsts(2, 2) + "</sheet>",
         {"Module instances are not read: M1 (DIV), M2 (PSU); their parts and nets are missing"}},
        {"<sheet>" + moduleInsts(1, 12) +
             "<instances><instance part=\"R1\" gate=\"G$1\" x=\"0\" y=\"0\"/></instances></sheet><sheet/>",
         {"Module instances are not read: M1 (DIV), M2 (PSU), M3 (DIV), M4 (DIV), M5 (DIV), M6 (DIV), M7 (DIV), "
          "M8 (DIV), M9 (DIV), M10 (DIV) and 2 more; their parts and nets are missing"}},
        {"<sheet><moduleinsts/><instances><instance part=\"R1\" gate=\"G$1\" x=\"0\" y=\"0\"/></instances>"
         "</sheet><sheet/>",
         {}},
    };
    for (const Case& c : cases) {
        auto s = vq::loadEagleFromText(eagleDoc(library + "<sheets>" + c.sheets + "</sheets>"), "modules.sch", nullptr);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->warnings, c.warnings);
        // The design's own sheets and parts load; the module's part does not appear.
        EXPECT_EQ(s->sheets.size(), 2u);
        ASSERT_EQ(s->components.size(), 1u);
        EXPECT_EQ(s->components[0].reference, "R1");
        EXPECT_EQ(s->components[0].value, "10k");
    }
}

}  // namespace
