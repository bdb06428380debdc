#include "summary.h"

#include "design_builder.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using vqtest::DesignBuilder;

// Two sheets; a two-unit U1, R1, R2 and a power symbol; power, named, auto and bus nets.
vq::Schematic summaryDesign() {
    DesignBuilder b;
    b.s.title = "Blinker";
    b.s.company = "ACME";
    b.s.rev = "2";
    b.sheet("Sub");
    int u1a = b.part("U1", "NE555", {{"1", "GND", "power_in"}, {"8", "VCC", "power_in"}});
    int u1b = b.part("U1", "NE555", {{"3", "OUT", "output"}});
    b.s.components[u1b].unit = 2;
    int r1 = b.twoPin("R1", "10k");
    int r2 = b.twoPin("R2", "1k");
    int pwr = b.powerSymbol("#PWR01", "GND");
    b.net("GND", {{u1a, "1"}, {pwr, "1"}}, "power", true);
    b.net("VCC", {{u1a, "8"}}, "power", true);
    b.net("CLK", {{u1b, "3"}, {r1, "1"}}, "label");
    b.net("DATA", {{r2, "1"}}, "global_label");
    b.net("Net-(R1-Pad2)", {{r1, "2"}}, "auto");
    int bus = b.net("BUS1", {}, "label");
    b.s.nets[bus].bus = true;
    return b.s;
}

