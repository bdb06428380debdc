#include "connectivity.h"
#include "connectivity_internal.h"
#include "geometry.h"

#include "design_builder.h"
#include "kicad_reader.h"
#include "power_names.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using vq::LabelKind;

// Checks what every built design must satisfy: each wire, pin, label and junction
// has a valid net; a net lists an item exactly when the item names that net; member
// lists are ascending; sheets, aliases, power flags and the net order are consistent.
void expectInvariants(const vq::Schematic& s) {
    const int n = static_cast<int>(s.nets.size());
    size_t wires = 0, pins = 0, labels = 0, junctions = 0, listedPins = 0;
    for (int i = 0; i < n; ++i) {
        const vq::Net& net = s.nets[static_cast<size_t>(i)];
        SCOPED_TRACE("net " + std::to_string(i) + " " + net.name);
        EXPECT_FALSE(net.wires.empty() && net.pins.empty() && net.labels.empty() && net.junctions.empty());
        EXPECT_TRUE(std::is_sorted(net.wires.begin(), net.wires.end()));
        EXPECT_TRUE(std::is_sorted(net.pins.begin(), net.pins.end()));
        EXPECT_TRUE(std::is_sorted(net.labels.begin(), net.labels.end()));
        EXPECT_TRUE(std::is_sorted(net.junctions.begin(), net.junctions.end()));
        std::set<int> sheets;
        for (int w : net.wires) {
            ASSERT_TRUE(w >= 0 && w < static_cast<int>(s.wires.size()));
            EXPECT_EQ(s.wires[static_cast<size_t>(w)].net, i);
            sheets.insert(s.wires[static_cast<size_t>(w)].sheet);
        }
        for (const vq::PinRef& r : net.pins) {
            ASSERT_TRUE(r.component >= 0 && r.component < static_cast<int>(s.components.size()));
            const vq::Component& c = s.components[static_cast<size_t>(r.component)];
            ASSERT_TRUE(r.pin >= 0 && r.pin < static_cast<int>(c.pins.size()));
            EXPECT_EQ(c.pins[static_cast<size_t>(r.pin)].net, i);
            sheets.insert(c.sheet);
        }
        for (int l : net.labels) {
            ASSERT_TRUE(l >= 0 && l < static_cast<int>(s.labels.size()));
            EXPECT_EQ(s.labels[static_cast<size_t>(l)].net, i);
            sheets.insert(s.labels[static_cast<size_t>(l)].sheet);
        }
        for (int j : net.junctions) {
            ASSERT_TRUE(j >= 0 && j < static_cast<int>(s.junctions.size()));
            EXPECT_EQ(s.junctions[static_cast<size_t>(j)].net, i);
        }
        wires += net.wires.size();
        listedPins += net.pins.size();
        labels += net.labels.size();
        junctions += net.junctions.size();
        EXPECT_EQ(net.sheets, std::vector<int>(sheets.begin(), sheets.end()));
        std::set<std::string> aliases(net.aliases.begin(), net.aliases.end());
        EXPECT_EQ(aliases.size(), net.aliases.size());
        EXPECT_EQ(aliases.count(net.name), 0u);
        // Power by a power name, whichever name won, or by the name as the design wrote it.
        bool holdsPowerName = false;
        for (const vq::PinRef& r : net.pins) {
            const vq::Component& c = s.components[static_cast<size_t>(r.component)];
            holdsPowerName = holdsPowerName || vq::supplyNameOf(c, c.pins[static_cast<size_t>(r.pin)]);
        }
        for (int l : net.labels) holdsPowerName = holdsPowerName || s.labels[static_cast<size_t>(l)].kind == LabelKind::Power;
        EXPECT_EQ(net.power, holdsPowerName || (net.nameSource != "auto" && vq::looksLikePowerNet(net.bareName())));
        if (!net.plainName.empty()) {
            EXPECT_NE(net.plainName, net.name);
            EXPECT_NE(net.name.find(net.plainName), std::string::npos);
        }
        EXPECT_TRUE(net.nameSource == "power" || net.nameSource == "global_label" ||
                    net.nameSource == "hier_label" || net.nameSource == "sheet_pin" ||
                    net.nameSource == "label" || net.nameSource == "auto");
        if (i > 0) {
            const vq::Net& prev = s.nets[static_cast<size_t>(i - 1)];
            const auto key = [](const vq::Net& x) {
                return std::make_tuple(x.nameSource == "auto", !x.power, x.name);
            };
            EXPECT_LE(key(prev), key(net));
        }
    }
    // One net per name.
    std::set<std::string> names;
    for (const vq::Net& net : s.nets) EXPECT_TRUE(names.insert(net.name).second) << net.name;
    // Every item has a valid net; with the checks above, each is listed exactly once.
    for (const vq::Wire& w : s.wires) EXPECT_TRUE(w.net >= 0 && w.net < n);
    for (const vq::Component& c : s.components)
        for (const vq::Pin& p : c.pins) {
            EXPECT_TRUE(p.net >= 0 && p.net < n);
            ++pins;
        }
    for (const vq::Label& l : s.labels) EXPECT_TRUE(l.net >= 0 && l.net < n);
    for (const vq::Junction& j : s.junctions) EXPECT_TRUE(j.net >= 0 && j.net < n);
    EXPECT_EQ(wires, s.wires.size());
    EXPECT_EQ(listedPins, pins);
    EXPECT_EQ(labels, s.labels.size());
    EXPECT_EQ(junctions, s.junctions.size());
}

using vqtest::DesignBuilder;

// Forms the nets of a drawn design and checks the invariants every built design keeps.
void build(DesignBuilder& d) {
    d.connect();
    expectInvariants(d.s);
}

TEST(PointKey, MicrometresRoundedHalfAwayFromZero) {
    struct Row {
        double x, y;
        std::int64_t kx, ky;
    } rows[] = {
        {10.0, 20.0, 10000, 20000},
        {10.0004, 20.0, 10000, 20000},    // within half a micrometre: the same point
        {10.001, 20.0, 10001, 20000},     // one micrometre: another point
        {0.0025, -0.0025, 3, -3},         // halves go away from zero on both sides
        {-12.7, 2.54, -12700, 2540},
    };
    for (const Row& r : rows) {
        const vq::PointKey k = vq::makePointKey(3, vq::Point{r.x, r.y});
        EXPECT_EQ(k.sheet, 3);
        EXPECT_EQ(k.x, r.kx) << r.x;
        EXPECT_EQ(k.y, r.ky) << r.y;
    }
    EXPECT_NE(vq::makePointKey(0, {1, 1}), vq::makePointKey(1, {1, 1}));
    EXPECT_TRUE(vq::makePointKey(0, {5, 1}) < vq::makePointKey(1, {0, 0}));  // sheet first
    EXPECT_TRUE(vq::makePointKey(0, {1, 9}) < vq::makePointKey(0, {2, 0}));  // then x, then y
    // Coordinates no file can mean still give a defined key instead of undefined behaviour.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(vq::makePointKey(0, {nan, 0}), vq::makePointKey(0, {nan, 0}));
    EXPECT_EQ(vq::makePointKey(0, {1e300, 0}), vq::makePointKey(0, {std::numeric_limits<double>::infinity(), 0}));

    // Every finite value in range rounds exactly as std::llround would: near halves, near
    // the end of the fraction bits (2^52 and 2^53 micrometres), and at random scales.
    std::vector<double> xs = {0.0005, -0.0005, 0.0015, -0.0025, 4503599627370.4995, 4503599627370.5,
                              -4503599627370.5005, 9007199254740.993, -9007199254740.991, 9.1e12};
    for (const double x : {0.0005, -0.0005, 0.0015, 4503599627370.5})
        xs.push_back(std::nextafter(x, 0.0)), xs.push_back(std::nextafter(x, x * 2));
    std::mt19937_64 random(21);
    for (int i = 0; i < 10000; ++i)
        xs.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), i % 43));
    for (const double x : xs) EXPECT_EQ(vq::makePointKey(0, {x, 0}).x, std::llround(x * 1000.0)) << x;
}

