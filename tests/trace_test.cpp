/*
 * Tests tracePath, which looks for a route between two ends across nets by crossing components,
 * and formatTrace, which turns its result into text. Each end may be a net name, a component
 * reference or a REF.PIN. A local Design struct builds each schematic in code with nets and pins
 * linked both ways. Each test passes AnalysisSettings (default, a depth limit, through_ics or
 * custom passthrough_prefixes) and checks found, the net sequence, the hops and the message.
 * Together they require a search by fewest parts crossed where the first equal route wins, power
 * nets end the search, power symbols and ICs block by default, and max_depth limits the parts
 * crossed.
 */
#include "trace.h"

#include "sample.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A design built in code: nets are created by name on first mention, and every
// pin listed with a net name is put on that net in both directions.
struct Design {
    // The design under test, filled only through net() and part() so that nets and pins always
    // point at each other.
    vq::Schematic s;

    // One empty sheet gives the schematic a root before any part is added.
    Design() { s.sheets.push_back(vq::Sheet{}); }

    // Looks up the net by exact name and returns its index, or appends a new net. Asking for "GND"
    // twice returns the same index both times. Only the exact names GND and VCC are marked as
    // power nets.
    int net(const std::string& name) {
        for (size_t i = 0; i < s.nets.size(); ++i)
            if (s.nets[i].name == name) return static_cast<int>(i);
        vq::Net n;
        n.name = name;
        n.power = name == "GND" || name == "VCC";
        s.nets.push_back(n);
        return static_cast<int>(s.nets.size()) - 1;
    }

    // pins: (number, net name); an empty net name leaves the pin unconnected.
    void part(const std::string& ref, const std::string& value,
              const std::vector<std::pair<std::string, std::string>>& pins,
              bool powerSymbol = false) {
        vq::Component c;
        c.reference = ref;
        c.value = value;
        c.powerSymbol = powerSymbol;
        // The index this component will get once the push_back below adds it. It is taken first so
        // the net-side pin references point at the right component.
        const int ci = static_cast<int>(s.components.size());
        for (const auto& [number, netName] : pins) {
            vq::Pin p;
            p.number = number;
            // Every pin is typed passive, so whether a part can be crossed depends on its prefix,
            // its pin count or the settings.
            p.type = "passive";
            if (!netName.empty()) {
                p.net = net(netName);
                // The pin index is this pin's position in the component. For R2 with pins ("1",
                // OUT) and ("2", MID), MID gets the entry (1, 1).
                s.nets[p.net].pins.push_back({ci, static_cast<int>(c.pins.size())});
            }
            c.pins.push_back(p);
        }
        s.components.push_back(c);
    }

    // Maps a result's net indices to names so that whole routes can be compared as readable lists.
    std::vector<std::string> names(const vq::TraceResult& r) const {
        std::vector<std::string> out;
        for (int n : r.nets) out.push_back(s.nets[n].name);
        return out;
    }
};

using Names = std::vector<std::string>;

// Default settings with only max_depth changed.
vq::AnalysisSettings depth(int d) {
    vq::AnalysisSettings a;
    a.max_depth = d;
    return a;
}

TEST(Trace, SameNetIsFoundAtOnce) {
    Design d;
    d.part("R1", "10k", {{"1", "IN"}, {"2", "OUT"}});
    // The pin R1.1 resolves to net IN, which is also the end, so the search succeeds without
    // crossing any part.
    const vq::TraceResult r = vq::tracePath(d.s, "R1.1", "IN", {});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(d.names(r), (Names{"IN"}));
    EXPECT_TRUE(r.hops.empty());
    EXPECT_EQ(r.message, "Path from R1.1 to net IN: 1 net(s), 0 component hop(s)");
    // The formatted text is the message followed by one line per net, written as "[k] net NAME
    // (pin count pins)".
    EXPECT_EQ(vq::formatTrace(r, d.s), r.message + "\n  [1] net IN (1 pins)\n");
}

TEST(Trace, TwoResistorsInSeries) {
    Design d;
    d.part("R1", "10k", {{"1", "IN"}, {"2", "MID"}});
    d.part("R2", "4k7", {{"1", "OUT"}, {"2", "MID"}});  // entered through its pin 2
    const vq::TraceResult r = vq::tracePath(d.s, "IN", "OUT", {});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(d.names(r), (Names{"IN", "MID", "OUT"}));
    ASSERT_EQ(r.hops.size(), 2u);
    EXPECT_EQ(r.hops[1].component, 1);
    // pinIn and pinOut are pin positions within the component. R2 is entered from MID through
    // position 1 (pin "2") and left through position 0 (pin "1").
    EXPECT_EQ(r.hops[1].pinIn, 1);
    EXPECT_EQ(r.hops[1].pinOut, 0);
    EXPECT_EQ(vq::formatTrace(r, d.s),
              "Path from net IN to net OUT: 3 net(s), 2 component hop(s)\n"
              "  [1] net IN (1 pins)\n"
              "      -> through R1 (10k) pin 1 -> pin 2\n"
              "  [2] net MID (2 pins)\n"
              "      -> through R2 (4k7) pin 2 -> pin 1\n"
              "  [3] net OUT (1 pins)\n");
}

