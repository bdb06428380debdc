#include "details.h"

#include "design_builder.h"

#include <gtest/gtest.h>

namespace {

using vqtest::DesignBuilder;

// R1 on the root sheet; U1 (unit 2, DNP, a hidden pin, no-connect markers, properties) on
// sheet Power; a power symbol and R2 on sheet IO; nets GND (three sheets), VCC (aliases),
// OUT and an empty bus.
vq::Schematic design() {
    DesignBuilder b;
    int power = b.sheet("Power");
    int io = b.sheet("IO");
    int r1 = b.twoPin("R1", "10k");
    b.s.components[r1].footprint = "Resistor_SMD:R_0603";
    b.s.components[r1].datasheet = "~";
    int u1 = b.part("U1", "NE555", {{"1", "GND", "power_in"}, {"8", "VCC", "power_in"},
                                    {"3", "OUT", "output"}, {"5", "CV", "input"}},
                    "Timer:NE555P", power);
    vq::Component& u = b.s.components[u1];
    u.description = "Precision timer";
    u.datasheet = "http://x/ne555.pdf";
    u.unit = 2;
    u.dnp = true;
    u.properties = {{"MPN", "NE555P"}, {"Empty", ""}, {"Alpha", "a"}};
    u.pins[1].hidden = true;
    u.pins[2].noConnect = true;
    u.pins[3].noConnect = true;
    int pwr = b.powerSymbol("#PWR01", "GND");
    int r2 = b.twoPin("R2", "4k7", io);
    int gnd = b.net("GND", {{u1, "1"}, {pwr, "1"}, {r2, "2"}}, "power", true);
    b.s.nets[gnd].wires = {0, 1};
    int vcc = b.net("VCC", {{u1, "8"}}, "power", true);
    b.s.nets[vcc].aliases = {"+5V", "VDD"};
    b.net("OUT", {{r1, "1"}, {u1, "3"}});
    int bus = b.net("D[0..7]", {}, "label");
    b.s.nets[bus].bus = true;
    b.s.nets[bus].wires = {2};
    b.s.nets[bus].sheets = {0};
    return b.s;
}

struct Row {
    int index;
    const char* level;
    const char* text;
};

TEST(Details, ComponentTexts) {
    const vq::Schematic s = design();
    const char* r1Standard =
        "R1  10k  (resistor)\n"
        "Footprint: Resistor_SMD:R_0603\n"
        "Library: Device:R   Sheet: Root\n"
        "Pins:\n"
        "  1  ~  [Passive]  -> OUT\n"
        "  2  ~  [Passive]  -> (unconnected)\n";
    const char* u1Standard =
        "U1  NE555  (integrated circuit)\n"
        "Description: Precision timer\n"
        "Datasheet: http://x/ne555.pdf\n"
        "Library: Timer:NE555P   Sheet: Power   Unit 2   DNP\n"
        "Pins:\n"
        "  1  GND  [Power input]  -> GND\n"
        "  3  OUT  [Output]  -> OUT [NC]\n"
        "  5  CV  [Input]  -> (unconnected) [NC]\n";
    const Row rows[] = {
        {0, "minimal", "R1  10k  (resistor)\n2 pins"},
        {0, "standard", r1Standard},
        {0, "VERBOSE", r1Standard},   // levels are compared exactly
        {0, "", r1Standard},
        {0, "verbose",
         "R1  10k  (resistor)\n"
         "Footprint: Resistor_SMD:R_0603\n"
         "Library: Device:R   Sheet: Root\n"
         "Pins:\n"
         "  1  ~  [Passive]  -> OUT  (2 pins on net)\n"
         "  2  ~  [Passive]  -> (unconnected)\n"},
        {1, "minimal", "U1  NE555  (integrated circuit)\n4 pins"},  // hidden pin counted
        {1, "standard", u1Standard},
        {1, "verbose",
         "U1  NE555  (integrated circuit)\n"
         "Description: Precision timer\n"
         "Datasheet: http://x/ne555.pdf\n"
         "Library: Timer:NE555P   Sheet: Power   Unit 2   DNP\n"
         "Pins:\n"
         "  1  GND  [Power input]  -> GND  (3 pins on net)\n"
         "  8  VCC  [Power input]  -> VCC  (1 pins on net)\n"
         "  3  OUT  [Output]  -> OUT [NC]  (2 pins on net)\n"
         "  5  CV  [Input]  -> (unconnected) [NC]\n"
         "Alpha: a\n"
         "MPN: NE555P\n"},
        {2, "standard",
         "#PWR01  GND  (power symbol)\n"
         "Library: power:GND   Sheet: Root\n"
         "Pins:\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vq::componentDetails(s, r.index, r.level), r.text) << r.index << " " << r.level;
}

TEST(Details, NetTexts) {
    const vq::Schematic s = design();
    const char* gndStandard =
        "Net GND  [POWER]\n"
        "3 pins, 2 wire segments, spans 3 sheets\n"
        "Name from: power\n"
        "Connected pins:\n"
        "  U1.1  GND  [Power input]\n"
        "  R2.2  ~  [Passive]\n";
    const Row rows[] = {
        {0, "minimal", "Net GND  [POWER]\n3 pins, 2 wire segments, spans 3 sheets\n"},
        {0, "standard", gndStandard},
        {0, "Verbose", gndStandard},
        {0, "verbose",
         "Net GND  [POWER]\n"
         "3 pins, 2 wire segments, spans 3 sheets\n"
         "Name from: power\n"
         "Connected pins:\n"
         "  U1.1  GND  [Power input]  NE555 (integrated circuit)\n"
         "  #PWR01 power symbol GND\n"
         "  R2.2  ~  [Passive]  4k7 (resistor)\n"},
        {1, "minimal", "Net VCC  [POWER]\n1 pins, 0 wire segments\nAlso labelled: +5V, VDD\n"},
        {1, "standard",
         "Net VCC  [POWER]\n"
         "1 pins, 0 wire segments\n"
         "Also labelled: +5V, VDD\n"
         "Name from: power\n"
         "Connected pins:\n"
         "  U1.8  VCC  [Power input]\n"},
        {2, "standard",   // two sheets
         "Net OUT\n"
         "2 pins, 0 wire segments, spans 2 sheets\n"
         "Name from: label\n"
         "Connected pins:\n"
         "  R1.1  ~  [Passive]\n"
         "  U1.3  OUT  [Output]\n"},
        {3, "verbose",
         "Net D[0..7]  [BUS]\n"
         "0 pins, 1 wire segments\n"
         "Name from: label\n"
         "Connected pins:\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vq::netDetails(s, r.index, r.level), r.text) << r.index << " " << r.level;
}

TEST(Details, BadIndexGivesEmptyText) {
    const vq::Schematic s = design();
    EXPECT_EQ(vq::componentDetails(s, -1, "standard"), "");
    EXPECT_EQ(vq::componentDetails(s, 99, "verbose"), "");
    EXPECT_EQ(vq::netDetails(s, -1, "minimal"), "");
    EXPECT_EQ(vq::netDetails(s, 4, "standard"), "");
}

}  // namespace