TEST(PointOnSegment, InsideOnlyAndWithinTolerance) {
    struct Row {
        const char* why;
        vq::Point p, a, b;
        bool on;
    } rows[] = {
        {"middle of a horizontal wire", {10, 0}, {0, 0}, {20, 0}, true},
        {"0.019 beside", {10, 0.019}, {0, 0}, {20, 0}, true},
        {"0.021 beside", {10, 0.021}, {0, 0}, {20, 0}, false},
        {"diagonal", {5, 5}, {0, 0}, {10, 10}, true},
        {"at an end", {0, 0}, {0, 0}, {20, 0}, false},
        {"within the end region", {0.00001, 0}, {0, 0}, {20, 0}, false},
        {"beyond the far end", {20.01, 0}, {0, 0}, {20, 0}, false},
        {"zero length", {0, 0}, {0, 0}, {0, 0}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(vq::pointOnSegment(r.p, r.a, r.b, 0.02), r.on) << r.why;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(vq::pointOnSegment({nan, 0}, {0, 0}, {20, 0}, 0.02));
}

TEST(UnionFind, JoinsTransitively) {
    vq::UnionFind f;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.add(), i);
    f.unite(0, 1);
    f.unite(2, 3);
    f.unite(1, 3);
    f.unite(3, 3);
    EXPECT_EQ(f.find(0), f.find(2));
    EXPECT_NE(f.find(0), f.find(4));
    EXPECT_EQ(f.find(5), 5);
    EXPECT_EQ(f.size(), 6);
}

// Two probe pins, R1 pin 1 at `a` and R2 pin 1 at `b`, drawn after `draw`:
// are they on one net? With `labelAtB`, a local label shares R2's point: a pin
// joins a wire only at its ends, a label also on its inside.
struct JoinCase {
    const char* why;
    std::function<void(DesignBuilder&)> draw;
    vq::Point a, b;
    bool joined;
    bool labelAtB = false;
};

TEST(Connectivity, JoinsByGeometry) {
    const JoinCase cases[] = {
        {"wire ends 0.0004 mm apart are one point",
         [](DesignBuilder& d) { d.wire(0, 20, 10, 20); d.wire(10.0004, 20, 30, 20); }, {0, 20}, {30, 20}, true},
        {"wire ends 0.001 mm apart stay apart",
         [](DesignBuilder& d) { d.wire(0, 20, 10, 20); d.wire(10.001, 20, 30, 20); }, {0, 20}, {30, 20}, false},
        {"a wire end on the inside of another wire joins without a dot",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); d.wire(10, 0, 10, 15); }, {0, 0}, {10, 15}, true},
        {"a label 0.019 mm beside a wire's inside joins it",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); }, {0, 0}, {10, 0.019}, true, true},
        {"a label 0.021 mm beside a wire's inside does not",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); }, {0, 0}, {10, 0.021}, false, true},
        {"a pin on a wire's inside does not join it",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); }, {0, 0}, {10, 0}, false},
        {"a pin on a wire's inside joins it through a junction dot on its point",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); d.junction(10, 0); }, {0, 0}, {10, 0}, true},
        {"a pin on a wire's inside joins it through a no-connect marker on its point",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); d.noConnect(10, 0); }, {0, 0}, {10, 0}, true},
        {"a pin on a wire's inside joins it through another wire's end on its point",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); d.wire(10, 0, 10, 10); }, {0, 0}, {10, 0}, true},
        {"a pin on a wire's inside joins it through a sheet pin on its point",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0); d.sheetPin(d.sheetSymbol(0, -1), "P", 10, 0); }, {0, 0}, {10, 0},
         true},
        {"a pin in a long wire's end region with another key does not join",
         [](DesignBuilder& d) { d.wire(0, 0, 1000, 0); }, {1000, 0}, {0.0006, 0}, false},
        {"a pin in the end region with the end's key joins",
         [](DesignBuilder& d) { d.wire(0, 0, 1000, 0); }, {1000, 0}, {0.0004, 0}, true},
        {"wires that merely cross stay apart",
         [](DesignBuilder& d) { d.wire(0, 10, 20, 10); d.wire(10, 0, 10, 20); }, {0, 10}, {10, 0}, false},
        {"a junction dot on the crossing joins both",
         [](DesignBuilder& d) { d.wire(0, 10, 20, 10); d.wire(10, 0, 10, 20); d.junction(10, 10); }, {0, 10}, {10, 0}, true},
        {"a label anchor on the crossing joins both",
         [](DesignBuilder& d) { d.wire(0, 10, 20, 10); d.wire(10, 0, 10, 20); d.label(LabelKind::Local, "X", 10, 10); },
         {0, 10}, {10, 0}, true},
        {"a no-connect marker on the crossing joins both",
         [](DesignBuilder& d) { d.wire(0, 10, 20, 10); d.wire(10, 0, 10, 20); d.noConnect(10, 10); }, {0, 10}, {10, 0}, true},
        {"a pin on the crossing joins neither",
         [](DesignBuilder& d) { d.wire(0, 10, 20, 10); d.wire(10, 0, 10, 20); d.partAt("U9", {{"1", 10, 10}}); },
         {0, 10}, {10, 0}, false},
        {"a point 0.01 mm off a wire in the next grid row does not join",
         [](DesignBuilder& d) { d.wire(0, 9.995, 20, 9.995); }, {0, 9.995}, {5, 10.005}, false, true},
        {"the same distance inside the wire's own row joins",
         [](DesignBuilder& d) { d.wire(0, 9.995, 20, 9.995); }, {0, 9.995}, {5, 9.985}, true, true},
        {"a diagonal wire reaches points in every cell it crosses",
         [](DesignBuilder& d) { d.wire(0, 0, 100, 50); }, {0, 0}, {60, 30}, true, true},
        {"the same position on another sheet is another point",
         [](DesignBuilder& d) { d.wire(0, 0, 20, 0, 1); }, {0, 0}, {10, 0}, false},
        {"a bus entry joins nothing",
         [](DesignBuilder& d) {
             d.wire(0, 0, 10, 0);
             d.s.busEntries.push_back(vq::BusEntry{10, 0, 2.54, 2.54, 0});
             d.wire(12.54, 2.54, 30, 2.54);
         },
         {0, 0}, {30, 2.54}, false},
        {"a wire spanning kilometres still joins a point on it",
         [](DesignBuilder& d) { d.wire(-1e7, 0, 1e7, 0); }, {-1e7, 0}, {5, 0}, true, true},
        {"a point on a huge diagonal wire joins it",
         [](DesignBuilder& d) { d.wire(0, 0, 1e6, 1e6); }, {0, 0}, {5000, 5000}, true, true},
        {"a very long wire keeps the grid-row rule",
         [](DesignBuilder& d) { d.wire(-1e7, 9.995, 1e7, 9.995); }, {-1e7, 9.995}, {5, 10.005}, false, true},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.why);
        DesignBuilder d;
        c.draw(d);
        const int r1 = d.partAt("R1", {{"1", c.a.x, c.a.y}});
        const int r2 = d.partAt("R2", {{"1", c.b.x, c.b.y}});
        if (c.labelAtB) d.label(LabelKind::Local, "PROBE", c.b.x, c.b.y);
        build(d);
        EXPECT_EQ(d.pinNet(r1) == d.pinNet(r2), c.joined);
    }
}

// A part's hidden supply pin that happens to lie on a signal wire (as in designs brought over
// from other programs) stays on its supply; a label lying on a wire names it.
TEST(Connectivity, HiddenPinInsideAWireStaysOffItALabelJoinsIt) {
    DesignBuilder d;
    d.wire(0, 0, 20, 0);
    const int r1 = d.partAt("R1", {{"1", 0, 0}});
    const int r2 = d.partAt("R2", {{"1", 20, 0}});
    const int u1 = d.supplyPin("U1", "VCC", 10, 0);
    const int vcc = d.power("#PWR1", "VCC", 50, 50);
    d.wire(0, 30, 20, 30);
    const int r3 = d.partAt("R3", {{"1", 0, 30}});
    const int sda = d.label(LabelKind::Global, "SDA", 10, 30);
    build(d);
    EXPECT_EQ(d.pinNet(r1), d.pinNet(r2));
    EXPECT_EQ(d.net(d.pinNet(r1)).name, "Net-(R1-Pad1)");
    EXPECT_NE(d.pinNet(u1), d.pinNet(r1));
    EXPECT_EQ(d.pinNet(u1), d.pinNet(vcc));
    EXPECT_EQ(d.pinNet(r3), d.labelNet(sda));
    EXPECT_EQ(d.net(d.labelNet(sda)).name, "SDA");
}

TEST(Connectivity, BusWiresJoinOnlyBusWires) {
    DesignBuilder d;
    const int b1 = d.bus(0, 0, 50, 0);
    const int b2 = d.bus(50, 0, 50, 30);           // shares an end: joined
    const int b3 = d.bus(25, 0, 25, -20);          // end on b1's inside: not joined
    const int w = d.wire(50, 30, 70, 30);          // ordinary wire at a bus end
    const int lab = d.label(LabelKind::Local, "D0", 0, 0);
    const int j = d.junction(50, 0);
    const int u = d.partAt("U1", {{"1", 10, 0}});    // pin on a bus's inside
    build(d);
    EXPECT_EQ(d.wireNet(b1), d.wireNet(b2));
    EXPECT_NE(d.wireNet(b1), d.wireNet(b3));
    EXPECT_NE(d.wireNet(b2), d.wireNet(w));
    EXPECT_NE(d.wireNet(b1), d.labelNet(lab));
    EXPECT_NE(d.wireNet(b1), d.s.junctions[static_cast<size_t>(j)].net);
    EXPECT_NE(d.wireNet(b1), d.pinNet(u));
    const vq::Net& bus = d.net(d.wireNet(b1));
    EXPECT_TRUE(bus.bus);
    EXPECT_EQ(bus.name, "Bus-1");
    EXPECT_EQ(bus.nameSource, "auto");
    EXPECT_EQ(d.net(d.wireNet(b3)).name, "Bus-2");
    EXPECT_FALSE(d.net(d.wireNet(w)).bus);
}

TEST(Connectivity, LocalLabelsJoinWithinTheirSheetAndCaseMatters) {
    DesignBuilder d(2);
    const int a = d.label(LabelKind::Local, "SDA", 0, 0);
    const int b = d.label(LabelKind::Local, "SDA", 50, 50);
    const int other = d.label(LabelKind::Local, "SDA", 0, 0, 1);
    const int lower = d.label(LabelKind::Local, "sda", 80, 80);
    const int spaced = d.label(LabelKind::Local, "SDA ", 90, 90);
    build(d);
    EXPECT_EQ(d.labelNet(a), d.labelNet(b));
    EXPECT_NE(d.labelNet(a), d.labelNet(other));
    EXPECT_NE(d.labelNet(a), d.labelNet(lower));
    EXPECT_NE(d.labelNet(a), d.labelNet(spaced));
    // Two unconnected nets of one label text take their sheet paths.
    EXPECT_EQ(d.net(d.labelNet(a)).name, "/SDA");
    EXPECT_EQ(d.net(d.labelNet(other)).name, "/Sheet 1/SDA");
    EXPECT_EQ(d.net(d.labelNet(other)).bareName(), "SDA");
}

TEST(Connectivity, NetsOfOneTextOnManySheetsTakeTheirPathsInNameOrder) {
    DesignBuilder d(40);
    std::vector<int> labels;
    for (int sheet = 39; sheet >= 0; --sheet) labels.push_back(d.label(LabelKind::Local, "X", 0, 0, sheet));
    build(d);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int sheet = 39 - static_cast<int>(i);
        const vq::Net& net = d.net(d.labelNet(labels[i]));
        EXPECT_EQ(net.name, sheet == 0 ? "/X" : "/Sheet " + std::to_string(sheet) + "/X");
        EXPECT_EQ(net.plainName, "X");
    }
    EXPECT_TRUE(std::is_sorted(d.s.nets.begin(), d.s.nets.end(),
                               [](const vq::Net& a, const vq::Net& b) { return a.name < b.name; }));
}

TEST(Connectivity, GlobalLabelsJoinAcrossSheets) {
    DesignBuilder d(3);
    const int a = d.label(LabelKind::Global, "CLK", 0, 0, 0);
    const int b = d.label(LabelKind::Global, "CLK", 0, 0, 2);
    const int local = d.label(LabelKind::Local, "CLK", 10, 10, 1);  // a sheet without the global label
    build(d);
    EXPECT_EQ(d.labelNet(a), d.labelNet(b));
    EXPECT_NE(d.labelNet(a), d.labelNet(local));
    EXPECT_EQ(d.net(d.labelNet(a)).sheets, (std::vector<int>{0, 2}));
}

TEST(Connectivity, HierarchicalLabelJoinsSheetPinsOfItsSheet) {
    DesignBuilder d(3);
    const int sym = d.sheetSymbol(0, 2);
    const int clkPin = d.sheetPin(sym, "CLK", 100, 10);
    const int dataPin = d.sheetPin(sym, "DATA", 100, 20);
    const int unloaded = d.sheetSymbol(0, -1);
    const int orphan = d.sheetPin(unloaded, "CLK", 200, 10);
    const int clk = d.label(LabelKind::Hierarchical, "CLK", 5, 5, 2);
    const int clkLower = d.label(LabelKind::Hierarchical, "clk", 15, 5, 2);
    const int onOtherSheet = d.label(LabelKind::Hierarchical, "DATA", 5, 5, 1);
    const int r1 = d.partAt("R1", {{"1", 80, 10}});
    d.wire(80, 10, 100, 10);
    build(d);
    EXPECT_EQ(d.labelNet(clk), d.labelNet(clkPin));
    EXPECT_EQ(d.labelNet(clk), d.pinNet(r1));
    EXPECT_NE(d.labelNet(clkLower), d.labelNet(clkPin));
    EXPECT_NE(d.labelNet(orphan), d.labelNet(clkPin));
    EXPECT_NE(d.labelNet(onOtherSheet), d.labelNet(dataPin));
    const vq::Net& net = d.net(d.labelNet(clk));
    EXPECT_EQ(net.name, "/Sheet 2/CLK");  // the orphan sheet pin's net is called CLK too
    EXPECT_EQ(net.bareName(), "CLK");
    EXPECT_EQ(net.nameSource, "hier_label");
    EXPECT_EQ(d.net(d.labelNet(orphan)).name, "/CLK");
    EXPECT_EQ(net.sheets, (std::vector<int>{0, 2}));
    EXPECT_EQ(d.net(d.labelNet(dataPin)).nameSource, "sheet_pin");
}