TEST(Trace, FindsTheRouteThatCrossesFewestParts) {
    Design d;
    // The long way is listed first on IN, so a depth-first walk would take it.
    d.part("R1", "", {{"1", "IN"}, {"2", "A"}});
    d.part("R2", "", {{"1", "A"}, {"2", "B"}});
    d.part("R3", "", {{"1", "B"}, {"2", "OUT"}});
    d.part("R4", "", {{"1", "IN"}, {"2", "OUT"}});
    d.part("R5", "", {{"1", "IN"}, {"2", "OUT"}});  // as short, but met later: the first way wins
    const vq::TraceResult r = vq::tracePath(d.s, "IN", "OUT", {});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(d.names(r), (Names{"IN", "OUT"}));
    // Component 3 is R4. R5, at index 4, gives an equally short route but is met later, so it is
    // not chosen.
    EXPECT_EQ(r.hops[0].component, 3);
}

TEST(Trace, WhichPartsMayBeCrossed) {
    Design d;
    d.part("Q1", "BC547", {{"1", "E"}, {"2", "B"}, {"3", "C"}});
    d.part("RN1", "8x10k", {{"1", "N1"}, {"2", "N2"}, {"3", "N3"}, {"4", "N4"},
                            {"5", "N5"}, {"6", "N6"}, {"7", "N7"}, {"8", "N8"}});
    d.part("U1", "NE555", {{"1", "P1"}, {"2", "P2"}, {"3", "P3"}});
    d.part("K1", "relay", {{"1", "P3"}, {"2", "P4"}});  // two pins: crossable whatever its prefix

    vq::AnalysisSettings ics;
    ics.through_ics = true;
    vq::AnalysisSettings lowerRn;
    lowerRn.passthrough_prefixes = {"rn"};
    vq::AnalysisSettings noRn;
    // A custom list replaces the default prefixes. The rows expect R alone not to let RN1 through,
    // so a match is not just a check on the leading characters.
    noRn.passthrough_prefixes = {"R"};

    struct Row {
        const char* from;
        const char* to;
        vq::AnalysisSettings opt;
        bool found;
        const char* why;
    };
    const Row rows[] = {
        {"B", "C", {}, false, "a transistor is not crossed by default"},
        {"B", "C", ics, true, "but is with through_ics"},
        {"N1", "N7", {}, true, "RN is a default prefix; any other pin may be the exit"},
        {"N8", "N2", lowerRn, true, "prefixes compare ignoring case"},
        {"N1", "N7", noRn, false, "prefix R does not cover RN"},
        {"N1", "N7", ics, true, "through_ics crosses every part"},
        {"P1", "P4", {}, false, "an IC blocks the way"},
        {"P1", "P4", ics, true, "through_ics: U1 then the two-pin K1"},
    };
    for (const Row& row : rows) {
        const vq::TraceResult r = vq::tracePath(d.s, row.from, row.to, row.opt);
        EXPECT_EQ(r.found, row.found) << row.why << ": " << r.message;
    }

    // RN1 is entered at pin 1 and left at pin 7 in a single hop, skipping its other six pins.
    const vq::TraceResult rn = vq::tracePath(d.s, "N1", "N7", {});
    ASSERT_EQ(rn.hops.size(), 1u);
    EXPECT_EQ(vq::formatTrace(rn, d.s),
              "Path from net N1 to net N7: 2 net(s), 1 component hop(s)\n"
              "  [1] net N1 (1 pins)\n"
              "      -> through RN1 (8x10k) pin 1 -> pin 7\n"
              "  [2] net N7 (1 pins)\n");
}

