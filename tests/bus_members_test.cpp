#include "bus_members.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(BusMembers, TextsAndTheirMembers) {
    struct Case {
        const char* why;
        std::string text;
        bool isBus;
        bool byName;
        Names names;
        Names keys;
    };
    const vq::BusAliasMap aliases = {{"ULPI", {"DATA[0..1]", "CLK", "~{RESET}"}},
                                     {"LOOP", {"LOOP", "X"}},
                                     {"PING", {"PONG", "P"}},
                                     {"PONG", {"PING", "Q"}},
                                     {"INT", {"~{IRQ[1..0]}"}}};
    const Case cases[] = {
        {"a rising vector", "D[0..3]", true, false, {"D0", "D1", "D2", "D3"}, {"D0", "D1", "D2", "D3"}},
        {"a falling vector keeps its written order", "TRIM_[4..1]", true, false,
         {"TRIM_4", "TRIM_3", "TRIM_2", "TRIM_1"}, {"TRIM_4", "TRIM_3", "TRIM_2", "TRIM_1"}},
        {"a one-member vector", "A[7..7]", true, false, {"A7"}, {"A7"}},
        {"a group, spaces and commas", "{A B,C}", true, true, {"A", "B", "C"}, {"A", "B", "C"}},
        {"a named group prefixes its members", "NAME{A B}", true, true, {"NAME.A", "NAME.B"}, {"A", "B"}},
        {"a group member may be a vector", "{CS D[0..1]}", true, true, {"CS", "D0", "D1"}, {"CS", "D0", "D1"}},
        {"an alias alone", "ULPI", true, true, {"DATA0", "DATA1", "CLK", "~{RESET}"},
         {"DATA0", "DATA1", "CLK", "~{RESET}"}},
        {"an alias in a named group", "PHY{ULPI}", true, true,
         {"PHY.DATA0", "PHY.DATA1", "PHY.CLK", "PHY.~{RESET}"}, {"DATA0", "DATA1", "CLK", "~{RESET}"}},
        {"an alias naming itself stands for itself inside", "LOOP", true, true, {"LOOP", "X"}, {"LOOP", "X"}},
        {"two aliases naming each other", "PING", true, true, {"PING", "Q", "P"}, {"PING", "Q", "P"}},
        {"an overbar around a vector is over each member", "~{X[0..1]}", true, false, {"~{X0}", "~{X1}"},
         {"~{X0}", "~{X1}"}},
        {"an overbar vector as a group member", "{~{X[0..1]} Y}", true, true, {"~{X0}", "~{X1}", "Y"},
         {"~{X0}", "~{X1}", "Y"}},
        {"an overbar vector in an alias", "INT", true, true, {"~{IRQ1}", "~{IRQ0}"}, {"~{IRQ1}", "~{IRQ0}"}},
        {"an overbar vector with text after it", "~{X[0..1]}_N", false, false, {}, {}},
        {"overbar markup is no group", "~{RESET}", false, false, {}, {}},
        {"markup inside a plain name", "RAM.~{CS}", false, false, {}, {}},
        {"sub- and superscript markup", "V_{IN}", false, false, {}, {}},
        {"a plain name", "ADR3", false, false, {}, {}},
        {"not a range", "D[a..b]", false, false, {}, {}},
        {"an empty group", "{ }", false, false, {}, {}},
        {"unbalanced braces", "{A B", false, false, {}, {}},
        {"a range too wide to be a bus", "D[0..100000]", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const vq::BusMembers m = vq::busMembers(c.text, aliases);
        EXPECT_EQ(m.isBus, c.isBus);
        EXPECT_EQ(m.byName, c.byName);
        EXPECT_EQ(m.names, c.names);
        EXPECT_EQ(m.keys, c.keys);
    }
}