TEST(Connectivity, PowerNamesJoinAcrossSheets) {
    DesignBuilder d(2);
    const int p1 = d.power("#PWR01", "+5V", 0, 0, 0);
    const int p2 = d.power("#PWR02", "+5V", 0, 0, 1);
    const int empty1 = d.power("#PWR03", "", 30, 30, 0);
    const int empty2 = d.power("#PWR04", "", 30, 30, 1);
    const int vccSym = d.power("#PWR05", "VCC", 60, 60, 1);
    const int u1 = d.partAt("U1", {{"1", 10, 10, "IN"}, {"8", 40, 40, "VCC", true}, {"4", 0, 50, "", true}});
    const int u2 = d.partAt("U2", {{"4", 0, 70, "", true}});
    const int u3 = d.partAt("U3", {{"7", 0, 90, "~", true}});  // "~" is the file's "no name"
    const int u4 = d.partAt("U4", {{"7", 0, 110, "~", true}}, 1);
    const int glob = d.label(LabelKind::Global, "VCC", 90, 90);
    const int gnd = d.label(LabelKind::Global, "GND", 100, 100);
    const int gndSym = d.power("#PWR06", "GND", 120, 120);
    const int powerLabel = d.label(LabelKind::Power, "VCC", 140, 140, 1);
    build(d);
    EXPECT_EQ(d.pinNet(p1), d.pinNet(p2));
    EXPECT_NE(d.pinNet(empty1), d.pinNet(empty2));          // an empty value joins nothing by name
    EXPECT_EQ(d.net(d.pinNet(empty1)).name, "Net-(#PWR03-Pad1)");
    EXPECT_EQ(d.pinNet(u1, 1), d.pinNet(vccSym));            // hidden VCC pin reaches the VCC symbol
    EXPECT_EQ(d.pinNet(u1, 1), d.labelNet(powerLabel));      // and a power label VCC
    EXPECT_EQ(d.pinNet(u1, 1), d.labelNet(glob));            // and a global label VCC
    EXPECT_NE(d.pinNet(u1, 2), d.pinNet(u2));                // hidden power pins without a name join nothing
    EXPECT_NE(d.pinNet(u3), d.pinNet(u4));
    EXPECT_EQ(d.net(d.pinNet(u3)).name, "Net-(U3-Pad7)");
    EXPECT_EQ(d.labelNet(gnd), d.pinNet(gndSym));            // global labels and power names are one family
    const vq::Net& rail = d.net(d.pinNet(p1));
    EXPECT_EQ(rail.name, "+5V");
    EXPECT_EQ(rail.nameSource, "power");
    EXPECT_TRUE(rail.power);
    EXPECT_EQ(rail.sheets, (std::vector<int>{0, 1}));
    // The global label outranks the power name of the same text; the net stays a power net.
    EXPECT_EQ(d.net(d.labelNet(glob)).name, "VCC");
    EXPECT_EQ(d.net(d.labelNet(glob)).nameSource, "global_label");
    EXPECT_TRUE(d.net(d.labelNet(glob)).power);
}

TEST(Connectivity, NoConnectMarkersFlagThePinsTheyReachByPosition) {
    DesignBuilder d(2);
    const int u1 = d.partAt("U1", {{"4", 0, 40}, {"5", 0, 50}});
    d.noConnect(0, 50);
    const int r1 = d.partAt("R1", {{"1", 100, 0}, {"2", 100, 20}});
    const int c1 = d.partAt("C1", {{"1", 150, 20}, {"2", 150, 0}});
    d.wire(100, 0, 150, 0);
    d.noConnect(120, 0);                               // on the wire's inside
    const int r2 = d.partAt("R2", {{"1", 200, 0}});
    d.wire(200, 0, 220, 0);
    d.noConnect(220, 0);                               // at a wire's end
    d.noConnect(300, 300);                             // touches nothing
    // Through a label, a supply name or a sheet pin the marker's net reaches pins it does not flag.
    const int r3 = d.partAt("R3", {{"1", 0, 100}});
    d.wire(0, 100, 10, 100);
    d.label(LabelKind::Local, "SPARE", 10, 100);
    d.noConnect(0, 100);
    const int r4 = d.partAt("R4", {{"1", 30, 100}});
    d.wire(30, 100, 40, 100);
    d.label(LabelKind::Local, "SPARE", 40, 100);
    const int gnd1 = d.power("#PWR01", "GND", 0, 150);
    d.noConnect(0, 150);
    const int gnd2 = d.power("#PWR02", "GND", 30, 150);
    const int r5 = d.partAt("R5", {{"1", 30, 150}});
    const int sub = d.sheetSymbol("Sub", 0, 1, 100, 100, {"~{WP}"});  // its pin at (120, 105)
    d.noConnect(120, 105);
    d.label(LabelKind::Hierarchical, "~{WP}", 0, 0, 1);
    d.wire(0, 0, 10, 0, 1);
    const int j1 = d.partAt("J1", {{"11", 0, 0}}, 1);
    const int r6 = d.partAt("R6", {{"1", 10, 0}}, 1);
    build(d);
    EXPECT_TRUE(d.pinNoConnect(u1, 1));
    EXPECT_FALSE(d.pinNoConnect(u1, 0));
    EXPECT_TRUE(d.pinNoConnect(r1, 0));
    EXPECT_TRUE(d.pinNoConnect(c1, 1));
    EXPECT_FALSE(d.pinNoConnect(r1, 1));
    EXPECT_FALSE(d.pinNoConnect(c1, 0));
    EXPECT_TRUE(d.pinNoConnect(r2, 0));
    EXPECT_EQ(d.s.noConnects.size(), 7u);
    EXPECT_EQ(d.pinNet(r3), d.pinNet(r4));
    EXPECT_TRUE(d.pinNoConnect(r3));
    EXPECT_FALSE(d.pinNoConnect(r4));
    EXPECT_EQ(d.pinNet(gnd1), d.pinNet(r5));
    EXPECT_TRUE(d.pinNoConnect(gnd1));
    EXPECT_FALSE(d.pinNoConnect(gnd2));
    EXPECT_FALSE(d.pinNoConnect(r5));
    EXPECT_EQ(d.pinNet(j1), d.pinNet(r6));
    EXPECT_EQ(d.pinNet(j1), d.labelNet(d.s.sheetSymbols[static_cast<size_t>(sub)].pins.at(0)));
    EXPECT_FALSE(d.pinNoConnect(j1));
    EXPECT_FALSE(d.pinNoConnect(r6));
}

// KiCad never connects a pin of type no_connect to anything at its point: each is a net of its own.
TEST(Connectivity, NoConnectPinsJoinNothing) {
    DesignBuilder d;
    const int u21 = d.partAt("U21", "eMMC",
                             {{"A1", "NC", "no_connect", 0, 0, true},
                              {"A2", "NC", "no_connect", 0, 0, true},
                              {"A3", "NC", "no_connect", 0, 0, true},
                              {"A4", "NC", "no_connect", 20, 0}});
    const int r1 = d.partAt("R1", {{"1", 30, 0}});
    const int wire = d.wire(20, 0, 30, 0);
    d.noConnect(0, 0);   // flags the stack, and what else it touches
    d.noConnect(25, 0);  // flags the wire's pin, not the no_connect pin at its other end
    const int r2 = d.partAt("R2", {{"1", 0, 0}});
    const int label = d.label(LabelKind::Local, "X", 0, 0);
    d.junction(0, 0);
    build(d);
    std::set<int> nets;
    for (int p = 0; p < 4; ++p) {
        const vq::Net& net = d.net(d.pinNet(u21, p));
        EXPECT_EQ(net.pins.size(), 1u) << p;
        EXPECT_TRUE(net.wires.empty() && net.labels.empty() && net.junctions.empty()) << p;
        nets.insert(d.pinNet(u21, p));
    }
    EXPECT_EQ(nets.size(), 4u);
    EXPECT_EQ(d.net(d.pinNet(u21, 0)).name, "Net-(U21-PadA1)");
    EXPECT_EQ(d.net(d.pinNet(u21, 3)).name, "Net-(U21-PadA4)");
    EXPECT_EQ(d.pinNet(r1), d.wireNet(wire));
    EXPECT_EQ(d.net(d.pinNet(r1)).pins.size(), 1u);
    EXPECT_EQ(d.pinNet(r2), d.labelNet(label));
    EXPECT_EQ(d.net(d.pinNet(r2)).pins.size(), 1u);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(d.pinNoConnect(u21, p)) << p;
    EXPECT_FALSE(d.pinNoConnect(u21, 3));
    EXPECT_TRUE(d.pinNoConnect(r1));
    EXPECT_TRUE(d.pinNoConnect(r2));
}

// Items drawn at one point form one net; what is it called?
struct NameCase {
    const char* why;
    std::function<void(DesignBuilder&)> draw;
    const char* name;
    const char* source;
    bool power;
    std::vector<std::string> aliases;
};