TEST(Trace, PowerNetsAndPowerSymbols) {
    Design d;
    d.part("R1", "1k", {{"1", "A"}, {"2", "GND"}});
    d.part("R2", "1k", {{"1", "GND"}, {"2", "B"}});
    // A one-pin power symbol on GND adds a pin to GND but never offers a way across.
    d.part("#PWR01", "GND", {{"1", "GND"}}, true);
    // A (made-up) two-pin power symbol between X and Y must still block.
    d.part("#PWR02", "odd", {{"1", "X"}, {"2", "Y"}}, true);

    struct Row {
        const char* from;
        const char* to;
        Names nets;  // empty: no path
        const char* why;
    };
    const Row rows[] = {
        {"A", "B", {}, "a reached power net is not searched further"},
        {"A", "GND", {"A", "GND"}, "a power net may be the end"},
        {"GND", "B", {"GND", "B"}, "and the start, which is searched"},
        {"X", "Y", {}, "power symbols are never crossed"},
    };
    for (const Row& row : rows) {
        const vq::TraceResult r = vq::tracePath(d.s, row.from, row.to, {});
        EXPECT_EQ(r.found, !row.nets.empty()) << row.why;
        EXPECT_EQ(d.names(r), row.nets) << row.why;
    }
    const vq::TraceResult none = vq::tracePath(d.s, "A", "B", {});
    // With default settings the message reports a maximum depth of 14.
    EXPECT_EQ(none.message, "No path from net A to net B through passive components (max depth 14)");
    EXPECT_TRUE(none.hops.empty());
    EXPECT_EQ(vq::formatTrace(none, d.s), none.message + "\n");
}

TEST(Trace, MaxDepthLimitsThePartsCrossed) {
    Design d;
    d.part("R1", "", {{"1", "N0"}, {"2", "N1"}});
    d.part("R2", "", {{"1", "N1"}, {"2", "N2"}});
    d.part("R3", "", {{"1", "N2"}, {"2", "N3"}});

    struct Row {
        const char* from;
        const char* to;
        int maxDepth;
        bool found;
    };
    const Row rows[] = {
        {"N0", "N0", 0, true},   // a start net that is an end net needs no expansion
        {"N0", "N1", 0, false},
        {"N0", "N3", 2, false},  // needs three parts
        {"N0", "N3", 3, true},
        {"N0", "N1", -1, false}, // a negative depth expands nothing
    };
    for (const Row& row : rows) {
        const vq::TraceResult r = vq::tracePath(d.s, row.from, row.to, depth(row.maxDepth));
        EXPECT_EQ(r.found, row.found) << row.from << " " << row.to << " " << row.maxDepth;
    }
    EXPECT_EQ(vq::tracePath(d.s, "N0", "N3", depth(2)).message,
              "No path from net N0 to net N3 through passive components (max depth 2)");
}

TEST(Trace, UnresolvedEndsNameTheirSide) {
    Design d;
    d.part("R1", "", {{"1", "IN"}, {"2", "OUT"}});
    struct Row {
        const char* from;
        const char* to;
        const char* message;
    };
    const Row rows[] = {
        {"  ", "nosuch", "From: empty target"},  // the start is reported even when both are bad
        {"IN", "nosuch", "To: 'nosuch' is neither a component, a pin (REF.PIN) nor a net name"},
        {"R1.9", "IN", "From: R1 has no pin '9'"},
    };
    for (const Row& row : rows) {
        const vq::TraceResult r = vq::tracePath(d.s, row.from, row.to, {});
        EXPECT_FALSE(r.found);
        EXPECT_TRUE(r.nets.empty());
        EXPECT_EQ(r.message, row.message);
    }
}

TEST(Trace, WholePartEndsUseEveryNetOfThePart) {
    Design d;
    d.part("R1", "", {{"1", "IN"}, {"2", "MID"}});
    d.part("R2", "", {{"1", "MID"}, {"2", "OUT"}});
    // R2 lies on MID, which R1 reaches in one hop; the end set holds both of R2's nets.
    const vq::TraceResult r = vq::tracePath(d.s, "IN", "R2", {});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(d.names(r), (Names{"IN", "MID"}));
    EXPECT_EQ(r.message, "Path from net IN to R2: 2 net(s), 1 component hop(s)");
}

TEST(Trace, SampleFromTheTimerOutputToGround) {
    const auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    // R3 leads from the output net only to VCC, a power net that is not searched further.
    const vq::TraceResult r = vq::tracePath(*s, "U1.3", "GND", {});
    ASSERT_TRUE(r.found) << r.message;
    ASSERT_EQ(r.nets.size(), 2u);
    ASSERT_EQ(r.hops.size(), 1u);
    EXPECT_EQ(s->components[r.hops[0].component].reference, "D1");
    EXPECT_EQ(vq::formatTrace(r, *s),
              "Path from U1.3 (OUT) to net GND: 2 net(s), 1 component hop(s)\n"
              "  [1] net Net-(D1-Pad1) (3 pins)\n"
              "      -> through D1 (LED) pin 1 -> pin 2\n"
              "  [2] net GND (4 pins)\n");
}

}  // namespace
