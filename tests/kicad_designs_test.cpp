// Whole small designs under tests/data, each drawn to show one way KiCad connects, names or
// numbers a design, read end to end: reader, connectivity and the reports that follow.
#include "erc.h"
#include "loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kData = VQ_TEST_DATA_DIR;

std::shared_ptr<vq::Schematic> load(const std::string& name) {
    std::string err;
    std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(kData + "/" + name, &err);
    EXPECT_TRUE(s) << err;
    if (s) {
        EXPECT_TRUE(s->warnings.empty()) << s->warnings.front();
    }
    return s;
}

// The net of the label `text` on the sheet named `sheet`; -1 when there is none.
int labelNet(const vq::Schematic& s, const std::string& sheet, const std::string& text) {
    for (const vq::Label& l : s.labels)
        if (l.text == text && s.sheets.at(static_cast<size_t>(l.sheet)).name == sheet) return l.net;
    ADD_FAILURE() << "no label " << text << " on " << sheet;
    return -1;
}

const vq::Component& part(const vq::Schematic& s, const std::string& reference) {
    for (const vq::Component& c : s.components)
        if (c.reference == reference) return c;
    ADD_FAILURE() << "no part " << reference;
    return s.components.front();
}

// The nets of the pins numbered `number` of part `reference`, in pin order.
std::vector<int> pinNets(const vq::Schematic& s, const std::string& reference, const std::string& number) {
    std::vector<int> nets;
    for (const vq::Pin& p : part(s, reference).pins)
        if (p.number == number) nets.push_back(p.net);
    return nets;
}

const std::string& netName(const vq::Schematic& s, int net) { return s.nets.at(static_cast<size_t>(net)).name; }

// A bus joins the sheet pins B[20..0] and D[10..0] of two sub-sheets; each sub-sheet labels
// some members on wires. Members match by vector index: B0, B1 and B10 meet D0, D1 and D10,
// and B11 and B20, beyond the narrower range, meet nothing.
TEST(KicadDesigns, VectorBusesOfTwoWidthsMatchByIndex) {
    const auto s = load("bus_widths/root.kicad_sch");
    ASSERT_TRUE(s);
    for (const char* index : {"0", "1", "10"}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(labelNet(*s, "Wide", std::string("B") + index), labelNet(*s, "Narrow", std::string("D") + index));
    }
    for (const char* beyond : {"B11", "B20"}) {
        SCOPED_TRACE(beyond);
        const int net = labelNet(*s, "Wide", beyond);
        EXPECT_EQ(s->nets.at(static_cast<size_t>(net)).labels.size(), 1u);  // its own label only
        EXPECT_EQ(netName(*s, net), beyond);
    }
}

// A sub-sheet wire carries the global labels REG_ENABLE and GPIO1_14__46, and REG_ENABLE
// also stands on the root: KiCad names the net after the name that sorts first.
TEST(KicadDesigns, GlobalLabelsOfOneWireTakeTheNameThatSortsFirst) {
    const auto s = load("global_labels/root.kicad_sch");
    ASSERT_TRUE(s);
    const int net = labelNet(*s, "Root", "REG_ENABLE");
    EXPECT_EQ(labelNet(*s, "Power", "REG_ENABLE"), net);
    EXPECT_EQ(labelNet(*s, "Power", "GPIO1_14__46"), net);
    const vq::Net& n = s->nets.at(static_cast<size_t>(net));
    EXPECT_EQ(n.name, "GPIO1_14__46");
    EXPECT_EQ(n.nameSource, "global_label");
    EXPECT_EQ(n.aliases, std::vector<std::string>{"REG_ENABLE"});
}

// A file of version 20220622: its symbols hold placeholder references ("R", "U", "C") and the
// root's symbol_instances the real ones, with units, values and footprints.
TEST(KicadDesigns, Version20220622TakesSymbolsFromTheRootsInstances) {
    const auto s = load("refs_20220622.kicad_sch");
    ASSERT_TRUE(s);
    struct Row {
        const char* reference;
        const char* value;
        const char* footprint;
        int unit;
        const char* drawnReference;  // a unit of a symbol of several units shows its letter
    } rows[] = {
        {"R3", "10k", "Resistor_SMD:R_0603_1608Metric", 1, "R3"},
        {"R4", "4k7", "", 1, "R4"},  // an empty footprint leaves the symbol's
        {"U1", "LM358", "", 2, "U1B"},  // "~" is none
        {"C7", "100n", "Capacitor_SMD:C_0603_1608Metric", 1, "C7"},  // on the sub-sheet, by its full path
    };
    ASSERT_EQ(s->components.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const vq::Component& c = s->components[i];
        SCOPED_TRACE(rows[i].reference);
        EXPECT_EQ(c.reference, rows[i].reference);
        EXPECT_EQ(c.value, rows[i].value);
        EXPECT_EQ(c.footprint, rows[i].footprint);
        EXPECT_EQ(c.unit, rows[i].unit);
        EXPECT_EQ(c.fields.at(0).text, rows[i].drawnReference);
        EXPECT_EQ(c.fields.at(1).text, rows[i].value);
    }
    std::vector<std::string> unitTwo;
    for (const vq::Pin& p : part(*s, "U1").pins) unitTwo.push_back(p.number);
    EXPECT_EQ(unitTwo, (std::vector<std::string>{"5", "6", "7"}));
    EXPECT_EQ(netName(*s, pinNets(*s, "R3", "2").at(0)), "Net-(R3-Pad2)");
    for (const vq::ErcIssue& issue : vq::runErc(*s, vq::ErcSettings{}))
        EXPECT_NE(issue.code, "REF_DUPLICATE") << issue.message;
}

// KiCad 10 jumper pins: a terminal block whose two "1" pins and two "2" pins are jumpers
// (duplicate_pin_numbers_are_jumpers), a solder jumper whose pads 1+3 and 2+4 are joined
// (jumper_pin_groups), and the same pins as the terminal block's without jumpers.
TEST(KicadDesigns, JumperPinsJoinInsideThePart) {
    const auto s = load("jumper_pins.kicad_sch");
    ASSERT_TRUE(s);
    const std::vector<int> j1 = pinNets(*s, "J1", "1");
    ASSERT_EQ(j1.size(), 2u);
    EXPECT_EQ(j1[0], j1[1]);
    EXPECT_EQ(netName(*s, j1[0]), "GND");
    EXPECT_EQ(pinNets(*s, "R1", "1").at(0), j1[0]);  // reached through the right-hand "1"
    const std::vector<int> j2 = pinNets(*s, "J1", "2");
    ASSERT_EQ(j2.size(), 2u);
    EXPECT_EQ(j2[0], j2[1]);
    EXPECT_EQ(netName(*s, j2[0]), "Net-(J1-Pad2)");  // named as any net

    const int pad1 = pinNets(*s, "JP1", "1").at(0);
    EXPECT_EQ(netName(*s, pad1), "+3V3");
    EXPECT_EQ(pinNets(*s, "JP1", "3").at(0), pad1);
    EXPECT_EQ(pinNets(*s, "R2", "1").at(0), pad1);
    EXPECT_EQ(pinNets(*s, "JP1", "2").at(0), pinNets(*s, "JP1", "4").at(0));
    EXPECT_NE(pinNets(*s, "JP1", "2").at(0), pad1);

    const std::vector<int> x1 = pinNets(*s, "X1", "1");
    ASSERT_EQ(x1.size(), 2u);
    EXPECT_NE(x1[0], x1[1]);  // duplicate numbers without the jumper flag stay apart
}

}  // namespace