TEST(Connectivity, NamesNetsByCandidatePriority) {
    const NameCase cases[] = {
        {"a pin touching nothing", [](DesignBuilder& d) { d.partAt("R1", {{"1", 0, 0}}); }, "Net-(R1-Pad1)", "auto", false, {}},
        {"smallest reference names an unlabelled net",
         [](DesignBuilder& d) { d.partAt("R1", {{"2", 0, 0}}); d.partAt("C1", {{"1", 0, 0}}); }, "Net-(C1-Pad1)", "auto", false, {}},
        {"R10 before R2 in byte order",
         [](DesignBuilder& d) { d.partAt("R2", {{"1", 0, 0}}); d.partAt("R10", {{"1", 0, 0}}); }, "Net-(R10-Pad1)", "auto", false, {}},
        {"pin 10 before pin 2 of one part",
         [](DesignBuilder& d) { d.partAt("U1", {{"2", 0, 0}, {"10", 0, 0}}); }, "Net-(U1-Pad10)", "auto", false, {}},
        {"on a tie the first pin met stays",
         [](DesignBuilder& d) { d.partAt("U1", {{"3", 0, 0, "A"}, {"3", 0, 0, "B"}}); d.partAt("U1", {{"3", 0, 0}}); },
         "Net-(U1-Pad3)", "auto", false, {}},
        {"global label beats local label",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "I2C_SDA", 0, 0); d.label(LabelKind::Global, "SDA", 0, 0); },
         "SDA", "global_label", false, {"I2C_SDA"}},
        {"two global labels: byte order",
         [](DesignBuilder& d) { d.label(LabelKind::Global, "B", 0, 0); d.label(LabelKind::Global, "A", 0, 0); },
         "A", "global_label", false, {"B"}},
        {"a proper prefix sorts first",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "CLKA", 0, 0); d.label(LabelKind::Local, "CLK", 0, 0); },
         "CLK", "label", false, {"CLKA"}},
        {"the same text twice gives one name and no alias",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "X", 0, 0); d.label(LabelKind::Global, "X", 0, 0); },
         "X", "global_label", false, {}},
        {"an alias occurs once",
         [](DesignBuilder& d) {
             d.label(LabelKind::Local, "B", 0, 0);
             d.label(LabelKind::Global, "A", 0, 0);
             d.label(LabelKind::Hierarchical, "B", 0, 0);
         },
         "A", "global_label", false, {"B"}},
        {"a power symbol beats a local label",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "5V_RAIL", 0, 0); d.power("#PWR1", "+5V", 0, 0); },
         "+5V", "power", true, {"5V_RAIL"}},
        {"a hidden power pin alone",
         [](DesignBuilder& d) { d.partAt("U1", {{"8", 0, 0, "VCC", true}}); }, "VCC", "power", true, {}},
        {"a hidden power pin and a power symbol: the symbol's value",
         [](DesignBuilder& d) { d.partAt("U1", {{"8", 0, 0, "VCC", true}}); d.power("#PWR1", "+3V3", 0, 0); },
         "+3V3", "power", true, {"VCC"}},
        {"a hidden power pin beats a local power symbol",
         [](DesignBuilder& d) {
             d.partAt("U1", {{"8", 0, 0, "VDD", true}});
             d.component(d.power("#PWR1", "AAA", 0, 0)).localPower = true;
         },
         "VDD", "power", true, {"AAA"}},
        {"a hidden power pin without a name gives no candidate",
         [](DesignBuilder& d) { d.partAt("U1", {{"8", 0, 0, "", true}}); d.power("#PWR1", "+5V", 0, 0); },
         "+5V", "power", true, {}},
        {"a hidden power pin without a name alone: named like any pin",
         [](DesignBuilder& d) { d.partAt("U1", {{"8", 0, 0, "", true}}); }, "Net-(U1-Pad8)", "auto", false, {}},
        {"a hidden power pin named \"~\" has no name either",
         [](DesignBuilder& d) { d.partAt("U1", {{"8", 0, 0, "~", true}}); d.power("#PWR1", "+5V", 0, 0); },
         "+5V", "power", true, {}},
        {"repeated power symbols give no aliases",
         [](DesignBuilder& d) {
             d.power("#PWR1", "GND", 0, 0);
             d.power("#PWR2", "GND", 0, 0);
             d.label(LabelKind::Local, "GND", 0, 0);
         },
         "GND", "power", true, {}},
        {"a global label beats a power label, and the net stays a power net",
         [](DesignBuilder& d) { d.label(LabelKind::Global, "ZZZ", 0, 0); d.label(LabelKind::Power, "AAA", 0, 0); },
         "ZZZ", "global_label", true, {"AAA"}},
        {"a global label beats a power symbol, and the net stays a power net",
         [](DesignBuilder& d) { d.power("#PWR1", "GND", 0, 0); d.label(LabelKind::Global, "SHIELD", 0, 0); },
         "SHIELD", "global_label", true, {"GND"}},
        {"a power symbol's value beats a hidden power pin's name whatever the text",
         [](DesignBuilder& d) { d.power("#PWR1", "VCC", 0, 0); d.partAt("U1", {{"8", 0, 0, "AVCC", true}}); },
         "VCC", "power", true, {"AVCC"}},
        {"hierarchical label beats sheet pin whatever the text",
         [](DesignBuilder& d) {
             const int sym = d.sheetSymbol(0, -1);
             d.sheetPin(sym, "A", 0, 0);
             d.label(LabelKind::Hierarchical, "Z", 0, 0);
         },
         "Z", "hier_label", false, {"A"}},
        {"local label beats sheet pin whatever the text",
         [](DesignBuilder& d) {
             d.label(LabelKind::Local, "Z", 0, 0);
             d.sheetPin(d.sheetSymbol(0, -1), "A", 0, 0);
         },
         "Z", "label", false, {"A"}},
        {"local label beats hierarchical label on one sheet whatever the text",
         [](DesignBuilder& d) { d.label(LabelKind::Hierarchical, "A", 0, 0); d.label(LabelKind::Local, "B", 0, 0); },
         "B", "label", false, {"A"}},
        {"aliases follow priority, then text",
         [](DesignBuilder& d) {
             d.label(LabelKind::Hierarchical, "A", 0, 0);
             d.label(LabelKind::Global, "M", 0, 0);
             d.label(LabelKind::Global, "K", 0, 0);
             d.label(LabelKind::Local, "B", 0, 0);
         },
         "K", "global_label", false, {"M", "B", "A"}},
        {"a local label VCC: power by its name",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "VCC", 0, 0); }, "VCC", "label", true, {}},
        {"a local label RESET is no power net",
         [](DesignBuilder& d) { d.label(LabelKind::Local, "RESET", 0, 0); }, "RESET", "label", false, {}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.why);
        DesignBuilder d;
        c.draw(d);
        build(d);
        ASSERT_EQ(d.s.nets.size(), 1u);
        const vq::Net& n = d.net(0);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.nameSource, c.source);
        EXPECT_EQ(n.power, c.power);
        EXPECT_EQ(n.aliases, c.aliases);
    }
}

