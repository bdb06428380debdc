#include "bom.h"

#include "design_builder.h"
#include "loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vqtest::DesignBuilder;

std::shared_ptr<vq::Schematic> loadFixture(const std::string& name) {
    std::string err;
    auto s = vq::loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/" + name, &err);
    EXPECT_TRUE(s) << err;
    return s;
}

const char* const kHeader = "Qty,References,Value,Footprint,Library,Description\n";

// The fixture places: R10, R2, R1 (10k 0603, descriptions on R10 and R1), R3 (10k 0805),
// U1 as unit 2 then unit 1, U2 as unit 1 then unit 2, C1 "1uF, 50V" with a quoted
// description, and the parts that must stay out: R4 (DNP), R5 (in_bom no), #X1 (a "#"
// reference on an ordinary part) and #PWR01 (a power symbol on R1 pin 2).
TEST(Bom, FixtureGroupsSortsAndQuotes) {
    auto s = loadFixture("bom_units_dnp.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_EQ(vq::bomCsv(*s), std::string(kHeader) +
                                  "1,C1,\"1uF, 50V\",Capacitor_SMD:C_0805,Device:C,\"Ceramic \"\"X7R\"\"\"\n"
                                  "3,R1 R10 R2,10k,Resistor_SMD:R_0603,Device:R,Thick film\n"
                                  "1,R3,10k,Resistor_SMD:R_0805,Device:R,\n"
                                  "2,U1 U2,LM358,Package_SO:SOIC-8,Amp:Dual,\n");

    const std::vector<vq::BomRow> rows = vq::bomRows(*s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].refs, (std::vector<std::string>{"R1", "R10", "R2"}));
    EXPECT_EQ(rows[1].description, "Thick film");  // R1 is the last member in component order
    EXPECT_EQ(rows[3].refs, (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(rows[3].library, "Amp:Dual");
}

TEST(Bom, NothingFittedGivesHeaderAlone) {
    DesignBuilder empty;
    EXPECT_EQ(vq::bomCsv(empty.s), kHeader);

    DesignBuilder d;
    d.powerSymbol("#PWR01", "GND");
    int dnp = d.twoPin("R1", "10k");
    d.s.components[dnp].dnp = true;
    int out = d.twoPin("R2", "10k");
    d.s.components[out].inBom = false;
    d.twoPin("#FLG01", "PWR_FLAG");
    EXPECT_TRUE(vq::bomRows(d.s).empty());
    EXPECT_EQ(vq::bomCsv(d.s), kHeader);
}

TEST(Bom, FurtherUnitCountsOnlyWhenReferenceIsNew) {
    DesignBuilder d;
    d.part("U1", "LM358", {}, "Amp:Dual");
    int u1b = d.part("U1", "LM358", {}, "Amp:Dual");
    d.s.components[u1b].unit = 2;
    // A unit 2 whose reference nobody counted yet is a part of its own.
    int u5 = d.part("U5", "TL072", {}, "Amp:Dual");
    d.s.components[u5].unit = 2;
    const std::vector<vq::BomRow> rows = vq::bomRows(d.s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].refs, std::vector<std::string>{"U1"});
    EXPECT_EQ(rows[1].refs, std::vector<std::string>{"U5"});
}

TEST(Bom, GroupsByTheThreeTextsNotByTheirJoinedForm) {
    // "A|B" + "C" and "A" + "B|C" join to the same "A|B|C|..." text but are different parts.
    DesignBuilder d;
    int r1 = d.twoPin("R1", "A|B");
    d.s.components[r1].footprint = "C";
    int r2 = d.twoPin("R2", "A");
    d.s.components[r2].footprint = "B|C";
    const std::vector<vq::BomRow> rows = vq::bomRows(d.s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value, "A|B");
    EXPECT_EQ(rows[0].footprint, "C");
    EXPECT_EQ(rows[1].value, "A");
    EXPECT_EQ(rows[1].footprint, "B|C");
}

TEST(Bom, CsvQuote) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},                                // empty stays empty, unquoted
        {"10k", "10k"},                          // plain text unchanged
        {"1uF, 50V", "\"1uF, 50V\""},            // comma
        {"say \"hi\"", "\"say \"\"hi\"\"\""},    // quotes doubled inside quotes
        {"\"", "\"\"\"\""},                      // a lone quote
        {"two\nlines", "\"two\nlines\""},        // line feed
        {"two\r\nlines", "\"two\r\nlines\""},    // CRLF
        {"old\rmac", "\"old\rmac\""},            // a bare CR ends a record for CSV readers too
        {"semi;colon\ttab", "semi;colon\ttab"},  // other separators are not special
    };
    for (const Case& c : cases) EXPECT_EQ(vq::csvQuote(c.in), c.out) << c.in;
}

TEST(Netlist, FixtureOmitsPowerSymbolPins) {
    auto s = loadFixture("bom_units_dnp.kicad_sch");
    ASSERT_TRUE(s);
    const std::string text = vq::netlistText(*s);
    const std::string head = "# Velloquin netlist for BOM fixture\n# 24 nets, 13 components\n\nGND  [power]\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // #PWR01's pin is on GND too, but only R1's pin is listed.
    const std::string gndPins = "    R1.2  ~  passive\nNet-(#X1-Pad1)\n";
    EXPECT_EQ(text.substr(head.size(), gndPins.size()), gndPins);
}

TEST(Netlist, BusNetsLeftOutAndRawTypeTokens) {
    DesignBuilder d;
    d.s.title = "T";
    int gnd = d.powerSymbol("#PWR01", "GND");
    int u1 = d.part("U1", "LM7805", {{"1", "VI", "power_in"}, {"2", "GND", "power_in"}, {"3", "VO", "power_out"}});
    d.net("+5V", {{u1, "3"}}, "power", true);
    d.net("GND", {{gnd, "1"}}, "power", true);  // power-symbol pins only: name line alone
    int bus = d.net("Bus-1", {}, "auto");
    d.s.nets[bus].bus = true;
    d.net("VIN", {{u1, "1"}, {u1, "2"}});
    EXPECT_EQ(vq::netlistText(d.s),
              "# Velloquin netlist for T\n"
              "# 4 nets, 2 components\n"
              "\n"
              "+5V  [power]\n"
              "    U1.3  VO  power_out\n"
              "GND  [power]\n"
              "VIN\n"
              "    U1.1  VI  power_in\n"
              "    U1.2  GND  power_in\n");
}

}  // namespace
