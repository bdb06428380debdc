/*
 * Tests the electrical rule check pass by pass: each table row draws a small design with
 * DesignBuilder, builds its nets, may alter them, runs runErc with default settings and compares
 * the one-line descriptions of only that pass's codes, in the order runErc returns them. runCases
 * drives every table, and everyRule() with the switches() table backs the tests of the settings
 * and of the final ordering. Further tests cover empty designs, which sheet a finding is placed
 * on, indices that point nowhere, two designs loaded from files, and a randomised comparison of
 * the wire-end pass against a plain walk over all wires.
 */
#include "erc.h"

#include "connectivity.h"
#include "geometry.h"
#include "erc_fixture.h"
#include "loader.h"
#include "string_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using vq::LabelKind;
using vqtest::DesignBuilder;
using vqtest::describe;
using vqtest::describeAll;
using vqtest::listing;
using vqtest::codesOf;
using vqtest::unconnect;

// One row of a pass table: a drawing, an optional change after the nets are built, and
// the findings of the pass's rules, in list order.
struct Case {
    // Printed with a failing case, so a failure names the row that broke.
    const char* why;
    // Gets a fresh builder of its own, so no drawing sees another row's parts, wires or sheets.
    std::function<void(DesignBuilder&)> draw;
    // Compared as a whole vector, so both the count and the order of findings matter; an empty
    // list means the pass's rules must find nothing here.
    std::vector<std::string> expected;
    // Runs after the nets are built and before the check, so it can edit what connectivity
    // produced, for example clearing every net with unconnect or marking nets as buses; null means
    // no change.
    std::function<void(vq::Schematic&)> tweak = nullptr;
};

// The code set only filters what is compared: findings of other rules are still produced and
// appear in the failure listing, which helps when a case fails because a finding moved to another
// code.
void runCases(const std::vector<Case>& cases, const std::set<std::string>& codes) {
    for (const Case& c : cases) {
        DesignBuilder d;
        c.draw(d);
        // Must come before the tweak, which edits the nets built here, and before runErc, which
        // reads them.
        vq::buildConnectivity(d.s);
        if (c.tweak) c.tweak(d.s);
        // Default settings turn every rule on; EachSwitchTurnsItsRulesOff shows all fifteen codes
        // appear with them.
        const std::vector<vq::ErcIssue> all = vq::runErc(d.s, vq::ErcSettings{});
        // EXPECT rather than ASSERT, so one failing row still lets the later rows of the table
        // run.
        EXPECT_EQ(describeAll(d.s, all, codes), c.expected)
            << c.why << "\nall findings:\n" << listing(d.s, all);
    }
}

// The byte sequence that separates the two halves of the NET_SINGLE_PIN and NET_NAME_CASE
// messages; the expected strings below are built by joining it in.
const std::string kDash = "\xE2\x80\x94";

// A pin with a wire that ends in the open: R1 pin 1 at the origin, the wire to (10, 0).
void pinWithWire(DesignBuilder& d) {
    // R1 is a passive part whose only pin, pin 1, sits at the origin; the messages below show its
    // pin name as ~.
    d.onePin("R1", "passive", 0, 0);
    d.wire(0, 0, 10, 0);
}