// Nets that span sheets, or several nets of one text: which label names each, and where
// a name needs its sheet path to stay one net's own. Every case lists all its nets in net
// order as name and power flag.
TEST(Connectivity, NamesAcrossSheetsAsKicadGivesThem) {
    // Longer than the name bytes a sort key holds, so keys of this name compare the names.
    static const char kLongName[] = "A_SIGNAL_NAME_LONGER_THAN_THE_KEY_PREFIX";
    struct Case {
        const char* why;
        std::function<void(DesignBuilder&)> draw;
        std::vector<std::pair<std::string, bool>> nets;
    };
    const Case cases[] = {
        {"a parent's local label beats a child's hierarchical label",
         [](DesignBuilder& d) {
             const int child = d.sheet("bq");
             d.sheetPin(d.sheetSymbol(0, child), "CELL1+", 100, 10);
             d.label(LabelKind::Local, "C1+", 100, 10);
             d.label(LabelKind::Hierarchical, "CELL1+", 5, 5, child);
         },
         {{"C1+", false}}},
        {"a child's label beats a parent that has only the sheet pin",
         [](DesignBuilder& d) {
             const int child = d.sheet("Sub");
             d.sheetPin(d.sheetSymbol(0, child), "X", 100, 10);
             d.partAt("R1", {{"1", 100, 10}});
             d.label(LabelKind::Hierarchical, "X", 5, 5, child);
             d.label(LabelKind::Local, "Y", 5, 5, child);
         },
         {{"Y", false}}},
        {"two local labels: the one nearer the root wins over byte order",
         [](DesignBuilder& d) {
             const int child = d.sheet("Sub");
             d.sheetPin(d.sheetSymbol(0, child), "X", 100, 10);
             d.label(LabelKind::Local, "TOP", 100, 10);
             d.label(LabelKind::Hierarchical, "X", 5, 5, child);
             d.label(LabelKind::Local, "AAA", 5, 5, child);
         },
         {{"TOP", false}}},
        {"two global labels: the one nearer the root wins over byte order",
         [](DesignBuilder& d) {
             const int child = d.sheet("Sub");
             d.sheetPin(d.sheetSymbol(0, child), "P", 100, 10);
             d.label(LabelKind::Global, "ZZ", 100, 10);
             d.label(LabelKind::Hierarchical, "P", 5, 5, child);
             d.label(LabelKind::Global, "AA", 5, 5, child);
         },
         {{"ZZ", false}}},
        {"two global labels on one wire: the smaller, though the other also stands on the root",
         [](DesignBuilder& d) {
             const int sub = d.sheet("Sub");
             d.label(LabelKind::Global, "REG_ENABLE", 0, 0);
             d.wire(0, 0, 10, 0, sub);
             d.label(LabelKind::Global, "REG_ENABLE", 0, 0, sub);
             d.label(LabelKind::Global, "GPIO1_14__46", 10, 0, sub);
         },
         {{"GPIO1_14__46", false}}},
        {"two sibling sheets' labels: byte order of the names with their sheet paths",
         [](DesignBuilder& d) {
             const int a = d.sheet("A"), b = d.sheet("B");
             d.sheetPin(d.sheetSymbol(0, a), "Y", 100, 10);
             d.sheetPin(d.sheetSymbol(0, b), "X", 100, 20);
             d.wire(100, 10, 100, 20);
             d.label(LabelKind::Hierarchical, "Y", 5, 5, a);  // /A/Y before /B/X
             d.label(LabelKind::Hierarchical, "X", 5, 5, b);
         },
         {{"Y", false}}},
        {"one sheet used twice with no parent label",
         [](DesignBuilder& d) {
             const int a = d.sheet("A"), b = d.sheet("B");
             d.label(LabelKind::Local, "X", 5, 5, a);
             d.label(LabelKind::Local, "X", 5, 5, b);
         },
         {{"/A/X", false}, {"/B/X", false}}},
        {"the path names every sheet from the root down",
         [](DesignBuilder& d) {
             const int ch1 = d.sheet("ch1"), ch2 = d.sheet("ch2");
             d.label(LabelKind::Hierarchical, "BIAS_IN", 5, 5, d.sheet("amp", ch1));
             d.label(LabelKind::Hierarchical, "BIAS_IN", 5, 5, d.sheet("amp", ch2));
         },
         {{"/ch1/amp/BIAS_IN", false}, {"/ch2/amp/BIAS_IN", false}}},
        {"a power GND and sub-sheet labels GND: all power nets, the supply keeps its name",
         [](DesignBuilder& d) {
             const int sub = d.sheet("Sub");
             d.power("#PWR1", "GND", 0, 0);
             d.label(LabelKind::Local, "GND", 5, 5, sub);
             d.label(LabelKind::Local, "GND", 5, 5);
             d.label(LabelKind::Local, "GND", 50, 50, d.sheet("Deep", sub));
         },
         {{"/Sub/Deep/GND", true}, {"/Sub/GND", true}, {"GND", true}}},
        {"a global label keeps its name beside a local label of its text",
         [](DesignBuilder& d) {
             d.label(LabelKind::Global, "X", 0, 0);
             d.label(LabelKind::Local, "X", 5, 5, d.sheet("Sub"));
         },
         {{"/Sub/X", false}, {"X", false}}},
        {"local power symbols of one name on two sheets are names of their sheets",
         [](DesignBuilder& d) {
             const int a = d.sheet("A");
             d.component(d.power("#PWR1", "VLOC", 0, 0)).localPower = true;
             d.component(d.power("#PWR2", "VLOC", 0, 0, a)).localPower = true;
         },
         {{"/A/VLOC", true}, {"/VLOC", true}}},
        {"names that still meet are told apart by a count",
         [](DesignBuilder& d) {
             d.label(LabelKind::Local, "X", 5, 5, d.sheet("A"));
             d.label(LabelKind::Local, "X", 5, 5, d.sheet("A"));
             d.partAt("R?", {{"1", 0, 0}});
             d.partAt("R?", {{"1", 50, 0}});
         },
         {{"/A/X", false}, {"/A/X#2", false}, {"Net-(R?-Pad1)", false}, {"Net-(R?-Pad1)#2", false}}},
        {"three nets of one long name: each count is checked against the live names",
         [](DesignBuilder& d) {
             for (int i = 0; i < 3; ++i) d.label(LabelKind::Local, kLongName, 5, 5, d.sheet("A"));
         },
         {{std::string("/A/") + kLongName, false},
          {std::string("/A/") + kLongName + "#2", false},
          {std::string("/A/") + kLongName + "#3", false}}},
        {"a count that a net already has as its name is passed over",
         [](DesignBuilder& d) {
             d.label(LabelKind::Global, "/A/X#2", 0, 0);
             d.label(LabelKind::Local, "X", 5, 5, d.sheet("A"));
             d.label(LabelKind::Local, "X", 5, 5, d.sheet("A"));
         },
         {{"/A/X", false}, {"/A/X#2", false}, {"/A/X#3", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DesignBuilder d;
        c.draw(d);
        build(d);
        std::vector<std::pair<std::string, bool>> nets;
        for (const vq::Net& n : d.s.nets) nets.emplace_back(n.name, n.power);
        EXPECT_EQ(nets, c.nets);
    }
}

TEST(Connectivity, AutomaticNamesAndOrder) {
    DesignBuilder d;
    for (int i = 0; i < 10; ++i) d.wire(i * 20.0, 0, i * 20.0 + 10, 0);   // Net-floating-1 .. -10
    d.bus(0, 100, 50, 100);                                               // Bus-11
    const int j = d.junction(500, 500);                                   // on nothing
    d.partAt("R1", {{"1", 0, 200}});
    d.label(LabelKind::Local, "RESET", 0, 300);
    d.label(LabelKind::Local, "VCC", 0, 400);
    d.power("#PWR1", "GND", 0, 500);
    build(d);
    // Creation numbers count every net in the order met: wires 1-10, the bus 11,
    // R1's pin 12, the GND symbol 13, the labels 14 and 15, the lone dot 16.
    const std::vector<std::string> expected = {
        "GND", "VCC",                      // power nets first (VCC by its name)
        "RESET",                           // other named nets
        "Bus-11", "Net-(R1-Pad1)",         // automatic names in byte order
        "Net-floating-1", "Net-floating-10", "Net-floating-16", "Net-floating-2", "Net-floating-3",
        "Net-floating-4", "Net-floating-5", "Net-floating-6", "Net-floating-7", "Net-floating-8",
        "Net-floating-9",
    };
    EXPECT_EQ(d.names(), expected);
    const vq::Net& dot = d.net(d.s.junctions[static_cast<size_t>(j)].net);
    EXPECT_TRUE(dot.sheets.empty());
    EXPECT_EQ(dot.nameSource, "auto");
}

TEST(Connectivity, NamedNetsSortInByteOrder) {
    // Long shared beginnings, proper prefixes, bytes above 0x7F and an embedded NUL.
    const std::vector<std::string> texts = {
        "\xC2\xB5" "A",
        "Z",
        "SIGNAL_WITH_A_LONG_COMMON_START_B",
        "SIGNAL_WITH_A_LONG_COMMON_START",
        "SIGNAL_WITH_A_LONG_COMMON_START_A",
        "SIGNAL_WITH_A_LONG_COMMON_STAR",
        std::string("A\0", 2),
        "A",
        "a",
    };
    DesignBuilder d;
    for (size_t i = 0; i < texts.size(); ++i) d.label(LabelKind::Local, texts[i], 0, 10.0 * static_cast<double>(i));
    build(d);
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(d.names(), expected);
    EXPECT_EQ(expected.front(), "A");  // the reference order itself is byte order
    EXPECT_EQ(expected.back(), "\xC2\xB5" "A");
}

// The builder against a direct reading of the geometric rules, pair by pair, on
// random designs: equal keys join (bus ends only with bus ends), and a point joins
// an ordinary wire of its sheet when it lies on the wire's inside and its 10 mm
// cell is within the cells of the wire's bounding box.
TEST(Connectivity, GeometryMatchesPairwiseRules) {
    std::mt19937 rng(7);
    const auto grid = [&](int n) { return 2.54 * static_cast<double>(std::uniform_int_distribution<int>(0, n)(rng)); };
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    for (int round = 0; round < 20; ++round) {
        DesignBuilder d(2);
        for (int i = 0; i < 150; ++i) {
            const double x = grid(40), y = grid(40);
            const int sheet = chance(20) ? 1 : 0;
            double x2 = x, y2 = y;
            if (chance(40)) x2 = grid(40);
            else if (chance(60)) y2 = grid(40);
            else x2 = grid(40), y2 = grid(40);
            if (chance(3)) x2 = 1e6;  // an occasional very long wire
            d.wire(x, y, x2, y2, sheet, chance(15));
        }
        for (int i = 0; i < 150; ++i) {
            double x = grid(40), y = grid(40);
            if (chance(30)) y += chance(50) ? 0.01 : 0.03;  // near, but not on, grid lines
            d.partAt("R" + std::to_string(i), {{"1", x, y}}, chance(20) ? 1 : 0);
        }
        build(d);

        // Reference partition: items are wires 0..W-1, then pins.
        const vq::Schematic& s = d.s;
        const size_t W = s.wires.size(), n = W + s.components.size();
        vq::UnionFind ref;
        for (size_t i = 0; i < n; ++i) ref.add();
        struct End { vq::PointKey key; bool bus; int item; };
        std::vector<End> ends;
        for (size_t i = 0; i < W; ++i) {
            const vq::Wire& w = s.wires[i];
            ends.push_back({vq::makePointKey(w.sheet, {w.x1, w.y1}), w.bus, static_cast<int>(i)});
            ends.push_back({vq::makePointKey(w.sheet, {w.x2, w.y2}), w.bus, static_cast<int>(i)});
        }
        for (size_t c = 0; c < s.components.size(); ++c) {
            const vq::Component& comp = s.components[c];
            ends.push_back({vq::makePointKey(comp.sheet, {comp.pins[0].x, comp.pins[0].y}), false, static_cast<int>(W + c)});
        }
        const auto cell = [](double v) { return static_cast<int>(std::floor(v / 10)); };
        for (const End& a : ends) {
            for (const End& b : ends)
                if (a.bus == b.bus && a.key == b.key) ref.unite(a.item, b.item);
            if (a.bus || a.item >= static_cast<int>(W)) continue;  // a pin joins wires at their ends only
            const vq::Point p{static_cast<double>(a.key.x) / 1000, static_cast<double>(a.key.y) / 1000};
            for (size_t i = 0; i < W; ++i) {
                const vq::Wire& w = s.wires[i];
                if (w.bus || w.sheet != a.key.sheet) continue;
                if (cell(p.x) < cell(std::min(w.x1, w.x2)) || cell(p.x) > cell(std::max(w.x1, w.x2)) ||
                    cell(p.y) < cell(std::min(w.y1, w.y2)) || cell(p.y) > cell(std::max(w.y1, w.y2)))
                    continue;
                if (vq::pointOnSegment(p, {w.x1, w.y1}, {w.x2, w.y2}, 0.02)) ref.unite(a.item, static_cast<int>(i));
            }
        }
        const auto netOf = [&](size_t item) {
            return item < W ? s.wires[item].net : s.components[item - W].pins[0].net;
        };
        int mismatches = 0;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if ((ref.find(static_cast<int>(a)) == ref.find(static_cast<int>(b))) != (netOf(a) == netOf(b)))
                    ++mismatches;
        EXPECT_EQ(mismatches, 0) << "round " << round;
    }
}

TEST(Connectivity, RebuildingGivesTheSameNets) {
    DesignBuilder d;
    d.wire(0, 0, 20, 0);
    d.partAt("R1", {{"1", 0, 0}, {"2", 50, 50}});
    d.label(LabelKind::Global, "SDA", 20, 0);
    d.noConnect(50, 50);
    build(d);
    const std::vector<std::string> first = d.names();
    build(d);  // nets are replaced, not added to; flags stay set
    EXPECT_EQ(d.names(), first);
    EXPECT_EQ(d.s.nets.size(), 2u);
    EXPECT_TRUE(d.pinNoConnect(0, 1));
}

TEST(Connectivity, EmptyDesignHasNoNets) {
    DesignBuilder d;
    d.s.nets.resize(3);  // whatever was there is replaced
    build(d);
    EXPECT_TRUE(d.s.nets.empty());
}


// A flag symbol marks its net as driven; it must not make one supply of every flagged net.
TEST(Connectivity, PowerFlagsNameAndJoinNothing) {
    DesignBuilder d;
    const int r1 = d.partAt("R1", {{"1", 0, 0}, {"2", 20, 0}});
    const int c1 = d.partAt("C1", {{"1", 0, 30}, {"2", 20, 30}});
    const int f1 = d.flag("#FLG01", 0, 0);    // on R1 pin 1
    const int f2 = d.flag("#FLG02", 0, 30);   // on C1 pin 1
    const int gnd = d.power("#PWR01", "GND", 20, 30);  // a real supply on C1 pin 2
    build(d);
    EXPECT_EQ(d.pinNet(f1), d.pinNet(r1, 0));
    EXPECT_EQ(d.pinNet(f2), d.pinNet(c1, 0));
    EXPECT_NE(d.pinNet(f1), d.pinNet(f2));
    EXPECT_NE(d.pinNet(c1, 0), d.pinNet(c1, 1));
    EXPECT_EQ(d.pinNet(gnd), d.pinNet(c1, 1));
    for (const vq::Net& n : d.s.nets) EXPECT_NE(n.name, "PWR_FLAG");
    EXPECT_EQ(d.net(d.pinNet(f1)).name, "Net-(#FLG01-Pad1)");
    EXPECT_EQ(d.net(d.pinNet(c1, 1)).name, "GND");
}

// On one sheet, hierarchical and local labels of one text are one net, without a wire.
TEST(Connectivity, HierarchicalLabelsOfOneTextMeetOnTheirSheet) {
    DesignBuilder d(2);
    const int h1 = d.label(LabelKind::Hierarchical, "GLOBAL_NET", 0, 0);
    const int h2 = d.label(LabelKind::Hierarchical, "GLOBAL_NET", 50, 50);
    const int local = d.label(LabelKind::Local, "GLOBAL_NET", 100, 100);
    const int other = d.label(LabelKind::Local, "GLOBAL_NET", 0, 0, 1);  // another sheet
    const int r1 = d.partAt("R1", {{"1", 0, 0}, {"2", 10, 0}});
    const int r2 = d.partAt("R2", {{"1", 50, 50}, {"2", 60, 50}});
    build(d);
    EXPECT_EQ(d.labelNet(h1), d.labelNet(h2));
    EXPECT_EQ(d.labelNet(h1), d.labelNet(local));
    EXPECT_EQ(d.pinNet(r1), d.pinNet(r2));
    EXPECT_NE(d.labelNet(h1), d.labelNet(other));
    EXPECT_EQ(d.net(d.labelNet(h1)).nameSource, "label");  // the local label outranks them
}

// Members of a bus reach the sub-sheet through the sheet pin and the hierarchical label
// of the bus text, and meet the member nets named like them on each side.
TEST(Connectivity, BusMembersPassThroughSheetPins) {
    DesignBuilder d(2);
    // Root: a bus from the sheet pin ADR[2..6] at (100,0) to (100,50), its label on the
    // bus's inside; the member ADR3 labelled on a wire to R1.
    const int sym = d.sheetSymbol(0, 1);
    const int pin = d.sheetPin(sym, "ADR[2..6]", 100, 0);
    d.bus(100, 0, 100, 50);
    const int busLabel = d.label(LabelKind::Local, "ADR[2..6]", 100, 20);
    d.wire(80, 30, 90, 30);
    d.label(LabelKind::Local, "ADR3", 80, 30);
    const int r1 = d.partAt("R1", {{"1", 90, 30}, {"2", 90, 40}});
    d.label(LabelKind::Local, "ADR9", 90, 40);  // not a member of the bus
    // Child: the hierarchical label on a bus; members labelled on wires to U1.
    const int hier = d.label(LabelKind::Hierarchical, "ADR[2..6]", 0, 0, 1);
    d.bus(0, 0, 0, 40, 1);
    const int u1 = d.partAt("U1", {{"1", 20, 10}, {"2", 20, 20}}, 1);
    d.label(LabelKind::Local, "ADR3", 20, 10, 1);
    d.label(LabelKind::Hierarchical, "ADR9", 20, 20, 1);
    // A plain label on a bus stays off it.
    const int plainOnBus = d.label(LabelKind::Local, "ADR4", 0, 30, 1);
    build(d);
    EXPECT_EQ(d.pinNet(r1, 0), d.pinNet(u1, 0));   // ADR3 on both sides
    EXPECT_NE(d.pinNet(r1, 1), d.pinNet(u1, 1));   // ADR9 is no member
    EXPECT_EQ(d.net(d.pinNet(u1, 0)).name, "ADR3");
    // The bus texts belong to the buses, which the sheet pin joins across the sheets.
    EXPECT_EQ(d.labelNet(pin), d.labelNet(busLabel));
    EXPECT_EQ(d.labelNet(hier), d.labelNet(busLabel));
    EXPECT_TRUE(d.net(d.labelNet(busLabel)).bus);
    EXPECT_NE(d.labelNet(plainOnBus), d.labelNet(hier));
    EXPECT_FALSE(d.net(d.labelNet(plainOnBus)).bus);
}

// Differently named bus texts on one connected bus pair their members: vectors by
// vector index, counted from the low end of each range, groups and aliases by name (the
// outer group name left out).
TEST(Connectivity, BusTextsOnOneBusPairTheirMembers) {
    struct Case {
        const char* why;
        const char* first;   // bus label at one end of the bus
        const char* second;  // bus label at the other end
        const char* memberA; // a member net of `first`
        const char* memberB; // the member of `second` it must meet
        bool joined;
    };
    const Case cases[] = {
        {"vectors pair by index", "DQ[0..31]", "DPC[0..31]", "DQ5", "DPC5", true},
        {"a falling vector pairs by index too", "A[0..3]", "B[3..0]", "A0", "B0", true},
        {"a falling vector's written position counts for nothing", "A[0..3]", "B[3..0]", "A0", "B3", false},
        {"indices that differ stay apart", "DQ[0..31]", "DPC[0..31]", "DQ5", "DPC6", false},
        {"vectors of two widths pair within the narrower", "B[20..0]", "D[10..0]", "B10", "D10", true},
        {"members beyond the narrower range pair with nothing", "B[20..0]", "D[10..0]", "B20", "D10", false},
        {"a named group and a plain group pair by name", "test{a_xyz b}", "{b a_xyz}", "test.a_xyz", "a_xyz", true},
        {"an alias and a named group pair by name", "MEM", "RAM{MEM}", "CS", "RAM.CS", true},
        {"an alias member that is a vector", "MEM", "RAM{MEM}", "D1", "RAM.D1", true},
        {"a group and a vector pair by position", "{X Y}", "V[0..1]", "Y", "V1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DesignBuilder d;
        d.s.busAliases["MEM"] = {"D[0..1]", "CS"};
        d.bus(0, 0, 100, 0);
        d.bus(100, 0, 100, 50);  // a second segment: the bus is connected, not one wire
        d.label(LabelKind::Local, c.first, 0, 0);
        d.label(LabelKind::Local, c.second, 100, 50);
        const int ra = d.partAt("RA", {{"1", 0, 100}});
        const int rb = d.partAt("RB", {{"1", 50, 100}});
        d.label(LabelKind::Local, c.memberA, 0, 100);
        d.label(LabelKind::Local, c.memberB, 50, 100);
        build(d);
        EXPECT_EQ(d.pinNet(ra) == d.pinNet(rb), c.joined);
    }
}

// A part whose one pin ends a short wire labelled `member` (a local label unless `kind` says
// otherwise) at (x, y) on `sheet`; returns the part.
int memberPart(DesignBuilder& d, int sheet, double x, double y, const std::string& member, const std::string& ref,
               LabelKind kind = LabelKind::Local) {
    d.wire(x, y, x + 10, y, sheet);
    d.label(kind, member, x, y, sheet);
    return d.partAt(ref, {{"1", x + 10, y}}, sheet);
}

// Seventy 4096-wide vectors on one bus are more bus signals than a design may list: the
// first 64 texts (262,144 members) are read and paired, the rest stay on the bus with
// their members unjoined, and one warning says so.
TEST(Connectivity, BusTextsBeyondTheDesignLimit) {
    DesignBuilder d;
    d.bus(0, 0, 1000, 0);
    std::vector<int> labels;
    for (int i = 0; i < 70; ++i)
        labels.push_back(d.label(LabelKind::Local, "V" + std::to_string(i) + "_[0..4095]", 10.0 * i, 0));
    const int r0 = d.partAt("R0", {{"1", 0, 100}});
    const int r63 = d.partAt("R63", {{"1", 50, 100}});
    const int r64 = d.partAt("R64", {{"1", 100, 100}});
    d.label(LabelKind::Local, "V0_4095", 0, 100);
    d.label(LabelKind::Local, "V63_4095", 50, 100);
    d.label(LabelKind::Local, "V64_4095", 100, 100);
    build(d);
    EXPECT_EQ(d.pinNet(r0), d.pinNet(r63));
    EXPECT_NE(d.pinNet(r0), d.pinNet(r64));
    EXPECT_EQ(d.labelNet(labels.back()), d.labelNet(labels.front()));
    EXPECT_TRUE(d.net(d.labelNet(labels.back())).bus);
    ASSERT_EQ(d.s.warnings.size(), 1u);
    EXPECT_EQ(d.s.warnings[0],
              "6 bus text(s) name more signals than the design's limit (262144 in all), from "
              "\"V64_[0..4095]\" on; their members are not joined");

    // Twenty texts pair two by two (190 pairs) within the join budget's 64 pairs; the
    // pairs with the first text come first, so every member still meets its fellows.
    DesignBuilder e;
    e.bus(0, 0, 1000, 0);
    for (int i = 0; i < 20; ++i) e.label(LabelKind::Local, "W" + std::to_string(i) + "_[0..4095]", 10.0 * i, 0);
    const int w0 = e.partAt("R0", {{"1", 0, 100}});
    const int w19 = e.partAt("R19", {{"1", 50, 100}});
    e.label(LabelKind::Local, "W0_7", 0, 100);
    e.label(LabelKind::Local, "W19_7", 50, 100);
    build(e);
    EXPECT_EQ(e.pinNet(w0), e.pinNet(w19));
    ASSERT_EQ(e.s.warnings.size(), 1u);
    EXPECT_EQ(e.s.warnings[0],
              "bus members: 126 joins through sheet pins or between bus texts were left out (over 524288 "
              "member names in all)");

    // One 4096-wide text on 130 sheets offers its members on each: the first 128 sheets' offers
    // fill the design's 524,288 member names, and the member nets of the last two keep the
    // names of their own labels.
    DesignBuilder f(130);
    std::vector<int> parts;
    for (int sheet = 0; sheet < 130; ++sheet) {
        f.label(LabelKind::Local, "V[0..4095]", 0, 0, sheet);
        parts.push_back(memberPart(f, sheet, 20, 10, "V7", "R" + std::to_string(sheet)));
        f.label(LabelKind::Local, "AAA", 20, 10, sheet);
    }
    build(f);
    EXPECT_EQ(f.net(f.pinNet(parts[127])).bareName(), "V7");
    EXPECT_EQ(f.net(f.pinNet(parts[128])).bareName(), "AAA");
    ASSERT_EQ(f.s.warnings.size(), 1u);
    EXPECT_EQ(f.s.warnings[0],
              "bus members: 2 bus text(s) on their sheets did not name their member nets (over 524288 member "
              "names in all); those nets keep their own labels' names");
}

// A bus text away from any bus, or on a bus of its own, pairs with nothing.
TEST(Connectivity, BusTextsOnSeparateBusesStayApart) {
    DesignBuilder d;
    d.bus(0, 0, 100, 0);
    d.bus(0, 50, 100, 50);
    d.label(LabelKind::Local, "DQ[0..7]", 0, 0);
    d.label(LabelKind::Local, "DPC[0..7]", 0, 50);
    const int floating = d.label(LabelKind::Local, "X[0..7]", 0, 80);  // on nothing
    const int ra = d.partAt("RA", {{"1", 0, 100}});
    const int rb = d.partAt("RB", {{"1", 50, 100}});
    d.label(LabelKind::Local, "DQ1", 0, 100);
    d.label(LabelKind::Local, "DPC1", 50, 100);
    build(d);
    EXPECT_NE(d.pinNet(ra), d.pinNet(rb));
    EXPECT_EQ(d.net(d.labelNet(floating)).name, "X[0..7]");
}

// Member nets of buses on the root and on its sub-sheet: what joins across the two sheets
// and what stays on its own sheet. Each side draws a bus carrying its bus texts (a sheet pin
// text becomes a pin of the root's sheet symbol for the sub-sheet) and one member net to a part.
TEST(Connectivity, BusMembersAcrossSheets) {
    struct Side {
        std::vector<std::pair<LabelKind, std::string>> busTexts;  // none: no bus on this sheet
        std::string member;
        LabelKind memberKind = LabelKind::Local;
    };
    struct Row {
        const char* why;
        Side root;
        Side child;
        bool joined;
        const char* name;  // of the joined net, when checked
    };
    using K = LabelKind;
    const Row rows[] = {
        {"global labels name a bus on each sheet", {{{K::Global, "D[0..1]"}}, "D0"}, {{{K::Global, "D[0..1]"}}, "D0"},
         true, "D0"},
        {"global labels name a group on each sheet", {{{K::Global, "NAME{A B}"}}, "NAME.B"},
         {{{K::Global, "NAME{A B}"}}, "NAME.B"}, true, "NAME.B"},
        {"a global bus label's member meets a global label of its name", {{{K::Global, "D[0..1]"}}, "D1"},
         {{}, "D1", K::Global}, true, "D1"},
        {"local bus labels keep their members on their sheets", {{{K::Local, "D[0..1]"}}, "D0"},
         {{{K::Local, "D[0..1]"}}, "D0"}, false, nullptr},
        {"a sheet pin alone on a bus meets the nets of its members' names",
         {{{K::SheetPin, "D[0..1]"}}, "D1"}, {{{K::Hierarchical, "D[0..1]"}}, "D1"}, true, "D1"},
        {"an overbar vector through a sheet pin", {{{K::SheetPin, "~{X[0..1]}"}}, "~{X0}"},
         {{{K::Hierarchical, "~{X[0..1]}"}}, "~{X0}"}, true, "~{X0}"},
        {"a sheet pin's vector pairs with the bus label beside it; the root's member name wins",
         {{{K::SheetPin, "DPC[0..31]"}, {K::Local, "DQ[0..31]"}}, "DQ5"},
         {{{K::Hierarchical, "DPC[0..31]"}}, "DPC5"}, true, "DQ5"},
        {"other positions stay apart", {{{K::SheetPin, "DPC[0..31]"}, {K::Local, "DQ[0..31]"}}, "DQ6"},
         {{{K::Hierarchical, "DPC[0..31]"}}, "DPC5"}, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DesignBuilder d(2);
        int symbol = -1;
        int parts[2];
        const Side* sides[2] = {&row.root, &row.child};
        for (int sheet = 0; sheet < 2; ++sheet) {
            const Side& side = *sides[sheet];
            if (!side.busTexts.empty()) d.bus(0, 0, 0, 40, sheet);
            for (size_t i = 0; i < side.busTexts.size(); ++i) {
                const double y = 10.0 * static_cast<double>(i);
                if (side.busTexts[i].first != K::SheetPin) {
                    d.label(side.busTexts[i].first, side.busTexts[i].second, 0, y, sheet);
                    continue;
                }
                if (symbol < 0) symbol = d.sheetSymbol(0, 1);
                d.sheetPin(symbol, side.busTexts[i].second, 0, y);
            }
            parts[sheet] = memberPart(d, sheet, 20, 10, side.member, "R" + std::to_string(sheet + 1),
                                      side.memberKind);
        }
        build(d);
        EXPECT_EQ(d.pinNet(parts[0]) == d.pinNet(parts[1]), row.joined);
        if (row.name) {
            EXPECT_EQ(d.net(d.pinNet(parts[1])).name, row.name);
        }
    }
}

// A sheet used twice on one parent, exporting the bus ADC{SCK DA} through a sheet pin of each
// use: a member of each use meets the members of the bus its own pin sits on, and nothing
// else. Buses ADC1{SCK DA} and ADC2{SCK DA} keep the two uses apart, and so do two buses
// without labels; when the two buses meet, so do the uses.
TEST(Connectivity, BusMembersPassEachSheetPinToItsOwnBus) {
    enum Layout { LabelledBuses, BusesMeet, UnlabelledBuses };
    for (const Layout layout : {LabelledBuses, BusesMeet, UnlabelledBuses}) {
        SCOPED_TRACE(layout == LabelledBuses ? "two labelled buses" : layout == BusesMeet ? "the buses meet"
                                                                                          : "two unlabelled buses");
        DesignBuilder d(3);
        int root[2][2], child[2][2];  // [use][member: SCK, DA]
        for (int use = 0; use < 2; ++use) {
            const int sheet = use + 1;
            const double x = 100.0 * sheet;
            const std::string n = std::to_string(sheet);
            d.sheetPin(d.sheetSymbol(0, sheet), "ADC{SCK DA}", x, 0);
            d.bus(x, 0, x, 40);
            if (layout != UnlabelledBuses) d.label(LabelKind::Local, "ADC" + n + "{SCK DA}", x, 40);
            root[use][0] = memberPart(d, 0, x + 20, 10, "ADC" + n + ".SCK", "R" + n + "1");
            root[use][1] = memberPart(d, 0, x + 20, 20, "ADC" + n + ".DA", "R" + n + "2");
            d.label(LabelKind::Hierarchical, "ADC{SCK DA}", 0, 0, sheet);
            d.bus(0, 0, 0, 40, sheet);
            child[use][0] = memberPart(d, sheet, 20, 10, "ADC.SCK", "U" + n + "1");
            child[use][1] = memberPart(d, sheet, 20, 20, "ADC.DA", "U" + n + "2");
        }
        if (layout == BusesMeet) d.bus(100, 40, 200, 40);
        build(d);
        for (int m = 0; m < 2; ++m) {
            SCOPED_TRACE(m == 0 ? "SCK" : "DA");
            for (int use = 0; use < 2; ++use)
                EXPECT_EQ(d.pinNet(child[use][m]) == d.pinNet(root[use][m]), layout != UnlabelledBuses);
            EXPECT_EQ(d.pinNet(child[0][m]) == d.pinNet(child[1][m]), layout == BusesMeet);
            EXPECT_NE(d.pinNet(child[0][m]), d.pinNet(child[0][1 - m]));
        }
    }
}

// Buses that carry several names, joined and named as KiCad does. Sheets MCU and Buf: MCU
// exports the alias G (AH AL) through its hierarchical label {G}; Buf takes it in as IN{G}
// and gives it out as OUT{G}. On the root, bus A joins the pins {G} and IN{G} and carries
// no label; bus B carries the pin OUT{G} and, in some rows, a root hierarchical label {G};
// root wires labelled AH lead from B to a connector.
//  * A bus of sheet pins alone is named by one of them, an output pin before the others,
//    then the smaller text, and only that pin's member names reach the sheet's labels;
//  * when another bus of the sheet has that name, the bus reaches no label at all;
//  * a member net takes the name of the best bus text that carries it (a label before a sheet
//    pin, the sheet nearest the root, byte order with the sheet path), over its own labels.
TEST(Connectivity, BusesOfSeveralNamesJoinAndNameAsKicad) {
    struct Row {
        const char* why;
        const char* mcuPin;  // shape of the MCU's pin {G}
        const char* inPin;   // shape of Buf's pin IN{G}
        bool rootLabelOnB;   // a root hierarchical label {G} on bus B
        const char* rootJoins;  // "in", "out" or "": which of Buf's member nets the root's AH meets
        const char* inName;     // the name of the net MCU AH + Buf IN.AH
        const char* rootName;   // the name of the root's AH net
    };
    const Row rows[] = {
        {"A's driver {G} is B's name too: the root's labels meet B alone", "output", "input", true, "out", "IN.AH",
         "AH"},
        {"A's output pin {G} names it and reaches the root's labels; Buf's hierarchical label names the net",
         "output", "input", false, "in", "IN.AH", "IN.AH"},
        {"A's output pin IN{G} names it, whose members IN.AH meet no root label", "input", "output", false, "",
         "IN.AH", "AH"},
        {"two input pins: the smaller text IN{G} names A", "input", "input", false, "", "IN.AH", "AH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DesignBuilder d;
        const int mcu = d.sheet("MCU"), buf = d.sheet("Buf");
        d.s.busAliases["G"] = {"AH", "AL"};
        // MCU and Buf, each bus with its member wires.
        d.bus(0, 0, 0, 40, mcu);
        d.label(LabelKind::Hierarchical, "{G}", 0, 0, mcu);
        const int mcuAH = memberPart(d, mcu, 20, 10, "AH", "U1");
        d.bus(0, 0, 0, 40, buf);
        d.label(LabelKind::Hierarchical, "IN{G}", 0, 0, buf);
        const int inAH = memberPart(d, buf, 20, 10, "IN.AH", "U2");
        d.bus(100, 0, 100, 40, buf);
        d.label(LabelKind::Hierarchical, "OUT{G}", 100, 0, buf);
        const int outAH = memberPart(d, buf, 120, 10, "OUT.AH", "U3");
        // Root: bus A between the two sheets, bus B from Buf's outputs to the connector.
        const int mcuSym = d.sheetSymbol(0, mcu), bufSym = d.sheetSymbol(0, buf);
        d.s.labels[static_cast<size_t>(d.sheetPin(mcuSym, "{G}", 100, 0))].shape = row.mcuPin;
        d.s.labels[static_cast<size_t>(d.sheetPin(bufSym, "IN{G}", 100, 40))].shape = row.inPin;
        d.bus(100, 0, 100, 40);
        d.s.labels[static_cast<size_t>(d.sheetPin(bufSym, "OUT{G}", 200, 0))].shape = "output";
        d.bus(200, 0, 200, 40);
        if (row.rootLabelOnB) d.label(LabelKind::Hierarchical, "{G}", 200, 40);
        const int rootAH = memberPart(d, 0, 220, 10, "AH", "J1");
        build(d);
        EXPECT_EQ(d.pinNet(mcuAH), d.pinNet(inAH));
        EXPECT_NE(d.pinNet(inAH), d.pinNet(outAH));
        EXPECT_EQ(d.pinNet(rootAH) == d.pinNet(inAH), std::string(row.rootJoins) == "in");
        EXPECT_EQ(d.pinNet(rootAH) == d.pinNet(outAH), std::string(row.rootJoins) == "out");
        EXPECT_EQ(d.net(d.pinNet(inAH)).name, row.inName);
        EXPECT_EQ(d.net(d.pinNet(rootAH)).name, row.rootName);
    }
}

// A vector bus named by sheet pins alone meets the root's labels D0, D1 by name unless
// another bus of the sheet bears its name: the same text, or, for a vector, the same prefix
// (D[] for D[0..1]), which a global label does not bear.
TEST(Connectivity, ABusOfSheetPinsWhoseNameAnotherBusBearsMeetsNoLabel) {
    struct Row {
        const char* why;
        LabelKind otherKind;
        const char* other;  // a label on a second root bus; "" for none
        bool joined;
    };
    const Row rows[] = {
        {"no other bus", LabelKind::Local, "", true},
        {"another bus named E[0..1]", LabelKind::Local, "E[0..1]", true},
        {"another bus named D[0..1]", LabelKind::Local, "D[0..1]", false},
        {"another vector of the prefix D", LabelKind::Hierarchical, "D[2..3]", false},
        {"a global vector of the prefix D has no sheet path", LabelKind::Global, "D[2..3]", true},
        {"a global label of the very name", LabelKind::Global, "D[0..1]", false},
        // KiCad renames all but one of such buses, the one it happens to meet last reaching
        // the labels; here none does, whatever the order of the file.
        {"another bus of sheet pins alone of the very name", LabelKind::SheetPin, "D[0..1]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DesignBuilder d(3);
        d.sheetPin(d.sheetSymbol(0, 1), "D[0..1]", 0, 0);
        d.bus(0, 0, 0, 40);
        if (*row.other) {
            d.bus(100, 0, 100, 40);
            if (row.otherKind != LabelKind::SheetPin) {
                d.label(row.otherKind, row.other, 100, 0);
            } else {  // the same port of a second sheet
                d.sheetPin(d.sheetSymbol(0, 2), row.other, 100, 0);
                d.label(LabelKind::Hierarchical, row.other, 0, 0, 2);
                d.bus(0, 0, 0, 40, 2);
            }
        }
        const int root = memberPart(d, 0, 200, 10, "D0", "R1");
        d.label(LabelKind::Hierarchical, "D[0..1]", 0, 0, 1);
        d.bus(0, 0, 0, 40, 1);
        const int child = memberPart(d, 1, 20, 10, "D0", "U1");
        build(d);
        EXPECT_EQ(d.pinNet(root) == d.pinNet(child), row.joined);
    }
}

// A member net is named after the best bus text that carries it across the sheets, over its
// own local labels; only a global label or a power name of its own beats that.
TEST(Connectivity, MemberNetsTakeTheNamesOfTheirBuses) {
    struct Row {
        const char* why;
        const char* rootBus;   // the root's label on the bus to the sub-sheet
        const char* pinText;   // the sheet pin and the sub-sheet's hierarchical label
        std::vector<std::pair<LabelKind, std::string>> memberLabels;  // on the sub-sheet's member wire
        bool supply;           // a power symbol of value VBUS on the member wire
        const char* name;
        const char* source;
    };
    using K = LabelKind;
    const Row rows[] = {
        {"a prefixed group names its member", "CAN{UART}", "{UART}", {{K::Local, "RX"}}, false, "CAN.RX", "label"},
        {"over a local label the sub-sheet sorts first", "CAN{UART}", "{UART}", {{K::Local, "RX"}, {K::Local, "AAA"}},
         false, "CAN.RX", "label"},
        {"a vector by position", "DQ[0..7]", "DPC[0..7]", {{K::Local, "DPC1"}}, false, "DQ1", "label"},
        {"a global label of the member net wins", "CAN{UART}", "{UART}", {{K::Local, "RX"}, {K::Global, "UART_RX"}},
         false, "UART_RX", "global_label"},
        {"a power name of the member net wins", "CAN{UART}", "{UART}", {{K::Local, "RX"}}, true, "VBUS", "power"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DesignBuilder d(2);
        d.s.busAliases["UART"] = {"RX", "TX"};
        d.sheetPin(d.sheetSymbol(0, 1), row.pinText, 0, 0);
        d.bus(0, 0, 0, 40);
        d.label(LabelKind::Local, row.rootBus, 0, 40);
        d.label(LabelKind::Hierarchical, row.pinText, 0, 0, 1);
        d.bus(0, 0, 0, 40, 1);
        const int part = memberPart(d, 1, 20, 10, row.memberLabels.front().second, "U1", row.memberLabels.front().first);
        for (size_t i = 1; i < row.memberLabels.size(); ++i)
            d.label(row.memberLabels[i].first, row.memberLabels[i].second, 20, 10, 1);
        if (row.supply) d.power("#PWR1", "VBUS", 20, 10, 1);
        build(d);
        const vq::Net& net = d.net(d.pinNet(part));
        EXPECT_EQ(net.name, row.name);
        EXPECT_EQ(net.nameSource, row.source);
    }
}

// A member net of a sub-sheet's own bus that leaves the sheet through an ordinary sheet pin is
// named along the hierarchy as any net is: the parent's label outranks the member's name
// (KiCad keeps /CPU_A0), and only where the parent adds no label does the bus name it.
TEST(Connectivity, MemberNetsLeavingByAnOrdinarySheetPinKeepTheParentsLabel) {
    struct Row {
        const char* why;
        std::vector<std::pair<LabelKind, std::string>> memberLabels;  // on the sub-sheet's member wire
        const char* parentLabel;                                      // "" for none
        const char* name;
    };
    using K = LabelKind;
    const Row rows[] = {
        {"the parent's label over the port the member leaves by", {{K::Hierarchical, "ADDR0"}}, "CPU_A0", "CPU_A0"},
        {"the parent's label over the member's own local label", {{K::Local, "ADDR0"}, {K::Hierarchical, "A0"}},
         "CPU_A0", "CPU_A0"},
        {"no label on the parent: the bus names the member", {{K::Local, "AAA"}, {K::Local, "ADDR0"}, {K::Hierarchical, "A0"}},
         "", "ADDR0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        DesignBuilder d(2);
        d.bus(0, 0, 0, 40, 1);
        d.label(LabelKind::Local, "ADDR[0..3]", 0, 0, 1);
        const int part = memberPart(d, 1, 20, 10, row.memberLabels.front().second, "U1", row.memberLabels.front().first);
        for (size_t i = 1; i < row.memberLabels.size(); ++i)
            d.label(row.memberLabels[i].first, row.memberLabels[i].second, 20, 10, 1);
        const std::string port = row.memberLabels.back().second;  // the hierarchical label
        d.sheetPin(d.sheetSymbol(0, 1), port, 100, 10);
        d.wire(100, 10, 120, 10);
        if (*row.parentLabel) d.label(LabelKind::Local, row.parentLabel, 120, 10);
        const int connector = d.partAt("J1", {{"1", 120, 10}});
        build(d);
        EXPECT_EQ(d.pinNet(part), d.pinNet(connector));
        EXPECT_EQ(d.net(d.pinNet(part)).name, row.name);
    }
}

// ---- Names across the families, read from files --------------------------------------------

// One named item of a two-sheet design: a label, a power symbol, or a part whose one pin is a
// hidden power input.
enum class Named { Local, Global, Hier, Power, PowerLocal, PowerGlobal, HiddenPin };

struct NamedAt {
    Named kind;
    std::string text;
    int sheet;  // 0: the root a.kicad_sch; 1: its one sub-sheet b.kicad_sch
};

// The text of one sheet file holding `items` of `sheet`, each at a point of its own (none is
// wired to another), with the library symbols they use; the root also shows the sub-sheet.
std::string namedSheet(const std::vector<NamedAt>& items, int sheet) {
    std::string libs, body;
    std::set<std::string> defined;
    for (size_t i = 0; i < items.size(); ++i) {
        const NamedAt& it = items[i];
        if (it.sheet != sheet) continue;
        const std::string at = "(at " + std::to_string(10 * (i + 1)) + " 10 0)";
        const std::string text = "\"" + it.text + "\"";
        switch (it.kind) {
        case Named::Local: body += "(label " + text + " " + at + ")\n"; continue;
        case Named::Global: body += "(global_label " + text + " (shape input) " + at + ")\n"; continue;
        case Named::Hier: body += "(hierarchical_label " + text + " (shape input) " + at + ")\n"; continue;
        default: break;
        }
        const char* flag = it.kind == Named::Power ? "(power)"
                           : it.kind == Named::PowerLocal ? "(power local)"
                           : it.kind == Named::PowerGlobal ? "(power global)" : "";
        const std::string lib = it.kind == Named::HiddenPin ? "chip:" + it.text : "power:" + it.text;
        if (defined.insert(lib).second)
            libs += "(symbol \"" + lib + "\" " + flag + " (symbol \"S_1_1\" (pin power_in line (at 0 0 0) (length 0) hide"
                    " (name " + text + ") (number \"1\"))))\n";
        const std::string ref = (it.kind == Named::HiddenPin ? "U" : "#PWR") + std::to_string(i + 1);
        body += "(symbol (lib_id \"" + lib + "\") " + at + " (unit 1) (property \"Reference\" \"" + ref +
                "\") (property \"Value\" " + text + "))\n";
    }
    if (sheet == 0)
        body += "(sheet (at 200 200) (size 20 20) (uuid s1) (property \"Sheetname\" \"B\")"
                " (property \"Sheetfile\" \"b.kicad_sch\"))\n";
    return "(kicad_sch (version 20231120) (uuid u" + std::to_string(sheet) + ")\n(lib_symbols\n" + libs + ")\n" +
           body + ")\n";
}

// Labels and power names join as the drawing program joins them: global labels and power names
// are one family over the whole design; on one sheet every label kind and power name of one text
// is one net; a local power symbol stays on its sheet; texts stay exact. Each row's items touch
// nothing, so the nets listed (name and source, in net order) show exactly what joined by name.
TEST(Connectivity, LabelAndPowerNamesJoinAcrossFamilies) {
    struct Row {
        const char* why;
        std::vector<NamedAt> items;
        std::vector<std::string> nets;
    };
    using N = Named;
    const Row rows[] = {
        {"a local and a global label of one text on one sheet",
         {{N::Local, "AC_L_OUT", 0}, {N::Global, "AC_L_OUT", 0}}, {"AC_L_OUT global_label"}},
        {"a power symbol on one sheet, a global label on another",
         {{N::Power, "GND", 0}, {N::Global, "GND", 1}}, {"GND global_label"}},
        {"a hidden power-input pin and a global label on another sheet",
         {{N::HiddenPin, "VCC", 0}, {N::Global, "VCC", 1}}, {"VCC global_label"}},
        {"a local label and a power symbol on one sheet",
         {{N::Local, "GND", 1}, {N::Power, "GND", 1}}, {"GND power"}},
        {"a hierarchical and a global label on one sheet",
         {{N::Hier, "X", 1}, {N::Global, "X", 1}}, {"X global_label"}},
        {"a local label reaches no other sheet by its text",
         {{N::Local, "X", 0}, {N::Global, "X", 1}}, {"/X label", "X global_label"}},
        {"a local label and a power symbol on different sheets",
         {{N::Local, "GND", 0}, {N::Power, "GND", 1}}, {"/GND label", "GND power"}},
        {"texts are case-sensitive",
         {{N::Global, "gnd", 0}, {N::Power, "GND", 1}}, {"GND power", "gnd global_label"}},
        {"a local power symbol on each of two sheets",
         {{N::PowerLocal, "+48V", 0}, {N::PowerLocal, "+48V", 1}}, {"/+48V power", "/B/+48V power"}},
        {"a local power symbol meets no global label elsewhere",
         {{N::PowerLocal, "+48V", 0}, {N::Global, "+48V", 1}}, {"+48V global_label", "/+48V power"}},
        {"a local power symbol meets a label of its own sheet",
         {{N::PowerLocal, "+48V", 1}, {N::Local, "+48V", 1}}, {"+48V power"}},
        {"a global power symbol on each of two sheets",
         {{N::PowerGlobal, "+5V", 0}, {N::PowerGlobal, "+5V", 1}}, {"+5V power"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        vqtest::TempFolder dir("names");
        ASSERT_TRUE(vqtest::writeBytes(dir / "a.kicad_sch", namedSheet(row.items, 0)));
        ASSERT_TRUE(vqtest::writeBytes(dir / "b.kicad_sch", namedSheet(row.items, 1)));
        bool ok = false;
        std::string err;
        const std::string root = dir / "a.kicad_sch";
        const std::shared_ptr<vq::Schematic> s = vq::loadKicadFromText(vq::readFile(root, ok), root, &err);
        ASSERT_TRUE(s) << err;
        ASSERT_EQ(s->sheets.size(), 2u);
        EXPECT_TRUE(s->warnings.empty()) << s->warnings.front();
        expectInvariants(*s);
        std::vector<std::string> nets;
        for (const vq::Net& n : s->nets) nets.push_back(n.name + " " + n.nameSource);
        EXPECT_EQ(nets, row.nets);
    }
}

}  // namespace