// Aliases that name others many times over: nesting within the depth limit expands in full,
// and neither loops nor a fan-out with nothing at the end can run away (each of these took
// from seconds to forever when every mention was expanded again).
TEST(BusMembers, ManyMentionsStayBounded) {
    vq::BusAliasMap aliases;
    for (int i = 0; i < 6; ++i) aliases["L" + std::to_string(i)] = {"L" + std::to_string(i + 1), "L" + std::to_string(i + 1)};
    aliases["L6"] = {"S[0..1]"};
    EXPECT_EQ(vq::busMembers("L0", aliases).keys.size(), 128u);  // 2^6 copies of S0, S1

    aliases["SELF"] = std::vector<std::string>(1000, "SELF");
    aliases["SELF"].push_back("X");
    const vq::BusMembers self = vq::busMembers("SELF", aliases);
    EXPECT_EQ(self.keys.size(), 1001u);
    EXPECT_EQ(self.keys.back(), "X");

    for (int i = 0; i < 7; ++i) aliases["E" + std::to_string(i)] = std::vector<std::string>(100, "E" + std::to_string(i + 1));
    aliases["E7"] = {};
    // 100^7 mentions: the step limit ends the whole text's expansion, Y included.
    EXPECT_TRUE(vq::busMembers("{E0 Y}", aliases).keys.empty());
}

// A design's bus texts share one budget: a text that needs more than is left comes back
// as a bus text without members, and what it used up stays used.
TEST(BusMembers, DesignBudget) {
    vq::BusAliasMap aliases;
    aliases["PAIR"] = {"A", "B"};
    aliases["WIDE"] = {"W[0..9]"};
    aliases["LOOP"] = std::vector<std::string>(50, "EMPTY");
    aliases["EMPTY"] = {};
    vq::BusBudget budget{12, 1000};
    EXPECT_EQ(vq::busMembers("D[0..9]", aliases, &budget).names.size(), 10u);  // exactly what fits
    EXPECT_EQ(budget.members, 2u);
    EXPECT_EQ(vq::busMembers("PAIR", aliases, &budget).names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(budget.members, 0u);

    const vq::BusMembers over = vq::busMembers("{WIDE}", aliases, &budget);
    EXPECT_TRUE(over.isBus && over.overBudget);
    EXPECT_TRUE(over.names.empty() && over.keys.empty());
    EXPECT_FALSE(vq::busMembers("PLAIN", aliases, &budget).isBus);  // not a bus text: no budget needed
    EXPECT_FALSE(vq::busMembers("{}", aliases, &budget).overBudget);

    vq::BusBudget steps{100, 20};  // members to spare, steps short: 51 steps needed
    EXPECT_TRUE(vq::busMembers("LOOP", aliases, &steps).overBudget);
    EXPECT_EQ(steps.steps, 0u);

    // Without a budget only the per-text bounds apply.
    EXPECT_EQ(vq::busMembers("{WIDE}", aliases).names.size(), 10u);
}

TEST(BusMembers, Pairing) {
    const vq::BusAliasMap none;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* why;
        const char* a;
        const char* b;
        Pairs pairs;
    };
    const Case cases[] = {
        {"vectors by index from the low end, whatever the names", "DQ[0..2]", "DPC[5..4]",
         {{"DQ0", "DPC4"}, {"DQ1", "DPC5"}}},
        {"vectors of two widths: members beyond the narrower range pair with nothing", "B[4..0]", "D[2..0]",
         {{"B2", "D2"}, {"B1", "D1"}, {"B0", "D0"}}},
        {"vectors written in opposite directions", "A[0..1]", "~{B[1..0]}", {{"A0", "~{B0}"}, {"A1", "~{B1}"}}},
        {"groups by name, outer name left out", "test{a_xyz b}", "{c a_xyz}", {{"test.a_xyz", "a_xyz"}}},
        {"a group and a vector by position", "{X Y}", "V[0..1]", {{"X", "V0"}, {"Y", "V1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(vq::pairBusMembers(vq::busMembers(c.a, none), vq::busMembers(c.b, none)), c.pairs);
    }
}

}  // namespace