// Each finding of the net pass is placed at a pin or label of the net, and its component index is
// the first pin's part, or - for label rules.
TEST(Erc, NetPass) {
    // The seven codes the net pass can produce; findings of the pin, wire-end and other passes are
    // left out of the comparison.
    const std::set<std::string> codes = {"NET_SINGLE_PIN",        "POWER_NOT_DRIVEN", "OUTPUT_CONFLICT",
                                         "POWER_OUT_CONFLICT",    "POWER_SYMBOL_FLOATING",
                                         "LABEL_FLOATING",        "LABEL_SINGLE"};
    // The open wire end is what the message blames; the pin is component 0, so the finding carries
    // c0 and the pin's position.
    const std::string singleR1 = "warning NET_SINGLE_PIN s0 c0 n=Net-(R1-Pad1) @(0, 0): Net Net-(R1-Pad1) only "
                                 "reaches R1 pin 1 (~) " + kDash + " a wire goes nowhere";
    // Not const: the two loops after the table append more rows before the run.
    std::vector<Case> cases = {
        {"one part pin and a wire; the lone pin without a wire is no finding",
         [](DesignBuilder& d) {
             pinWithWire(d);
             // R2's lone pin has no wire, so the net pass says nothing of it; its PIN_UNCONNECTED
             // belongs to the pin pass and is filtered out.
             d.onePin("R2", "passive", 50, 50);
         },
         {singleR1}},
        {"a local label on the net: LABEL_SINGLE instead",
         [](DesignBuilder& d) {
             pinWithWire(d);
             // A local label on the open end turns the single-pin finding into an info
             // LABEL_SINGLE placed at the label, with no component.
             d.label(LabelKind::Local, "SIG", 10, 0);
         },
         {"info LABEL_SINGLE s0 c- n=SIG @(10, 0): Local label 'SIG' appears only once on sheet Root; it does "
          "not connect to another label"}},
        {"a global label there: nothing",
         [](DesignBuilder& d) {
             pinWithWire(d);
             // A global label may reach another sheet, so neither finding is raised.
             d.label(LabelKind::Global, "SIG", 10, 0);
         },
         {}},
        {"a hierarchical label there: nothing",
         [](DesignBuilder& d) {
             pinWithWire(d);
             d.label(LabelKind::Hierarchical, "SIG", 10, 0);
         },
         {}},
        {"a no-connect marker on the pin: nothing",
         [](DesignBuilder& d) {
             pinWithWire(d);
             // The no-connect marker declares the pin unused, which silences the single-pin rule.
             d.noConnect(0, 0);
         },
         {}},
        {"power symbols of one name joined by a wire count as one pin",
         [](DesignBuilder& d) {
             // The expected message names only #PWR01, so two symbols of one name on one net count
             // as a single pin and the net still has just one.
             d.power("#PWR01", "GND", 0, 0);
             d.power("#PWR02", "GND", 10, 0);
             d.wire(0, 0, 10, 0);
         },
         {"warning NET_SINGLE_PIN s0 c0 n=GND @(0, 0): Net GND only reaches #PWR01 pin 1 (GND) " + kDash +
          " a wire goes nowhere"}},
        {"the same power symbols without the wire float",
         [](DesignBuilder& d) {
             // Without the wire each symbol touches nothing, yet one GND net is reported once, at
             // the first symbol.
             d.power("#PWR01", "GND", 0, 0);
             d.power("#PWR02", "GND", 10, 0);
         },
         {"warning POWER_SYMBOL_FLOATING s0 c0 n=GND @(0, 0): Power symbol GND is not connected to anything"}},
        {"power inputs with no driver",
         [](DesignBuilder& d) {
             // Pins are given as number, name, type and position, with an optional hidden flag;
             // neither part has a driver, so the net is undriven.
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}});
             d.partAt("U2", "IC", {{"1", "VDD", "power_in", 10, 0}});
             d.wire(0, 0, 10, 0);
         },
         {"error POWER_NOT_DRIVEN s0 c0 n=Net-(U1-Pad1) @(0, 0): Power input pins on net Net-(U1-Pad1) are not "
          "driven by any power output or power symbol"}},
        {"a power symbol drives power inputs",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}});
             // One power symbol on the net counts as the driver of every power input there.
             d.power("#PWR01", "+3V3", 10, 0);
             d.wire(0, 0, 10, 0);
         },
         {}},
        {"hidden supply pins alone form an undriven net",
         [](DesignBuilder& d) {
             // The two supply pins are far apart and unwired, yet the single finding names net
             // VCC, so hidden supply pins of one name share a net.
             d.supplyPin("U1", "VCC", 0, 0);
             d.supplyPin("U2", "VCC", 30, 30);
         },
         {"error POWER_NOT_DRIVEN s0 c0 n=VCC @(0, 0): Power input pins on net VCC are not driven by any power "
          "output or power symbol"}},
        {"three outputs in pin order; U3's lone output is no conflict",
         [](DesignBuilder& d) {
             // U1, U2 and U4 are chained by the two wires and named DATA by the label; the message
             // lists them by component order, skipping U3, which sits alone.
             d.partAt("U1", "IC", {{"3", "Q", "output", 0, 0}});
             d.partAt("U2", "IC", {{"3", "Q", "output", 10, 0}});
             d.partAt("U3", "IC", {{"1", "Q", "output", 50, 50}});
             d.partAt("U4", "IC", {{"5", "Q", "output", 20, 0}});
             d.wire(0, 0, 10, 0);
             d.wire(10, 0, 20, 0);
             d.label(LabelKind::Local, "DATA", 20, 0);
         },
         {"error OUTPUT_CONFLICT s0 c0 n=DATA @(0, 0): Net DATA has 3 output pins driving each other: U1.3, U2.3, "
          "U4.5"}},
        {"a part's output drawn twice at one point counts once, named by the first of the two",
         [](DesignBuilder& d) {
             // Pin 4 is hidden, shares pin 2's point and name, and counts as the same output; the
             // message keeps the first pin number, 2.
             d.partAt("U10", "REG", {{"2", "VOUT", "output", 0, 0}, {"4", "VOUT", "output", 0, 0, true}});
             d.partAt("U1", "IC", {{"3", "Q", "output", 10, 0}});
             d.wire(0, 0, 10, 0);
             d.label(LabelKind::Local, "DATA", 10, 0);
         },
         {"error OUTPUT_CONFLICT s0 c0 n=DATA @(0, 0): Net DATA has 2 output pins driving each other: U10.2, U1.3"}},
        {"two units of one package are two parts, even with one pin name at one point",
         [](DesignBuilder& d) {
             // The fifth argument of partAt is the sheet and the sixth the unit; units 1 and 2 are
             // two parts, so their outputs conflict even at one point.
             d.partAt("U1", "INV", {{"2", "Y", "output", 0, 0}}, 0, 1);
             d.partAt("U1", "INV", {{"4", "Y", "output", 0, 0}}, 0, 2);
         },
         {"error OUTPUT_CONFLICT s0 c0 n=Net-(U1-Pad2) @(0, 0): Net Net-(U1-Pad2) has 2 output pins driving each "
          "other: U1.2, U1.4"}},
        {"a bus net is skipped whatever it holds",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"3", "Q", "output", 0, 0}});
             d.partAt("U2", "IC", {{"3", "Q", "output", 0, 0}});
             // The label is away from the outputs and only gives the design a named net besides
             // theirs.
             d.label(LabelKind::Local, "DATA", 40, 40);
         },
         {},
         [](vq::Schematic& s) {
             // Every net, including the two outputs' net, becomes a bus after connectivity; the
             // net pass then reports nothing on any of them.
             for (vq::Net& n : s.nets) n.bus = true;
         }},
        {"an output pin of a power symbol is no output",
         [](DesignBuilder& d) {
             // The sixth argument gives the power symbol's pin type; an output pin on a power
             // symbol is not counted as an output, so U1 stays the only one.
             d.power("#PWR01", "VOUT", 0, 0, 0, "output");
             d.partAt("U1", "IC", {{"1", "Q", "output", 10, 0}});
             d.wire(0, 0, 10, 0);
         },
         {}},
        {"two power outputs",
         [](DesignBuilder& d) {
             d.partAt("U1", "REG", {{"1", "OUT", "power_out", 0, 0}});
             d.partAt("U2", "REG", {{"1", "OUT", "power_out", 10, 0}});
             // Two power outputs wired together give a warning rather than an error.
             d.wire(0, 0, 10, 0);
         },
         {"warning POWER_OUT_CONFLICT s0 c0 n=Net-(U1-Pad1) @(0, 0): Net Net-(U1-Pad1) joins 2 power output pins"}},
        {"two power outputs with a power symbol on the net",
         [](DesignBuilder& d) {
             d.partAt("U1", "REG", {{"1", "OUT", "power_out", 0, 0}});
             d.partAt("U2", "REG", {{"1", "OUT", "power_out", 10, 0}});
             // A power symbol on the net suppresses the power-output conflict.
             d.power("#PWR01", "+5V", 10, 0);
             d.wire(0, 0, 10, 0);
         },
         {}},
        {"two bidirectional pins",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"1", "IO", "bidirectional", 0, 0}});
             d.partAt("U2", "IC", {{"1", "IO", "bidirectional", 10, 0}});
             // Bidirectional pins are never counted as conflicting outputs.
             d.wire(0, 0, 10, 0);
         },
         {}},
        {"a power input under a no-connect flag is not undriven",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}});
             // The flag on the only pin of the net marks the net, so the power rule does not fire.
             d.noConnect(0, 0);
         },
         {}},
        {"a flag at the end of a stub marks the whole net: not undriven either",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}, {"2", "VDD", "power_in", 0, 5}});
             d.wire(0, 0, 0, 5);
             d.wire(0, 5, 5, 5);
             // The flag sits at the far end of the stub, on neither power pin, but still marks the
             // whole net.
             d.noConnect(5, 5);
         },
         {}},
        {"a flag on the inside of a stub marks its net, though it reaches the net's supply pin only by a label",
         [](DesignBuilder& d) {
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}});
             d.wire(0, 0, 5, 0);
             d.label(LabelKind::Local, "S", 5, 0);
             d.wire(20, 0, 30, 0);
             d.label(LabelKind::Local, "S", 20, 0);
             // The flag lies on the inside of the second wire, not at an end; that wire reaches U1
             // only through the two labels named S.
             d.noConnect(25, 0);
         },
         {}},
        {"a flag just across a cell border from a wire is not on it, as the nets are joined: undriven",
         [](DesignBuilder& d) {
             // Both parts and the wire sit at y 9.995 while the flag is at 10.005, 0.01 away; the
             // expected finding shows the flag does not mark this net.
             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 9.995}});
             d.partAt("U2", "IC", {{"1", "VDD", "power_in", 20, 9.995}});
             d.wire(0, 9.995, 20, 9.995);
             d.noConnect(5, 10.005);
         },
         {"error POWER_NOT_DRIVEN s0 c0 n=Net-(U1-Pad1) @(0, 9.995): Power input pins on net Net-(U1-Pad1) are "
          "not driven by any power output or power symbol"}},
        {"a flag on one of two power symbols of a name marks their net, whichever comes first",
         [](DesignBuilder& d) {
             d.power("#PWR01", "GND", 0, 0);
             d.wire(0, 0, 10, 0);
             d.power("#PWR02", "GND", 50, 0);
             // The flag is on #PWR02, which touches nothing else; sharing the name GND puts it on
             // #PWR01's net, so the flag covers both.
             d.noConnect(50, 0);
         },
         {}},
        {"no LABEL_SINGLE on a net with a no-connect flag, on its pin or on its wire",
         [](DesignBuilder& d) {
             pinWithWire(d);
             d.label(LabelKind::Local, "SIG", 10, 0);
             // Two nets, one flagged at its pin and one at a wire end; neither gives LABEL_SINGLE.
             d.noConnect(0, 0);
             d.wire(20, 0, 30, 0);
             d.label(LabelKind::Local, "STUB", 20, 0);
             d.noConnect(30, 0);
         },
         {}},
        {"a power symbol on a flag symbol is connected",
         [](DesignBuilder& d) {
             d.power("#PWR01", "+5V", 0, 0);
             // A flag symbol at the power symbol's point counts as a connection.
             d.flag("#FLG01", 0, 0);
         },
         {}},
        {"flag symbols alone still float",
         [](DesignBuilder& d) {
             d.flag("#FLG01", 0, 0);
             // Two flag symbols alone still float; the net takes the generated name of #FLG01, the
             // first of them.
             d.flag("#FLG02", 0, 0);
         },
         {"warning POWER_SYMBOL_FLOATING s0 c0 n=Net-(#FLG01-Pad1) @(0, 0): Power symbol Net-(#FLG01-Pad1) is not "
          "connected to anything"}},
        {"labels alone float, of any kind, placed at the label",
         [](DesignBuilder& d) {
             d.label(LabelKind::Local, "LONELY", 30, 30);
             // Listed G1 first though drawn second: findings follow the net order, and named nets
             // come in byte order of their names.
             d.label(LabelKind::Global, "G1", 40, 40);
         },
         {"warning LABEL_FLOATING s0 c- n=G1 @(40, 40): Label 'G1' is not attached to any wire or pin",
          "warning LABEL_FLOATING s0 c- n=LONELY @(30, 30): Label 'LONELY' is not attached to any wire or pin"}},
    };
    // Every pin type that drives a supply, next to power inputs.
    for (const char* type : {"output", "power_out", "bidirectional", "tri_state", "open_collector", "open_emitter"}) {
        // Each driver type is tried as U3, placed at U2's pin, so it sits on the power inputs'
        // net; none of them may leave it undriven.
        cases.push_back({"power inputs driven by a driver pin",
                         [type](DesignBuilder& d) {
                             d.partAt("U1", "IC", {{"1", "VDD", "power_in", 0, 0}});
                             d.partAt("U2", "IC", {{"1", "VDD", "power_in", 10, 0}});
                             d.partAt("U3", "IC", {{"1", "D", type, 10, 0}});
                             d.wire(0, 0, 10, 0);
                         },
                         {}});
    }
    // Two driving pins of one part, the second hidden as a regulator's tab pin is: one pin only
    // when they share both the point and the name ("OUT@1" is how Eagle names a second pad).
    for (const char* type : {"output", "power_out"}) {
        // The expected finding when the two pins do count as two: an error for outputs, a warning
        // for power outputs.
        const std::string conflict =
            std::string(type) == "output"
                ? "error OUTPUT_CONFLICT s0 c0 n=OUT @(0, 0): Net OUT has 2 output pins driving each other: U1.1, U1.2"
                : "warning POWER_OUT_CONFLICT s0 c0 n=OUT @(0, 0): Net OUT joins 2 power output pins";
        // Builds U1 with pin 1 OUT at the origin and a hidden pin 2 of the given name at (x, 0);
        // the wire reaches (10, 0), so both pins share the net named by the label, even at x 10.
        auto pair = [type](double x, const char* name) {
            return [=](DesignBuilder& d) {
                d.partAt("U1", "REG", {{"1", "OUT", type, 0, 0}, {"2", name, type, x, 0, true}});
                d.wire(0, 0, 10, 0);
                d.label(LabelKind::Local, "OUT", 0, 0);
            };
        };
        // Same point and same name: one stacked pin, no conflict.
        cases.push_back({"one name at one point: a stacked pin", pair(0, "OUT"), {}});
        // Same name at another point: two pins, so a conflict.
        cases.push_back({"one name at two points", pair(10, "OUT"), {conflict}});
        // Same point but another name: two pins, so a conflict.
        cases.push_back({"two names at one point", pair(0, "OUT@1"), {conflict}});
    }
    // Net pass codes only; pin and wire-end findings in these drawings are ignored.
    runCases(cases, codes);
}