TEST(Summary, WholeTextAtEachLimit) {
    const vq::Schematic s = summaryDesign();
    const std::string head =
        "Schematic: Blinker \xE2\x80\x94 ACME (rev 2)\n"
        "Format: kicad. Sheets: 2 (Root, Sub). Components: 4. Nets: 6.\n";
    struct Row { int maxItems; std::string tail; };
    const Row rows[] = {
        {200,
         "Power rails: GND(2 pins), VCC(1 pins)\n"
         "Components (ref: value [kind]): U1: NE555 [integrated circuit], R1: 10k [resistor], "
         "R2: 1k [resistor]\n"
         "Named signal nets: CLK, DATA\n"},
        // every listable part fits: no cut although unit 2 makes P larger than the limit
        {3,
         "Power rails: GND(2 pins), VCC(1 pins)\n"
         "Components (ref: value [kind]): U1: NE555 [integrated circuit], R1: 10k [resistor], "
         "R2: 1k [resistor]\n"
         "Named signal nets: CLK, DATA\n"},
        // the limit reached exactly: no "..." after the nets when none follows
        {2,
         "Power rails: GND(2 pins), VCC(1 pins)\n"
         "Components (ref: value [kind]): U1: NE555 [integrated circuit], R1: 10k [resistor]"
         "... (+2 more, use list_components)\n"
         "Named signal nets: CLK, DATA\n"},
        // the unlisted unit 2 is counted among the "more"
        {1,
         "Power rails: GND(2 pins)\n"
         "Components (ref: value [kind]): U1: NE555 [integrated circuit]... (+3 more, use list_components)\n"
         "Named signal nets: CLK...\n"},
        {0,
         "Power rails: \n"
         "Components (ref: value [kind]): ... (+4 more, use list_components)\n"
         "Named signal nets: ...\n"},
        // a negative limit lists nothing and must not inflate the count (+4, not +9)
        {-5,
         "Power rails: \n"
         "Components (ref: value [kind]): ... (+4 more, use list_components)\n"
         "Named signal nets: ...\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(vq::summaryText(s, r.maxItems), head + r.tail) << r.maxItems;
}

TEST(Summary, BareDesignHasNoOptionalParts) {
    DesignBuilder b;
    b.twoPin("R1", "1k");
    b.net("A", {{0, "1"}});
    EXPECT_EQ(vq::summaryText(b.s, 40),
              "Schematic: \n"
              "Format: kicad. Sheets: 1. Components: 1. Nets: 1.\n"
              "Components (ref: value [kind]): R1: 1k [resistor]\n"
              "Named signal nets: A\n");
    b.s.rev = "B";  // revision without company
    EXPECT_EQ(vq::summaryText(b.s, 40).substr(0, 20), "Schematic:  (rev B)\n");
}

// Five parts with value 10k, U1/U2 with VCC-like pins, nets found by name, alias, wire or
// nothing, and free texts.
vq::Schematic searchDesign() {
    DesignBuilder b;
    b.sheet("Sub");
    for (const char* ref : {"R1", "R2", "R3", "R4", "R5"}) b.twoPin(ref, "10k");
    b.s.components[0].footprint = "R_0603";
    int u1 = b.part("U1", "MCU", {{"8", "VCC", "power_in"}, {"9", "VCC_IO", "power_in"}}, "", 1);
    b.part("U2", "ADC", {{"1", "vcc"}, {"2", "Vcc"}, {"3", "GND"}});
    b.net("+3V3", {{u1, "8"}}, "power", true);
    b.s.nets[0].aliases = {"VCC_3V3"};
    b.s.nets[0].sheets = {1, 0};
    b.net("VCC_IO", {{u1, "9"}}, "label");
    int wired = b.net("VCCA", {}, "label");
    b.s.wires.push_back({3, 4, 7, 8, -1, 0, false, 0});
    b.s.nets[wired].wires = {0};
    b.net("vcc_sense", {}, "label");
    vq::Text note;
    note.text = "check vcc ripple";
    note.x = 1;
    note.y = 2;
    note.sheet = 1;
    b.s.texts.push_back(note);
    return b.s;
}

std::vector<std::string> titles(const std::vector<vq::SearchHit>& hits) {
    std::vector<std::string> out;
    for (const vq::SearchHit& h : hits) out.push_back(h.kind + "|" + h.title + "|" + h.detail);
    return out;
}

TEST(Search, PhasesInOrderWithTheirTitles) {
    const vq::Schematic s = searchDesign();
    const std::vector<std::string> want = {
        "net|net +3V3|1 pins, power",   // by alias
        "net|net VCC_IO|1 pins",
        "net|net VCCA|0 pins",
        "net|net vcc_sense|0 pins",
        "text|text: check vcc ripple|",
        "pin|U1 pin 8 VCC|net +3V3",    // VCC_IO is not equal to the query
        "pin|U2 pin 1 vcc|unconnected",
        "pin|U2 pin 2 Vcc|unconnected",
    };
    std::vector<vq::SearchHit> hits = vq::searchSchematic(s, "  VcC ", 100);
    EXPECT_EQ(titles(hits), want);
    ASSERT_EQ(hits.size(), want.size());
    // positions and sheets: first pin, else first wire end, else (0, 0) on sheet 0
    EXPECT_EQ(hits[0].sheet, 1);
    EXPECT_DOUBLE_EQ(hits[0].at.x, s.components[5].pins[0].x);
    EXPECT_DOUBLE_EQ(hits[2].at.x, 3);
    EXPECT_DOUBLE_EQ(hits[2].at.y, 4);
    EXPECT_EQ(hits[3].sheet, 0);
    EXPECT_DOUBLE_EQ(hits[3].at.x, 0);
    EXPECT_DOUBLE_EQ(hits[3].at.y, 0);
    EXPECT_EQ(hits[4].index, 0);
    EXPECT_EQ(hits[4].sheet, 1);
    EXPECT_DOUBLE_EQ(hits[4].at.y, 2);
    EXPECT_EQ(hits[5].index, 5);
    EXPECT_EQ(hits[5].sheet, 1);
    EXPECT_DOUBLE_EQ(hits[5].at.y, s.components[5].pins[0].y);

    hits = vq::searchSchematic(s, "r_06", 100);
    ASSERT_EQ(titles(hits), std::vector<std::string>{"component|R1  10k|resistor  R_0603"});
    EXPECT_EQ(hits[0].index, 0);
    EXPECT_DOUBLE_EQ(hits[0].at.x, s.components[0].x);
}

TEST(Search, LimitsAndBlankQueries) {
    const vq::Schematic s = searchDesign();
    struct Row { const char* query; int limit; size_t count; const char* lastTitle; };
    const Row rows[] = {
        {"", 10, 0, ""},
        {" \t", 10, 0, ""},
        {"10k", 3, 3, "R3  10k"},     // the first three parts and nothing else
        {"10k", 0, 0, ""},
        {"10k", -1, 0, ""},
        {"vcc", 4, 4, "net vcc_sense"},  // limit reached before the text phase
        {"vcc", 6, 6, "U1 pin 8 VCC"},   // U1's pin reaches the limit: U2 is never looked at
        {"vcc", 7, 8, "U2 pin 2 Vcc"},   // one part's matching pins all go in, passing the limit
    };
    for (const Row& r : rows) {
        std::vector<vq::SearchHit> hits = vq::searchSchematic(s, r.query, r.limit);
        EXPECT_EQ(hits.size(), r.count) << r.query << " " << r.limit;
        if (!hits.empty()) {
            EXPECT_EQ(hits.back().title, r.lastTitle) << r.query << " " << r.limit;
        }
    }
}

TEST(Search, LongTextTitleIsCutWithoutSplittingACharacter) {
    DesignBuilder b;
    std::string ascii(100, 'a');
    // 59 ASCII bytes then "é" (2 bytes): byte 60 falls inside it, so the cut moves before it.
    std::string accented = std::string(59, 'b') + "\xC3\xA9" + "tail";
    // 58 bytes then the euro sign (3 bytes), which would be split after its first two bytes.
    std::string euro = std::string(58, 'c') + "\xE2\x82\xAC" + "x";
    // exactly 60 bytes ending in a whole two-byte character stays whole
    std::string exact = std::string(58, 'd') + "\xC3\xA9";
    for (const std::string& t : {ascii, accented, euro, exact}) {
        vq::Text text;
        text.text = t;
        b.s.texts.push_back(text);
    }
    std::vector<vq::SearchHit> hits = vq::searchSchematic(b.s, "aaa", 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].title, "text: " + std::string(60, 'a'));
    EXPECT_EQ(vq::searchSchematic(b.s, "tail", 10).at(0).title, "text: " + std::string(59, 'b'));
    EXPECT_EQ(vq::searchSchematic(b.s, "cx", 10).size(), 0u);
    EXPECT_EQ(vq::searchSchematic(b.s, "c\xE2\x82\xAC", 10).at(0).title, "text: " + std::string(58, 'c'));
    EXPECT_EQ(vq::searchSchematic(b.s, "d\xC3\xA9", 10).at(0).title, "text: " + exact);
}

TEST(Neighbours, OneEntryPerLinkNeverTheOwnPins) {
    DesignBuilder b;
    int u1 = b.part("U1", "X", {{"1", "A"}, {"2", "B"}, {"3", "C"}, {"4", "D"}});
    int r1 = b.twoPin("R1", "1k");
    int r2 = b.twoPin("R2", "1k");
    int r9 = b.twoPin("R9", "1k");
    // N0: R1.1, U1.1, U1.4 (two own pins), R2.1; N1: U1.2, R1.2 (R1 again through another net)
    int n0 = b.net("N0", {{r1, "1"}, {u1, "1"}, {u1, "4"}, {r2, "1"}});
    int n1 = b.net("N1", {{u1, "2"}, {r1, "2"}});
    struct Link { int net, component, via, their; };
    const Link want[] = {
        {n0, r1, 0, 0}, {n0, r2, 0, 0},   // own pin 1 (index 0)
        {n1, r1, 1, 1},                   // own pin 2; pin 3 is unconnected
        {n0, r1, 3, 0}, {n0, r2, 3, 0},   // own pin 4, on N0 again: nothing merged
    };
    std::vector<vq::Neighbour> got = vq::componentNeighbours(b.s, u1);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].net, want[i].net) << i;
        EXPECT_EQ(got[i].component, want[i].component) << i;
        EXPECT_EQ(got[i].viaPin, want[i].via) << i;
        EXPECT_EQ(got[i].theirPin, want[i].their) << i;
    }
    EXPECT_TRUE(vq::componentNeighbours(b.s, r9).empty());   // nothing connected
    EXPECT_TRUE(vq::componentNeighbours(b.s, -1).empty());
    EXPECT_TRUE(vq::componentNeighbours(b.s, 99).empty());
}

}  // namespace

namespace {

TEST(Summary, BuiltInSampleCountsAndLinksAgreeWithTheModel) {
    std::shared_ptr<vq::Schematic> s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    int parts = 0;
    for (const vq::Component& c : s->components) parts += c.powerSymbol ? 0 : 1;
    const std::string text = vq::summaryText(*s, 200);
    EXPECT_NE(text.find(". Components: " + std::to_string(parts) + ". Nets: " +
                        std::to_string(s->nets.size()) + ".\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("more, use list_components"), std::string::npos);

    std::vector<vq::SearchHit> hits = vq::searchSchematic(*s, "ne555", 5);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].kind, "component");
    EXPECT_EQ(hits[0].title, "U1  NE555");

    // Every link joins two pins that really lie on the named net.
    for (size_t c = 0; c < s->components.size(); ++c)
        for (const vq::Neighbour& n : vq::componentNeighbours(*s, static_cast<int>(c))) {
            EXPECT_NE(n.component, static_cast<int>(c));
            EXPECT_EQ(s->components[c].pins.at(n.viaPin).net, n.net);
            EXPECT_EQ(s->components.at(n.component).pins.at(n.theirPin).net, n.net);
        }
}

}  // namespace