// The pin pass: PIN_UNCONNECTED for pins with nothing on them, NC_CONNECTED for flagged pins that
// do reach something.
TEST(Erc, PinPass) {
    const std::vector<Case> cases = {
        {"no net at all: the warning form without the type, whatever the type",
         [](DesignBuilder& d) { d.partAt("U1", "IC", {{"3", "IN", "input", 5, 5}}); },
         {"warning PIN_UNCONNECTED s0 c0 n=- @(5, 5): U1 pin 3 (IN) is not connected"},
         unconnect},
        {"alone on its net: inputs and power inputs are errors, others warnings",
         [](DesignBuilder& d) {
             // Pins that have a net but are alone on it: input and power_in types are errors, the
             // passive pin a warning, and each message lists both name and type.
             d.partAt("U1", "IC", {{"3", "IN", "input", 5, 5}, {"7", "VDD", "power_in", 6, 5}});
             d.partAt("R1", "1k", {{"1", "~", "passive", 20, 5}});
         },
         {"error PIN_UNCONNECTED s0 c0 n=Net-(U1-Pad3) @(5, 5): U1 pin 3 (IN, input) is not connected",
          "error PIN_UNCONNECTED s0 c0 n=Net-(U1-Pad7) @(6, 5): U1 pin 7 (VDD, power_in) is not connected",
          "warning PIN_UNCONNECTED s0 c1 n=Net-(R1-Pad1) @(20, 5): R1 pin 1 (~, passive) is not connected"}},
        {"a label or a wire on the pin, or a second pin, connects it",
         [](DesignBuilder& d) {
             // U1 connects by a label, U2 by a wire, and U3 by U4's pin at the same point.
             d.onePin("U1", "input", 0, 0);
             d.label(LabelKind::Local, "A", 0, 0);
             d.onePin("U2", "input", 10, 0);
             d.wire(10, 0, 10, 5);
             d.onePin("U3", "input", 20, 0);
             d.onePin("U4", "output", 20, 0);
         },
         {}},
        {"skipped pins: hidden, supply, no-connect marked, free, unspecified, no_connect",
         [](DesignBuilder& d) {
             // None of these six pins is reported: a hidden pin, a supply pin, a flagged pin, and
             // the types free, unspecified and no_connect.
             d.partAt("U1", "IC", {{"1", "H", "input", 0, 0, true}});
             d.supplyPin("U2", "VCC", 10, 0);
             d.onePin("U3", "input", 20, 0);
             d.noConnect(20, 0);
             d.onePin("U4", "free", 30, 0);
             d.onePin("U5", "unspecified", 40, 0);
             d.onePin("U6", "no_connect", 50, 0);
         },
         {}},
        {"wires and labels alone do not connect a flagged pin: a flag on the pin or at the end of a stub",
         [](DesignBuilder& d) {
             // A wire and a label do not make a flagged pin connected; U1 is flagged on the pin
             // and U2 at the end of its stub.
             d.partAt("U1", "IC", {{"5", "NC", "passive", 0, 0}});
             d.noConnect(0, 0);
             d.wire(0, 0, 5, 0);
             d.label(LabelKind::Local, "SPARE", 5, 0);
             d.partAt("U2", "IC", {{"1", "NC", "passive", 20, 0}});
             d.wire(20, 0, 25, 0);
             d.noConnect(25, 0);
         },
         {}},
        {"the flagged pin wired to another part's pin: one finding, at the pin under the flag",
         [](DesignBuilder& d) {
             // Flagged at the pin and wired to R1: one finding on U1, placed under the flag,
             // naming the net generated from R1.
             d.partAt("U1", "IC", {{"5", "NC", "passive", 0, 0}});
             d.noConnect(0, 0);
             d.wire(0, 0, 10, 0);
             d.onePin("R1", "passive", 10, 0);
         },
         {"warning NC_CONNECTED s0 c0 n=Net-(R1-Pad1) @(0, 0): U1 pin 5 has a no-connect flag but is wired to net "
          "Net-(R1-Pad1)"}},
        {"a flag at the end of a stub, the pin wired on to another part: one finding, at the first pin",
         [](DesignBuilder& d) {
             // The flag is at the stub's end, not on the pin, yet the finding is placed at the pin
             // itself.
             d.partAt("U1", "IC", {{"5", "NC", "passive", 0, 0}});
             d.wire(0, 0, 0, 5);
             d.noConnect(0, 5);
             d.wire(0, 0, 10, 0);
             d.onePin("R1", "passive", 10, 0);
         },
         {"warning NC_CONNECTED s0 c0 n=Net-(R1-Pad1) @(0, 0): U1 pin 5 has a no-connect flag but is wired to net "
          "Net-(R1-Pad1)"}},
        {"pins of one part stacked under one flag count as one",
         [](DesignBuilder& d) {
             // Three pins of J1 at one point under one flag count as one pin, so they are neither
             // unconnected nor connected to anything else.
             d.partAt("J1", "CONN", {{"S1", "SH", "passive", 0, 0}, {"S2", "SH", "passive", 0, 0},
                                     {"S3", "SH", "passive", 0, 0}});
             d.noConnect(0, 0);
         },
         {}},
        {"a stack wired to another part: one finding for the stack",
         [](DesignBuilder& d) {
             // The stack gives one finding, named by its first pin, S1.
             d.partAt("J1", "CONN", {{"S1", "SH", "passive", 0, 0}, {"S2", "SH", "passive", 0, 0}});
             d.noConnect(0, 0);
             d.wire(0, 0, 10, 0);
             d.onePin("R1", "passive", 10, 0);
         },
         {"warning NC_CONNECTED s0 c0 n=Net-(J1-PadS1) @(0, 0): J1 pin S1 has a no-connect flag but is wired to "
          "net Net-(J1-PadS1)"}},
        {"a pin of the same part at another point connects the flagged pin",
         [](DesignBuilder& d) {
             // Pin 2 of the same part at another point still counts as something else on the net.
             d.partAt("U1", "IC", {{"1", "A", "passive", 0, 0}, {"2", "B", "passive", 0, 5}});
             d.noConnect(0, 0);
             d.wire(0, 0, 0, 5);
         },
         {"warning NC_CONNECTED s0 c0 n=Net-(U1-Pad1) @(0, 0): U1 pin 1 has a no-connect flag but is wired to net "
          "Net-(U1-Pad1)"}},
        {"a no-connect marker shared by a hidden pin and another pin flags both",
         [](DesignBuilder& d) {
             // The hidden pin and R1's pin share the flag and each counts as connected to the
             // other: both are reported, in component order.
             d.partAt("U1", "IC", {{"2", "H", "passive", 0, 0, true}});
             d.onePin("R1", "passive", 0, 0);
             d.noConnect(0, 0);
         },
         {"warning NC_CONNECTED s0 c0 n=Net-(R1-Pad1) @(0, 0): U1 pin 2 has a no-connect flag but is wired to net "
          "Net-(R1-Pad1)",
          "warning NC_CONNECTED s0 c1 n=Net-(R1-Pad1) @(0, 0): R1 pin 1 has a no-connect flag but is wired to net "
          "Net-(R1-Pad1)"}},
        {"a flag on a sheet pin says nothing of the pins inside; a flag on a pin wired on its own sheet does",
         [](DesignBuilder& d) {
             // sheetSymbol takes the symbol's name, its parent sheet, the child sheet index, its
             // position and its pin names.
             const int sub = d.sheet("Sub");
             d.sheetSymbol("Sub", 0, sub, 0, 0, {"~{WP}"});  // its pin at (20, 5)
             // The flag on the sheet pin does not reach J1 pin 11 inside the sub-sheet, so J1 and
             // R1, wired together there, raise nothing.
             d.noConnect(20, 5);
             d.label(LabelKind::Hierarchical, "~{WP}", 0, 0, sub);
             d.wire(0, 0, 10, 0, sub);
             d.partAt("J1", "CONN", {{"11", "WP", "passive", 0, 0}}, sub);
             d.partAt("R1", "10k", {{"1", "~", "passive", 10, 0}}, sub);
             // U1 on the root is flagged and wired to R2; it is component 2, after J1 and R1.
             d.partAt("U1", "IC", {{"5", "NC", "passive", 50, 0}});
             d.noConnect(50, 0);
             d.wire(50, 0, 60, 0);
             d.onePin("R2", "passive", 60, 0);
         },
         {"warning NC_CONNECTED s0 c2 n=Net-(R2-Pad1) @(50, 0): U1 pin 5 has a no-connect flag but is wired to net "
          "Net-(R2-Pad1)"}},
        {"a no-connect marker on a lone pin is fine",
         [](DesignBuilder& d) {
             // A flagged pin with nothing else on its net gives neither finding.
             d.onePin("U1", "input", 0, 0);
             d.noConnect(0, 0);
         },
         {}},
        {"all unconnected pins come before all no-connect conflicts",
         [](DesignBuilder& d) {
             // U1 is flagged and wired to U3; U2 is alone. The expected order puts U2's
             // PIN_UNCONNECTED first though U1 is component 0.
             d.onePin("U1", "passive", 0, 0);
             d.noConnect(0, 0);
             d.wire(0, 0, 5, 0);
             d.onePin("U3", "passive", 5, 0);
             d.onePin("U2", "passive", 50, 0);
         },
         {"warning PIN_UNCONNECTED s0 c2 n=Net-(U2-Pad1) @(50, 0): U2 pin 1 (~, passive) is not connected",
          "warning NC_CONNECTED s0 c0 n=Net-(U1-Pad1) @(0, 0): U1 pin 1 has a no-connect flag but is wired to net "
          "Net-(U1-Pad1)"}},
    };
    // Only the pin pass's two codes; the single-pin and wire-end findings of these drawings are
    // ignored.
    runCases(cases, {"PIN_UNCONNECTED", "NC_CONNECTED"});
}

// `at` is the finding position as describe prints it, with up to three decimals; `shown` is the
// position as the message prints it, with up to two, so the two texts can differ.
std::string dangling(const std::string& net, const std::string& at, const std::string& shown, int sheet = 0) {
    return "warning WIRE_DANGLING s" + std::to_string(sheet) + " c- n=" + net + " @(" + at + "): Wire end at (" +
           shown + ") on net " + net + " connects to nothing";
}

// Each open wire end gives one WIRE_DANGLING; an end is held by a pin, label, junction, no-connect
// marker, bus entry end, another wire end, or the inside of another wire on the same sheet.
TEST(Erc, WireEndPass) {
    const std::vector<Case> cases = {
        {"a bare wire dangles at both ends",
         [](DesignBuilder& d) { d.wire(0, 0, 10, 0); },
         {dangling("Net-floating-1", "0, 0", "0, 0"), dangling("Net-floating-1", "10, 0", "10, 0")}},
        {"a pin holds an end", [](DesignBuilder& d) { pinWithWire(d); },
         {dangling("Net-(R1-Pad1)", "10, 0", "10, 0")}},
        {"a label holds an end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             d.label(LabelKind::Local, "A", 0, 0);
         },
         {dangling("A", "10, 0", "10, 0")}},
        {"a junction holds an end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             d.junction(0, 0);
         },
         {dangling("Net-floating-1", "10, 0", "10, 0")}},
        {"a no-connect marker holds an end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             d.noConnect(0, 0);
         },
         {dangling("Net-floating-1", "10, 0", "10, 0")}},
        {"either end of a bus entry holds an end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             // The fourth and fifth arguments appear to be the entry's size: the first entry
             // starts at the first wire's end and the second ends at (20, 0), the second wire's
             // end.
             d.busEntry(0, 0, 2.54, 2.54);
             d.wire(20, 0, 30, 0);
             d.busEntry(17.46, -2.54, 2.54, 2.54);
         },
         {dangling("Net-floating-1", "10, 0", "10, 0"), dangling("Net-floating-2", "30, 0", "30, 0")}},
        {"another wire end holds an end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             // The shared end at the origin holds each wire; the two far ends dangle, in wire
             // order.
             d.wire(0, 0, 0, 10);
         },
         {dangling("Net-floating-1", "10, 0", "10, 0"), dangling("Net-floating-1", "0, 10", "0, 10")}},
        {"keys meet within half a micrometre",
         [](DesignBuilder& d) {
             // The wire end at 10.0004 lands on the pin at 10 because point keys round them to one
             // key.
             d.wire(0, 0, 10.0004, 0);
             d.junction(0, 0);
             d.onePin("R1", "passive", 10, 0);
         },
         {}},
        {"an end on the inside of another wire, and within 0.019 mm of it",
         [](DesignBuilder& d) {
             d.wire(0, 0, 20, 0);
             d.wire(10, 0, 10, 10);
             // End (10, 0) lies inside the first wire, and end (15, 0.019) is 0.019 from it; both
             // are held, since the distance test allows up to 0.02.
             d.wire(15, 0.019, 15, 10);
             d.junction(0, 0), d.junction(20, 0), d.junction(10, 10), d.junction(15, 10);
         },
         {}},
        {"0.021 mm beside a wire is too far",
         [](DesignBuilder& d) {
             d.wire(0, 0, 20, 0);
             // At 0.021 the end is past the 0.02 allowance and dangles; the message shows it
             // rounded to 10, 0.02.
             d.wire(10, 0.021, 10, 10);
             d.junction(0, 0), d.junction(20, 0), d.junction(10, 10);
         },
         {dangling("Net-floating-2", "10, 0.021", "10, 0.02")}},
        {"the inside test stops 1e-6 of the length short of either end",
         [](DesignBuilder& d) {
             d.wire(0, 0, 2000, 0);
             // t is the end's place along the long wire: 0.001 / 2000 = 5e-7, below 1e-6, so it is
             // outside and dangles; printed with two decimals it reads 0, 0.
             d.wire(0.001, 0, 0.001, 10);          // t = 5e-7: outside
             // 1999.999 / 2000 = 0.9999995, within 1e-6 of the far end, so outside too; its
             // message reads 2000, 0.
             d.wire(1999.999, 0, 1999.999, 10);    // t = 0.9999995: outside
             // 0.01 / 2000 = 5e-6, far enough from the end to count as inside, so this wire is
             // held.
             d.wire(0.01, 0, 0.01, 10);            // t = 5e-6: inside
             d.junction(0, 0), d.junction(2000, 0);
             d.junction(0.001, 10), d.junction(1999.999, 10), d.junction(0.01, 10);
         },
         {dangling("Net-floating-2", "0.001, 0", "0, 0"), dangling("Net-floating-3", "1999.999, 0", "2000, 0")}},
        {"a wire of another sheet holds nothing",
         [](DesignBuilder& d) {
             d.sheet("Sub");
             // The long wire is on sheet 1 and its ends are held by junctions there; the wire on
             // sheet 0 at (10, 0) finds nothing under it.
             d.wire(0, 0, 20, 0, 1);
             d.junction(0, 0, 1), d.junction(20, 0, 1);
             d.wire(10, 0, 10, 10);
             d.junction(10, 10);
         },
         {dangling("Net-floating-2", "10, 0", "10, 0")}},
        {"a zero-length wire never dangles", [](DesignBuilder& d) { d.wire(5, 5, 5, 5); }, {}},
        {"bus segments never dangle and hold no wire end",
         [](DesignBuilder& d) {
             // A bus segment: the wires ending on its end and on its inside are not held by it,
             // and the bus itself raises nothing.
             d.bus(0, 0, 20, 0);
             d.wire(20, 0, 20, 10);
             d.wire(10, 0, 10, 10);
             d.junction(20, 10), d.junction(10, 10);
         },
         {dangling("Net-floating-2", "20, 0", "20, 0"), dangling("Net-floating-3", "10, 0", "10, 0")}},
        {"coordinates print with two decimals at most; -0.001 prints as 0",
         [](DesignBuilder& d) { d.wire(-0.001, 12.7, 25, 12.7); },
         {dangling("Net-floating-1", "-0.001, 12.7", "0, 12.7"), dangling("Net-floating-1", "25, 12.7", "25, 12.7")}},
        {"a wire without a net shows ?",
         [](DesignBuilder& d) {
             // unconnect clears the net after it is built: describe prints n=- and the message
             // writes the net as ?.
             d.wire(0, 0, 10, 0);
             d.junction(0, 0);
         },
         {"warning WIRE_DANGLING s0 c- n=- @(10, 0): Wire end at (10, 0) on net ? connects to nothing"},
         unconnect},
    };
    // Only WIRE_DANGLING is compared.
    runCases(cases, {"WIRE_DANGLING"});
}

// References: REF_DUPLICATE for a reference and unit used by several symbols, REF_UNANNOTATED for
// references without a final designator.
TEST(Erc, ReferencePass) {
    const std::vector<Case> cases = {
        {"two symbols R1 unit 1: one finding at the second",
         [](DesignBuilder& d) {
             // The expected positions put the nth component at (10n, 100); the finding is placed
             // at the second R1, component 1.
             d.partAt("R1", "1k", {});
             d.partAt("R1", "2k", {});
         },
         {"error REF_DUPLICATE s0 c1 n=- @(10, 100): Reference R1 (unit 1) is used by 2 symbols"}},
        {"three give one finding with the count 3",
         [](DesignBuilder& d) {
             // C1 is component 0; the three R1s are components 1 to 3, and the single finding with
             // count 3 sits at component 2, the first repeat.
             d.partAt("C1", "1u", {});
             d.partAt("R1", "1k", {});
             d.partAt("R1", "1k", {});
             d.partAt("R1", "1k", {});
         },
         {"error REF_DUPLICATE s0 c2 n=- @(20, 100): Reference R1 (unit 1) is used by 3 symbols"}},
        {"units of one part are no duplicates",
         [](DesignBuilder& d) {
             // The sixth argument is the unit; units 1 and 2 of U1 are one part, not duplicates.
             d.partAt("U1", "LM358", {}, 0, 1);
             d.partAt("U1", "LM358", {}, 0, 2);
         },
         {}},
        {"unannotated references: one finding each, never duplicates; an empty one shows the value",
         [](DesignBuilder& d) {
             // R? and the empty reference each give one finding per symbol and never count as
             // duplicates; an empty reference is shown by its value, 4k7.
             d.partAt("R?", "10k", {});
             d.partAt("R?", "10k", {});
             d.partAt("", "4k7", {});
             d.partAt("", "4k7", {});
         },
         {"warning REF_UNANNOTATED s0 c0 n=- @(0, 100): Component 'R?' (10k) has no final reference designator",
          "warning REF_UNANNOTATED s0 c1 n=- @(10, 100): Component 'R?' (10k) has no final reference designator",
          "warning REF_UNANNOTATED s0 c2 n=- @(20, 100): Component '4k7' (4k7) has no final reference designator",
          "warning REF_UNANNOTATED s0 c3 n=- @(30, 100): Component '4k7' (4k7) has no final reference designator"}},
        {"power symbols are left out",
         [](DesignBuilder& d) {
             // Power symbols are skipped both for duplicates (#PWR01 twice) and for annotation
             // (#PWR?).
             d.power("#PWR01", "GND", 0, 0);
             d.power("#PWR01", "GND", 10, 0);
             d.power("#PWR?", "GND", 20, 0);
         },
         {}},
        {"groups come in byte order of their keys; the sheet is the repeat's",
         [](DesignBuilder& d) {
             d.sheet("Sub");
             // U2 is on sheet 0 as component 0 and on sheet 1 as component 1; its finding is
             // placed at component 1 on sheet 1, the repeat.
             d.partAt("U2", "IC", {});
             d.partAt("U2", "IC", {}, 1);
             // U10 unit 1 is alone; units -1 at components 3 and 4 are the duplicate, reported at
             // component 4. U10 is listed before U2 because 1 comes before 2 byte by byte.
             d.partAt("U10", "IC", {});
             d.partAt("U10", "IC", {}, 0, -1);
             d.partAt("U10", "IC", {}, 0, -1);
         },
         {"error REF_DUPLICATE s0 c4 n=- @(40, 100): Reference U10 (unit -1) is used by 2 symbols",
          "error REF_DUPLICATE s1 c1 n=- @(10, 100): Reference U2 (unit 1) is used by 2 symbols"}},
    };
    // Only the two reference codes.
    runCases(cases, {"REF_UNANNOTATED", "REF_DUPLICATE"});
}

// NET_NAME_CASE groups nets whose names differ only by letter case.
TEST(Erc, NetNamePass) {
    // The shared end of every message in this table, joined after the names.
    const std::string tail = " differ only by letter case " + kDash + " probably meant to be one net";
    const std::vector<Case> cases = {
        {"VCC and vcc, placed at the first net's label",
         [](DesignBuilder& d) {
             // U1 carries local VCC and U2 global vcc; the finding sits at VCC's label, the first
             // net's.
             d.onePin("U1", "passive", 5, 5);
             d.label(LabelKind::Local, "VCC", 5, 5);
             d.onePin("U2", "passive", 50, 50);
             d.label(LabelKind::Global, "vcc", 50, 50);
         },
         {"warning NET_NAME_CASE s0 c- n=VCC @(5, 5): Nets VCC / vcc" + tail}},
        {"equal names alone are no finding: one local label text on two sheets",
         [](DesignBuilder& d) {
             d.sheet("Sub");
             // One text on two sheets gives two local nets, but texts equal in case are no
             // finding.
             d.label(LabelKind::Local, "X", 3, 3);
             d.label(LabelKind::Local, "X", 4, 4, 1);
         },
         {}},
        {"two spellings in a group: every member is listed, equal names too",
         [](DesignBuilder& d) {
             d.sheet("Sub");
             // The sub-sheet holds X and x, and the root holds X, so the group has two spellings;
             // all three nets are listed, both X nets included.
             d.label(LabelKind::Local, "X", 3, 3);
             d.label(LabelKind::Local, "X", 4, 4, 1);
             d.label(LabelKind::Local, "x", 5, 5, 1);
         },
         // The names compared are the labels' texts, not the names with their sheet paths.
         {"warning NET_NAME_CASE s1 c- n=/Sub/X @(4, 4): Nets /Sub/X / /X / x" + tail}},
        {"placed on the sheet of the label it names, not the net's lowest sheet",
         [](DesignBuilder& d) {
             d.sheet("Sub");
             // Global X is on sheet 1 and on the root, wired there; local x is on the root. The
             // finding is placed at the sub-sheet's label, the first one drawn, though the net
             // also reaches sheet 0.
             d.label(LabelKind::Global, "X", 2, 2, 1);
             d.wire(0, 0, 5, 0);
             d.label(LabelKind::Global, "X", 0, 0);
             d.label(LabelKind::Local, "x", 9, 9);
         },
         {"warning NET_NAME_CASE s1 c- n=X @(2, 2): Nets X / x" + tail}},
        {"generated names never take part",
         [](DesignBuilder& d) {
             // Only generated names differ here, by the reference's case, and they never take
             // part.
             d.onePin("TP1", "passive", 0, 0);
             d.onePin("tp1", "passive", 10, 0);
         },
         {}},
    };
    // Only NET_NAME_CASE is compared.
    runCases(cases, {"NET_NAME_CASE"});
}

// The hierarchy pass matches sheet pins on a sheet symbol against hierarchical labels in its child
// sheet, by exact text.
TEST(Erc, HierarchyPass) {
    const std::vector<Case> cases = {
        {"IN has no label inside (error on the parent), EN no pin outside (warning at the label)",
         [](DesignBuilder& d) {
             // Symbol Power at (50, 20) has pins IN and OUT; OUT is matched, IN is not, and EN,
             // drawn twice inside, gives one warning at its first label.
             const int child = d.sheet("Power");
             d.sheetSymbol("Power", 0, child, 50, 20, {"IN", "OUT"});
             d.label(LabelKind::Hierarchical, "OUT", 10, 10, child);
             d.label(LabelKind::Hierarchical, "EN", 10, 20, child);
             d.label(LabelKind::Hierarchical, "EN", 10, 30, child);
         },
         {"error SHEET_PIN_UNMATCHED s0 c- n=- @(50, 20): Sheet pin 'IN' on Power has no hierarchical label inside "
          "the sheet",
          "warning HIER_LABEL_UNMATCHED s1 c- n=- @(10, 20): Hierarchical label 'EN' in sheet Power has no matching "
          "sheet pin on the parent"}},
        {"case matters: clk and CLK yield one finding each; symbols in order",
         [](DesignBuilder& d) {
             // Sheets A and B get indices 1 and 2; the messages name the child by its symbol's
             // name, so sheet A appears as First.
             const int a = d.sheet("A");
             const int b = d.sheet("B");
             d.sheetSymbol("First", 0, a, 0, 0, {"clk"});
             d.label(LabelKind::Hierarchical, "CLK", 1, 1, a);
             d.label(LabelKind::Hierarchical, "RST", 2, 2, b);
             // Second has no pins at all, so RST inside B is unmatched.
             d.sheetSymbol("Second", 0, b, 40, 0, {});
         },
         {"error SHEET_PIN_UNMATCHED s0 c- n=- @(0, 0): Sheet pin 'clk' on First has no hierarchical label inside "
          "the sheet",
          "warning HIER_LABEL_UNMATCHED s1 c- n=- @(1, 1): Hierarchical label 'CLK' in sheet First has no matching "
          "sheet pin on the parent",
          "warning HIER_LABEL_UNMATCHED s2 c- n=- @(2, 2): Hierarchical label 'RST' in sheet Second has no "
          "matching sheet pin on the parent"}},
        {"bus texts match by their text alone: members in common do not make a match",
         [](DesignBuilder& d) {
             const int child = d.sheet("Memory");
             // ADR[2..6] and ADR[0..6] share members but not text, so both sides are reported.
             d.sheetSymbol("Memory", 0, child, 30, 40, {"ADR[2..6]"});
             d.label(LabelKind::Hierarchical, "ADR[0..6]", 5, 5, child);
         },
         {"error SHEET_PIN_UNMATCHED s0 c- n=- @(30, 40): Sheet pin 'ADR[2..6]' on Memory has no hierarchical "
          "label inside the sheet",
          "warning HIER_LABEL_UNMATCHED s1 c- n=- @(5, 5): Hierarchical label 'ADR[0..6]' in sheet Memory has no "
          "matching sheet pin on the parent"}},
        {"a sheet symbol without a loaded sheet is skipped",
         [](DesignBuilder& d) {
             // A child index of -1 means no loaded sheet; the symbol's pin is not checked.
             d.sheetSymbol("Gone", 0, -1, 0, 0, {"IN"});
         },
         {}},
    };
    // Only the hierarchy pass's codes are compared.
    runCases(cases, {"SHEET_PIN_UNMATCHED", "HIER_LABEL_UNMATCHED"});
}

// A design where every one of the fifteen rules fires.
DesignBuilder everyRule() {
    // Built on sheet 0 first; each comment names the rule a part of the drawing is meant to fire.
    DesignBuilder d;
    d.onePin("R1", "passive", 0, 0);  // NET_SINGLE_PIN, WIRE_DANGLING at (10, 0)
    d.wire(0, 0, 10, 0);
    d.partAt("R2", "1k", {{"1", "~", "passive", 0, 20}});  // PIN_UNCONNECTED
    // The supply pin is alone, so its net VCC has power inputs and no driver.
    d.supplyPin("U1", "VCC", 90, 90);                    // POWER_NOT_DRIVEN
    d.partAt("U2", "IC", {{"1", "Q", "output", 30, 0}});   // OUTPUT_CONFLICT
    d.partAt("U3", "IC", {{"1", "Q", "output", 30, 0}});
    d.partAt("U4", "REG", {{"1", "OUT", "power_out", 40, 0}});  // POWER_OUT_CONFLICT
    d.partAt("U5", "REG", {{"1", "OUT", "power_out", 40, 0}});
    d.power("#PWR01", "GND", 50, 0);                     // POWER_SYMBOL_FLOATING
    d.label(LabelKind::Local, "LONELY", 60, 0);          // LABEL_FLOATING
    d.onePin("TP1", "passive", 70, 0);                   // LABEL_SINGLE
    d.wire(70, 0, 75, 0);
    d.label(LabelKind::Local, "SIG", 75, 0);
    d.onePin("TP2", "passive", 80, 0);                   // NC_CONNECTED
    d.noConnect(80, 0);
    d.wire(80, 0, 80, 5);
    d.onePin("TP3", "passive", 80, 5);
    // Has no pins, so it fires only the reference rules.
    d.partAt("C?", "1u", {});                              // REF_UNANNOTATED
    d.partAt("D1", "LED", {});                             // REF_DUPLICATE
    d.partAt("D1", "LED", {});
    // clk and CLK are global labels on separate nets whose names differ only by case.
    d.label(LabelKind::Global, "clk", 100, 0);           // NET_NAME_CASE
    d.label(LabelKind::Global, "CLK", 100, 10);
    // The child sheet is added after all the root's components, so their indices do not move.
    const int child = d.sheet("Child");                  // SHEET_PIN_UNMATCHED, HIER_LABEL_UNMATCHED
    d.sheetSymbol("Child", 0, child, 120, 0, {"IN"});
    d.label(LabelKind::Hierarchical, "EN", 5, 5, child);
    // Connectivity is built here, so callers can run the check on the returned design directly.
    vq::buildConnectivity(d.s);
    return d;
}

// Each switch with the rules it governs.
struct Switch {
    // Member pointer to one bool of ErcSettings, so the tests can set any switch through the
    // table.
    bool vq::ErcSettings::*flag;
    std::set<std::string> rules;
};

// Built once on first call; eight switches whose rule sets together list fifteen codes.
const std::vector<Switch>& switches() {
    static const std::vector<Switch> table = {
        {&vq::ErcSettings::unconnected, {"PIN_UNCONNECTED", "NC_CONNECTED"}},
        {&vq::ErcSettings::power, {"POWER_NOT_DRIVEN", "POWER_SYMBOL_FLOATING"}},
        {&vq::ErcSettings::dangling, {"WIRE_DANGLING"}},
        {&vq::ErcSettings::single_pin, {"NET_SINGLE_PIN"}},
        {&vq::ErcSettings::names, {"NET_NAME_CASE"}},
        {&vq::ErcSettings::outputs, {"OUTPUT_CONFLICT", "POWER_OUT_CONFLICT"}},
        {&vq::ErcSettings::duplicates, {"REF_UNANNOTATED", "REF_DUPLICATE"}},
        {&vq::ErcSettings::labels,
         {"LABEL_FLOATING", "LABEL_SINGLE", "SHEET_PIN_UNMATCHED", "HIER_LABEL_UNMATCHED"}},
    };
    return table;
}

TEST(Erc, EachSwitchTurnsItsRulesOff) {
    const DesignBuilder d = everyRule();
    const std::vector<vq::ErcIssue> all = vq::runErc(d.s, vq::ErcSettings{});
    std::set<std::string> every;
    for (const Switch& sw : switches()) every.insert(sw.rules.begin(), sw.rules.end());
    // The table lists 2+2+1+1+1+2+2+4 = 15 codes, so a union of 15 also shows no code is given to
    // two switches.
    ASSERT_EQ(every.size(), 15u);
    // With all switches on, the design must fire exactly these codes, no more and no fewer.
    ASSERT_EQ(codesOf(all), every) << listing(d.s, all);

    vq::ErcSettings none;
    // Every switch off gives no findings at all, so no rule escapes the switches.
    for (const Switch& sw : switches()) none.*sw.flag = false;
    EXPECT_TRUE(vq::runErc(d.s, none).empty());

    for (const Switch& sw : switches()) {
        vq::ErcSettings off;
        // Turning one switch off must remove exactly its codes and keep all the others.
        off.*sw.flag = false;
        std::set<std::string> rest;
        for (const std::string& code : every)
            if (!sw.rules.count(code)) rest.insert(code);
        const std::vector<vq::ErcIssue> without = vq::runErc(d.s, off);
        EXPECT_EQ(codesOf(without), rest) << "switched off: " << *sw.rules.begin() << "\n" << listing(d.s, without);

        // Starting from all off, turning one switch on must produce exactly its codes.
        vq::ErcSettings only = none;
        only.*sw.flag = true;
        const std::vector<vq::ErcIssue> alone = vq::runErc(d.s, only);
        EXPECT_EQ(codesOf(alone), sw.rules) << "switched on alone: " << *sw.rules.begin() << "\n"
                                            << listing(d.s, alone);
    }
}

// The final list is grouped by severity, errors then warnings then infos, and within a severity it
// keeps the order in which the passes produced the findings.
TEST(Erc, FinalOrderIsBySeverityThenPassOrder) {
    const DesignBuilder d = everyRule();
    const std::vector<vq::ErcIssue> all = vq::runErc(d.s, vq::ErcSettings{});
    std::vector<std::string> order;
    for (const vq::ErcIssue& i : all) order.push_back(i.severity + " " + i.code);
    // Nets come power first (GND, VCC), then named (CLK, EN, IN, LONELY, SIG, clk), then the
    // generated names; the net pass follows that order.
    const std::vector<std::string> expected = {
        // errors: net pass (VCC, then U2's net), references, hierarchy
        "error POWER_NOT_DRIVEN", "error OUTPUT_CONFLICT", "error REF_DUPLICATE", "error SHEET_PIN_UNMATCHED",
        // warnings: net pass, pins, wire ends, references, net names, hierarchy
        "warning POWER_SYMBOL_FLOATING", "warning LABEL_FLOATING", "warning LABEL_FLOATING",
        "warning LABEL_FLOATING", "warning LABEL_FLOATING", "warning LABEL_FLOATING", "warning NET_SINGLE_PIN",
        "warning POWER_OUT_CONFLICT", "warning PIN_UNCONNECTED", "warning NC_CONNECTED", "warning WIRE_DANGLING",
        "warning REF_UNANNOTATED", "warning NET_NAME_CASE", "warning HIER_LABEL_UNMATCHED",
        // infos: the net pass's LABEL_SINGLE, produced before most of the warnings
        "info LABEL_SINGLE"};
    // LABEL_SINGLE comes out of the net pass before most warnings but is listed last, as the only
    // info.
    EXPECT_EQ(order, expected) << listing(d.s, all);
}

TEST(Erc, EmptyDesignsGiveNothing) {
    // A default schematic with no connectivity built must give nothing.
    EXPECT_TRUE(vq::runErc(vq::Schematic{}, vq::ErcSettings{}).empty());
    DesignBuilder d;
    // A builder's empty design with its nets built must give nothing too.
    vq::buildConnectivity(d.s);
    EXPECT_TRUE(vq::runErc(d.s, vq::ErcSettings{}).empty());
}

// A finding's position lies on the sheet it names, also when a net's lowest sheet holds
// only a label of it.
TEST(Erc, FindingsLieOnTheSheetOfTheirPosition) {
    DesignBuilder d;
    const int sub = d.sheet("Sub");
    d.label(LabelKind::Global, "DATA", 0, 0);
    d.wire(0, 0, 5, 0);
    d.junction(5, 0);
    d.partAt("U1", "IC", {{"1", "Q", "output", 10, 10}}, sub);
    d.partAt("U2", "IC", {{"1", "Q", "output", 10, 10}}, sub);
    d.label(LabelKind::Global, "DATA", 10, 10, sub);
    vq::buildConnectivity(d.s);
    // Net 0 is DATA, reaching sheets 0 and 1 in that order, with only a label and a wire on sheet
    // 0.
    ASSERT_EQ(d.s.nets.at(0).sheets, (std::vector<int>{0, 1}));
    const std::vector<vq::ErcIssue> all = vq::runErc(d.s, vq::ErcSettings{});
    // The conflict is placed on sheet 1 at the outputs, not on sheet 0, the net's lowest sheet.
    EXPECT_EQ(describeAll(d.s, all, {"OUTPUT_CONFLICT"}),
              std::vector<std::string>{"error OUTPUT_CONFLICT s1 c0 n=DATA @(10, 10): Net DATA has 2 output pins "
                                       "driving each other: U1.1, U2.1"})
        << listing(d.s, all);
}

// The net rules about pins are placed at the first pin they name, on that pin's sheet, even
// when the net's first pin is a part on another sheet.
TEST(Erc, PinRulesArePlacedAtTheFirstPinTheyName) {
    // R1 on the root and a second part's pin on the sub-sheet, joined by the global label DATA.
    auto across = [](DesignBuilder& d, const std::string& type, double x) {
        // The sub-sheet is sheet 1; R1 on the root joins the sub-sheet's wire through global label
        // DATA, so R1 is the net's first pin.
        d.sheet("Sub");
        d.onePin("R1", "passive", 0, 0);
        d.label(LabelKind::Global, "DATA", 0, 0);
        d.wire(5, 10, 10, 10, 1);
        d.label(LabelKind::Global, "DATA", 5, 10, 1);
        // U1's passive pin at the wire end makes U2 component 2 in every case.
        d.partAt("U1", "IC", {{"1", "A", "passive", 10, 10}}, 1);
        d.partAt("U2", "IC", {{"2", "Y", type, x, 10}}, 1);
    };
    const std::vector<Case> cases = {
        {"an output conflict on a sub-sheet",
         [&](DesignBuilder& d) {
             // U2 and U3 drive the net at one point; the finding names U2 first and is placed at
             // its pin on sheet 1, not at R1.
             across(d, "output", 10);
             d.partAt("U3", "IC", {{"3", "Y", "output", 10, 10}}, 1);
         },
         {"error OUTPUT_CONFLICT s1 c2 n=DATA @(10, 10): Net DATA has 2 output pins driving each other: U2.2, U3.3"}},
        {"joined power outputs on a sub-sheet",
         [&](DesignBuilder& d) {
             across(d, "power_out", 10);
             d.partAt("U3", "REG", {{"3", "OUT", "power_out", 10, 10}}, 1);
         },
         {"warning POWER_OUT_CONFLICT s1 c2 n=DATA @(10, 10): Net DATA joins 2 power output pins"}},
        {"an undriven power input on a sub-sheet",
         [&](DesignBuilder& d) {
             // U2 is a lone power input at the label's point (5, 10), so the finding sits there
             // with U2's component index.
             across(d, "power_in", 5);
         },
         {"error POWER_NOT_DRIVEN s1 c2 n=DATA @(5, 10): Power input pins on net DATA are not driven by any power "
          "output or power symbol"}},
    };
    runCases(cases, {"POWER_NOT_DRIVEN", "OUTPUT_CONFLICT", "POWER_OUT_CONFLICT"});
}

// Indices that point nowhere are passed over instead of followed.
TEST(Erc, BadIndicesAreNotFollowed) {
    DesignBuilder d = everyRule();
    // Component 99 does not exist, and pin 7 of component 0 is past its pins; the second is put
    // first in net 0's list.
    d.s.nets[0].pins.push_back({99, 0});
    d.s.nets[0].pins.insert(d.s.nets[0].pins.begin(), vq::PinRef{0, 7});
    // Net 1 keeps only label index 999, which is out of range; everyRule's design has more than
    // two nets.
    d.s.nets[1].labels.assign(1, 999);
    d.s.components[0].pins[0].net = 12345;
    d.s.wires[0].net = 777;
    // A negative pin index and a child sheet index of 50, both beyond the lists they index.
    d.s.sheetSymbols[0].pins.push_back(-3);
    d.s.sheetSymbols[0].childSheet = 50;
    const std::vector<vq::ErcIssue> all = vq::runErc(d.s, vq::ErcSettings{});
    for (const vq::ErcIssue& i : all) {
        // Only the findings' own fields are checked: every sheet in range and every net -1 or a
        // valid index.
        EXPECT_TRUE(i.sheet >= 0 && static_cast<size_t>(i.sheet) < d.s.sheets.size()) << describe(d.s, i);
        EXPECT_TRUE(i.net >= -1 && i.net < static_cast<int>(d.s.nets.size())) << describe(d.s, i);
    }
}

// The whole check on a small two-sheet KiCad design read from files.
TEST(Erc, LoadedHierarchy) {
    std::string err;
    // The data directory comes from the build as VQ_TEST_DATA_DIR; on failure the loader fills
    // err, which the assertion prints.
    const auto s = vq::loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/erc_hier.kicad_sch", &err);
    ASSERT_TRUE(s) << err;
    const std::vector<vq::ErcIssue> all = vq::runErc(*s, vq::ErcSettings{});
    // All findings are compared, not one pass's; the list shows the severity grouping on a loaded
    // design.
    EXPECT_EQ(describeAll(*s, all),
              (std::vector<std::string>{
                  "error SHEET_PIN_UNMATCHED s0 c- n=- @(50, 20): Sheet pin 'IN' on Power has no hierarchical label "
                  "inside the sheet",
                  "warning LABEL_FLOATING s1 c- n=EN @(10, 40): Label 'EN' is not attached to any wire or pin",
                  "warning LABEL_FLOATING s0 c- n=IN @(70, 25): Label 'IN' is not attached to any wire or pin",
                  "warning NET_SINGLE_PIN s0 c0 n=Net-(R1-Pad1) @(20, 20): Net Net-(R1-Pad1) only reaches R1 pin 1 "
                  "(~) " + kDash + " a wire goes nowhere",
                  "warning PIN_UNCONNECTED s0 c0 n=Net-(R1-Pad2) @(20, 27.62): R1 pin 2 (~, passive) is not "
                  "connected",
                  "warning PIN_UNCONNECTED s1 c1 n=Net-(R2-Pad2) @(20, 27.62): R2 pin 2 (~, passive) is not "
                  "connected",
                  "warning WIRE_DANGLING s0 c- n=Net-(R1-Pad1) @(30, 20): Wire end at (30, 20) on net Net-(R1-Pad1) "
                  "connects to nothing",
                  "warning HIER_LABEL_UNMATCHED s1 c- n=- @(10, 40): Hierarchical label 'EN' in sheet Power has no "
                  "matching sheet pin on the parent",
              }))
        << listing(*s, all);
}

// A directive label holds the wire end it sits on, and names or joins nothing: the label
// SIG's wire ends on one whose text is OTHER, the label OTHER's wire ends in the open.
TEST(Erc, LoadedDirectiveLabelHoldsAWireEnd) {
    std::string err;
    const auto s = vq::loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/erc_directive.kicad_sch", &err);
    ASSERT_TRUE(s) << err;
    const std::vector<vq::ErcIssue> all = vq::runErc(*s, vq::ErcSettings{});
    // Only OTHER's wire dangles; SIG's wire end is held by the directive label it sits on.
    EXPECT_EQ(describeAll(*s, all, {"WIRE_DANGLING"}),
              (std::vector<std::string>{"warning WIRE_DANGLING s0 c- n=OTHER @(40, 10): Wire end at (40, 10) on net "
                                        "OTHER connects to nothing"}))
        << listing(*s, all);
    std::vector<std::string> nets;
    // Two nets with one label each and two labels in all: the directive label is not among the
    // schematic's labels.
    for (const vq::Net& n : s->nets) nets.push_back(n.name + " " + std::to_string(n.labels.size()));
    EXPECT_EQ(nets, (std::vector<std::string>{"OTHER 1", "SIG 1"}));
    EXPECT_EQ(s->labels.size(), 2u);
}

// The wire-end pass, written as a walk over every wire for every open end.
// `insideHits` counts the ends that only the inside test connected.
std::vector<std::string> danglingByWalk(const vq::Schematic& s, int& insideHits) {
    // Counts how many non-bus wire ends fall on each point key; a count of two or more means
    // another end meets there, so a zero-length wire holds itself.
    std::map<vq::PointKey, int> ends;
    std::set<vq::PointKey> attached;
    for (const vq::Wire& w : s.wires) {
        if (w.bus) continue;
        ++ends[vq::makePointKey(w.sheet, {w.x1, w.y1})];
        ++ends[vq::makePointKey(w.sheet, {w.x2, w.y2})];
    }
    // Only pins, labels and junctions are collected as holders; the random drawings place no other
    // kind of item.
    for (const vq::Component& c : s.components)
        for (const vq::Pin& p : c.pins) attached.insert(vq::makePointKey(c.sheet, {p.x, p.y}));
    for (const vq::Label& l : s.labels) attached.insert(vq::makePointKey(l.sheet, {l.x, l.y}));
    for (const vq::Junction& j : s.junctions) attached.insert(vq::makePointKey(j.sheet, {j.x, j.y}));
    std::vector<std::string> out;
    for (size_t wi = 0; wi < s.wires.size(); ++wi) {
        const vq::Wire& w = s.wires[wi];
        if (w.bus) continue;
        for (const vq::Point& p : {vq::Point{w.x1, w.y1}, vq::Point{w.x2, w.y2}}) {
            const vq::PointKey key = vq::makePointKey(w.sheet, p);
            // An end held by another end or an attached item is skipped before the slower inside
            // test.
            if (ends[key] >= 2 || attached.count(key)) continue;
            bool inside = false;
            // Tries every other non-bus wire on the same sheet, stopping at the first whose
            // segment passes within 0.02 of the end.
            for (size_t oi = 0; oi < s.wires.size() && !inside; ++oi) {
                const vq::Wire& o = s.wires[oi];
                inside = oi != wi && !o.bus && o.sheet == w.sheet &&
                         vq::pointOnSegment(p, {o.x1, o.y1}, {o.x2, o.y2}, 0.02);
            }
            if (inside) ++insideHits;
            // Wire order, then end order, with std::to_string's six decimals, is the form the test
            // builds from the findings, so both must list ends in one order.
            if (!inside) out.push_back(std::to_string(w.sheet) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
        }
    }
    return out;
}

// The indexed wire-end pass finds exactly what the walk over all wires finds, on crowded
// random drawings with ends near and on other wires, long and far-out wires and NaN.
TEST(Erc, WireEndIndexMatchesTheWalk) {
    // A fixed seed makes every run draw the same designs, so a failing round can be reproduced.
    std::mt19937 rng(12345);
    int insideHits = 0;
    size_t danglingEnds = 0;
    // Zeros are repeated so most points fall exactly on grid points; the rest fall within the key
    // rounding, just inside 0.02, or just outside it.
    const double offsets[] = {0, 0, 0, 0.0004, -0.0004, 0.001, 0.015, -0.019, 0.021, 1e-5};
    // A grid multiple of 1.27 below `cells` steps, plus one of the offsets.
    auto coord = [&](int cells) {
        return 1.27 * static_cast<double>(rng() % static_cast<unsigned>(cells)) + offsets[rng() % 10];
    };
    for (int round = 0; round < 40; ++round) {
        DesignBuilder d;
        d.sheet("Sub");
        const int wires = 20 + round * 10;
        for (int i = 0; i < wires; ++i) {
            const int sheet = static_cast<int>(rng() % 2);
            // One round in four spreads wires over 400 cells, a wider sheet with fewer meetings.
            const int span = round % 4 == 0 ? 400 : 30;
            const double x1 = coord(span), y1 = coord(span);
            switch (rng() % 6) {
                case 0: d.wire(x1, y1, x1 + coord(10), y1 + coord(10), sheet); break;  // diagonal
                case 1: d.wire(x1, y1, x1, y1 + coord(span), sheet); break;
                case 2: d.wire(x1, y1, x1 + coord(span), y1, sheet); break;
                // 600 cells long and running to the left, so ends reach negative coordinates and
                // cross many other wires.
                case 3: d.wire(x1, y1, x1 - 600 * 1.27, y1, sheet); break;          // long
                // The sixth argument marks about a third of these wires as buses, which hold no
                // ends and never dangle.
                case 4: d.wire(x1, y1, x1 + coord(5), y1, sheet, rng() % 3 == 0); break;
                default: d.wire(x1, y1, x1, y1 - coord(5), sheet); break;
            }
        }
        // Extreme lengths, a NaN end and an infinite end must still give the same answer as the
        // walk.
        d.wire(-3e9, 5, 3e9, 5);  // beyond the grid
        d.wire(2.54, 5, 2.54, 3e9);
        d.wire(std::numeric_limits<double>::quiet_NaN(), 1, 5, 1);
        d.wire(1, std::numeric_limits<double>::infinity(), 1, 1);
        // Junctions land on grid points with offsets and on either sheet, holding some ends.
        for (int i = 0; i < wires / 5; ++i) d.junction(coord(30), coord(30), static_cast<int>(rng() % 2));
        std::vector<std::string> got;
        for (const vq::ErcIssue& i : vq::runErc(d.s, vq::ErcSettings{}))
            if (i.code == "WIRE_DANGLING")
                got.push_back(std::to_string(i.sheet) + " " + std::to_string(i.at.x) + " " + std::to_string(i.at.y));
        const std::vector<std::string> want = danglingByWalk(d.s, insideHits);
        // Stops at the first round that differs, naming it.
        ASSERT_EQ(got, want) << "round " << round;
        danglingEnds += want.size();
    }
    // The drawings must exercise both outcomes of the inside test.
    EXPECT_GT(insideHits, 100);
    EXPECT_GT(danglingEnds, 1000u);
}

}  // namespace
