// The assistant's tool set: the definitions as the model reads them, the
// argument readers and their type rules, the dispatch frame, and the design
// query tools called by name with JSON argument text, on small designs built in
// code, on the built-in sample and, when present, on every corpus design.
#include "tools.h"

#include "../bench/corpus.h"
#include "bom.h"
#include "design_builder.h"
#include "details.h"
#include "erc.h"
#include "json_dump.h"
#include "json_text.h"
#include "loader.h"
#include "power_rails.h"
#include "resolve.h"
#include "sample.h"
#include "summary.h"
#include "trace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vqtest::DesignBuilder;

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) keys.insert(item.key());
    return keys;
}

const char kNoSchematic[] = "No schematic is open. Ask the user to open one, or call open_sample.";

// U1 (two units) drives TX through R1 and r5 to GND; C1 decouples +3V3 (alias VDD), which
// U2's power output feeds; RX reaches U1 alone. Sheet 1 "Power" holds r5 and C1.
struct Board {
    DesignBuilder d;
    int u1, u1b, u2, r1, r5, c1, gndSym, vccSym;
    int vcc, gnd, tx, mid, rx;
    Board() {
        const int power = d.sheet("Power");
        d.s.sheets[1].file = "power.kicad_sch";
        u1 = d.part("U1", "MCU", {{"1", "VCC", "power_in"}, {"2", "TX", "output"}, {"3", "RX", "input"}}, "MCU:X");
        d.s.components[u1].footprint = "QFN-16";
        u1b = d.part("U1", "MCU", {{"4", "IO", "bidirectional"}}, "MCU:X");
        d.s.components[u1b].unit = 2;
        u2 = d.part("U2", "LDO", {{"1", "VO", "power_out"}}, "Reg:LDO");
        r1 = d.twoPin("R1", "10k");
        r5 = d.twoPin("r5", "4k7", power);
        c1 = d.twoPin("C1", "100n", power);
        d.s.components[c1].description = "Decoupling";
        gndSym = d.powerSymbol("#PWR01", "GND");
        vccSym = d.powerSymbol("#PWR02", "+3V3");
        vcc = d.net("+3V3", {{vccSym, "1"}, {u2, "1"}, {u1, "1"}, {c1, "1"}}, "power", true);
        d.s.nets[vcc].aliases = {"VDD"};
        gnd = d.net("GND", {{gndSym, "1"}, {c1, "2"}, {r5, "2"}}, "power", true);
        tx = d.net("TX", {{u1, "2"}, {r1, "1"}});
        mid = d.net("MID", {{r1, "2"}, {r5, "1"}});
        rx = d.net("RX", {{u1, "3"}});
    }
    const vq::Schematic& s() const { return d.s; }
};

// A context that shares a copy of `s`, with the built-in defaults.
vq::ToolContext contextOf(const vq::Schematic& s) {
    vq::ToolContext ctx;
    ctx.schematic = std::make_shared<vq::Schematic>(s);
    return ctx;
}

json call(vq::ToolContext& ctx, const std::string& name, const std::string& args = "") {
    return vq::executeTool(ctx, name, args);
}

std::vector<std::string> refsOf(const json& list) {
    std::vector<std::string> refs;
    for (const json& item : list) refs.push_back(item.at("ref").get<std::string>());
    return refs;
}

std::vector<std::string> namesOf(const json& list) {
    std::vector<std::string> names;
    for (const json& item : list) names.push_back(item.at("name").get<std::string>());
    return names;
}

TEST(ToolDefinitions, MatchTheDocumentedTexts) {
    std::ifstream file(std::string(VQ_TEST_DATA_DIR) + "/tool_definitions.json", std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    const json expected = json::parse(text.str());

    json actual = json::array();
    for (const vq::ToolDef& def : vq::toolDefinitions())
        actual.push_back(json{{"name", def.name}, {"description", def.description}, {"parameters", def.parameters}});
    ASSERT_EQ(actual.size(), 17u);
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected.at(i)) << i;
}

TEST(ToolDefinitions, OpenAiToolsLeavesOutExactlyTheDisabledNames) {
    const std::vector<vq::ToolDef> defs = vq::toolDefinitions();
    const json all = vq::openAiTools({});
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[0], (json{{"type", "function"},
                            {"function", {{"name", defs[0].name},
                                          {"description", defs[0].description},
                                          {"parameters", defs[0].parameters}}}}));

    // The comparison is case-sensitive: "Search" disables nothing.
    const json some = vq::openAiTools({"search", "Search"});
    ASSERT_EQ(some.size(), 16u);
    for (const json& t : some) EXPECT_NE(t["function"]["name"], "search");

    std::vector<std::string> every;
    for (const vq::ToolDef& def : defs) every.push_back(def.name);
    const json none = vq::openAiTools(every);
    EXPECT_TRUE(none.is_array());
    EXPECT_TRUE(none.empty());
}

TEST(ToolArgs, ParseGivesAnObjectForEmptyOrBrokenText) {
    struct Case {
        std::string text;
        json expected;
        const char* why;
    };
    const Case cases[] = {
        {"", json::object(), "no arguments at all"},
        {"{\"limit\": 5", json::object(), "cut-off text"},
        {"{/* c */ \"limit\": 5}", json::object(), "comments are not JSON"},
        {"{'limit': 5}", json::object(), "single quotes are not JSON"},
        {"{\"limit\": 5}", json{{"limit", 5}}, "an object as given"},
        {"[1, 2]", json{1, 2}, "a non-object is returned unchanged"},
        {"null", json(nullptr), "null stays null"},
        {"{\"q\": \"\xFF\"}", json::object(), "invalid UTF-8 is not valid JSON"},
    };
    for (const Case& c : cases) {
        json out = json::array({"stale"});
        const json result = vq::parseToolArgs(c.text, out);
        EXPECT_EQ(result, c.expected) << c.why;
        EXPECT_EQ(out, c.expected) << c.why;
    }
}

TEST(ToolArgs, TypedReadersFallBackToTheDefault) {
    struct IntCase {
        const char* args;
        int expected;
        const char* why;
    };
    const IntCase ints[] = {
        {R"({"limit": 5})", 5, "a JSON integer"},
        {R"({"limit": -3})", -3, "a negative integer"},
        {R"({"limit": 5.0})", -1, "a number with a fraction is not an integer"},
        {R"({"limit": 1e2})", -1, "nor is one with an exponent"},
        {R"({"limit": "5"})", -1, "digits in a string are not a number"},
        {R"({"limit": null})", -1, "null"},
        {R"({"limit": true})", -1, "a boolean"},
        {R"([{"limit": 5}])", -1, "arguments that are an array, not an object"},
        {R"({})", -1, "missing key"},
        {R"({"limit": 4294967301})", INT_MAX, "past the int range: clamped, not wrapped to 5"},
        {R"({"limit": 18446744073709551615})", INT_MAX, "the largest unsigned value"},
        {R"({"limit": -9999999999})", INT_MIN, "below the int range"},
    };
    for (const IntCase& c : ints) {
        json args;
        vq::parseToolArgs(c.args, args);
        EXPECT_EQ(vq::argInt(args, "limit", -1), c.expected) << c.why;
    }

    json args;
    vq::parseToolArgs(R"({"one": 1, "text": "true", "yes": true, "no": false, "n": 5, "s": "x", "z": null})", args);
    EXPECT_FALSE(vq::argBool(args, "one", false)) << "the number 1 is not a boolean";
    EXPECT_FALSE(vq::argBool(args, "text", false)) << "nor is the string \"true\"";
    EXPECT_TRUE(vq::argBool(args, "yes", false));
    EXPECT_FALSE(vq::argBool(args, "no", true));
    EXPECT_TRUE(vq::argBool(args, "missing", true));
    EXPECT_EQ(vq::argString(args, "s", "d"), "x");
    EXPECT_EQ(vq::argString(args, "n", "d"), "d") << "numbers are not turned into text";
    EXPECT_EQ(vq::argString(args, "z", "d"), "d");
    EXPECT_EQ(vq::argString(json::array({"s"}), "s", "d"), "d");
}

TEST(ToolArgs, SheetIndexByNameFileOrNumber) {
    DesignBuilder d;  // sheets: Root, Power (power.kicad_sch), "0"
    d.s.sheets[0].file = "top.kicad_sch";
    d.sheet("Power");
    d.s.sheets[1].file = "power.kicad_sch";
    d.sheet("0");
    struct Case {
        const char* arg;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {"", -1, "empty"},
        {"rOOT", 0, "name in any case"},
        {"POWER.KICAD_SCH", 1, "file name in any case"},
        {"0", 2, "a sheet named like a number wins over that index"},
        {"1", 1, "an index"},
        {" +1", 1, "leading blank and sign, as stoi reads"},
        {"1x", 1, "text after the digits is ignored"},
        {"-0", 0, "minus zero is zero"},
        {"3", -1, "the sheet count is past the end"},
        {"-1", -1, "negative"},
        {"x1", -1, "no digits at the start"},
        {"+", -1, "a sign alone"},
        {"2147483648", -1, "out of the int range"},
        {"99999999999999999999", -1, "far out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(vq::sheetIndexOf(d.s, c.arg), c.expected) << c.why << ": " << c.arg;
}

TEST(ToolDispatch, NoSchematicFailsEveryToolButOpenSample) {
    vq::ToolContext ctx;
    for (const vq::ToolDef& def : vq::toolDefinitions()) {
        if (def.name == "open_sample") continue;
        EXPECT_EQ(call(ctx, def.name, "{}"), vq::errorResult(kNoSchematic)) << def.name;
    }
    EXPECT_EQ(call(ctx, "no_such_tool"), vq::errorResult(kNoSchematic)) << "checked before the name";
    EXPECT_FALSE(ctx.schematic);
}

TEST(ToolDispatch, UnknownNamesAndMalformedArguments) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    EXPECT_EQ(call(ctx, "no_such_tool"), vq::errorResult("Unknown tool 'no_such_tool'"));
    EXPECT_EQ(call(ctx, "List_nets"), vq::errorResult("Unknown tool 'List_nets'")) << "names are case-sensitive";
    for (const vq::ToolDef& def : vq::toolDefinitions()) {
        const json r = call(ctx, def.name, "{}");
        if (r.contains("error")) {
            EXPECT_EQ(r["error"].get<std::string>().find("Unknown tool"), std::string::npos) << def.name;
        }
    }

    // Seventy parts: broken argument text runs with the defaults, so 60 are listed.
    DesignBuilder many;
    for (int i = 1; i <= 70; ++i) many.twoPin("R" + std::to_string(i), "1k");
    vq::ToolContext big = contextOf(many.s);
    for (const char* broken : {"{limit: 5}", "[5]", "5"}) {
        const json r = call(big, "list_components", broken);
        EXPECT_EQ(r["count"], 70) << broken;
        EXPECT_EQ(r["returned"], 60) << broken;
    }
}

TEST(ToolQueries, ListComponentsFiltersAndCounts) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    struct Case {
        const char* args;
        std::vector<std::string> refs;
        int count;
        const char* why;
    };
    const Case cases[] = {
        {"{}", {"U1", "U2", "R1", "r5", "C1"}, 5, "no power symbols, no second unit of U1"},
        {R"({"filter": "R"})", {"R1", "r5"}, 2, "reference in any case; the library id is not searched"},
        {R"({"filter": "decoup"})", {"C1"}, 1, "description"},
        {R"({"filter": "qfn"})", {"U1"}, 1, "footprint"},
        {R"({"filter": "4K7"})", {"r5"}, 1, "value"},
        {R"({"sheet": "power"})", {"r5", "C1"}, 2, "sheet by name"},
        {R"({"sheet": "1"})", {"r5", "C1"}, 2, "sheet by a number in text form"},
        {R"({"sheet": 1})", {"U1", "U2", "R1", "r5", "C1"}, 5, "a number, not a string: all sheets"},
        {R"({"limit": 2})", {"U1", "U2"}, 5, "limit cuts the list, not the count"},
        {R"({"limit": 0})", {}, 5, "limit 0 lists nothing"},
        {R"({"limit": -4})", {}, 5, "a negative limit lists nothing"},
        {R"({"filter": "#PWR"})", {}, 0, "power symbols never listed"},
    };
    for (const Case& c : cases) {
        const json r = call(ctx, "list_components", c.args);
        ASSERT_FALSE(r.contains("error")) << c.why;
        EXPECT_EQ(keysOf(r), (std::set<std::string>{"count", "returned", "components"}));
        EXPECT_EQ(refsOf(r["components"]), c.refs) << c.why;
        EXPECT_EQ(r["count"], c.count) << c.why;
        EXPECT_EQ(r["returned"], c.refs.size()) << c.why;
    }
    EXPECT_EQ(call(ctx, "list_components", R"({"limit": 1})")["components"][0], vq::componentJson(b.s(), b.u1, false));
    EXPECT_EQ(call(ctx, "list_components", R"({"sheet": "Nowhere"})"),
              vq::errorResult("Unknown sheet 'Nowhere'. Call list_sheets to see valid names."));
    EXPECT_EQ(call(ctx, "list_components", R"({"sheet": "2"})"),
              vq::errorResult("Unknown sheet '2'. Call list_sheets to see valid names."));
}

TEST(ToolQueries, GetComponentAndNeighbours) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    const json r5 = call(ctx, "get_component", R"({"ref": "R5", "detail": "minimal"})");
    EXPECT_EQ(r5, (json{{"text", vq::componentDetails(b.s(), b.r5, "minimal")},
                        {"json", vq::componentJson(b.s(), b.r5, true)}}))
        << "found in any case when no part bears the text exactly";
    EXPECT_EQ(call(ctx, "get_component", R"({"ref": "U1"})")["text"], vq::componentDetails(b.s(), b.u1, "standard"));
    EXPECT_EQ(call(ctx, "get_component", R"({"ref": "R1", "detail": "loud"})")["text"],
              vq::componentDetails(b.s(), b.r1, "loud"))
        << "the detail word is passed on unchanged";
    EXPECT_EQ(call(ctx, "get_component", R"({"ref": "Q9"})"),
              vq::errorResult("No component 'Q9'. Use list_components or search to find the right reference."));
    EXPECT_EQ(call(ctx, "get_component", "{}"),
              vq::errorResult("No component ''. Use list_components or search to find the right reference."))
        << "a missing required argument reads as empty";

    const json n = call(ctx, "get_neighbours", R"({"ref": "R5"})");
    EXPECT_EQ(n["ref"], "r5") << "the stored reference, not the argument";
    EXPECT_EQ(n["neighbours"],
              (json{{{"net", "MID"}, {"via_pin", "1"}, {"ref", "R1"}, {"value", "10k"}, {"kind", "resistor"}, {"their_pin", "2"}},
                    {{"net", "GND"}, {"via_pin", "2"}, {"ref", "#PWR01"}, {"value", "GND"}, {"kind", "power symbol"}, {"their_pin", "1"}},
                    {{"net", "GND"}, {"via_pin", "2"}, {"ref", "C1"}, {"value", "100n"}, {"kind", "capacitor"}, {"their_pin", "2"}}}));
    EXPECT_EQ(call(ctx, "get_neighbours", R"({"ref": "Q9"})"), vq::errorResult("No component 'Q9'."));
}

TEST(ToolQueries, ListNetsFilters) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    struct Case {
        const char* args;
        std::vector<std::string> names;
        int count;
        const char* why;
    };
    const Case cases[] = {
        {"{}", {"+3V3", "GND", "TX", "MID", "RX"}, 5, "every net in index order"},
        {R"({"min_pins": 2})", {"+3V3", "GND", "TX", "MID"}, 4, "single-pin nets left out"},
        {R"({"min_pins": 4})", {"+3V3"}, 1, "pin references are counted, power symbols included"},
        {R"({"min_pins": 2.0})", {"+3V3", "GND", "TX", "MID", "RX"}, 5, "2.0 is not an integer"},
        {R"({"power_only": true})", {"+3V3", "GND"}, 2, "power nets only"},
        {R"({"power_only": "true"})", {"+3V3", "GND", "TX", "MID", "RX"}, 5, "a string is not a boolean"},
        {R"({"filter": "vdd"})", {"+3V3"}, 1, "an alias matches in any case"},
        {R"({"filter": "x"})", {"TX", "RX"}, 2, "substring of the name"},
        {R"({"limit": 1, "filter": "x"})", {"TX"}, 2, "limit cuts the list, not the count"},
    };
    for (const Case& c : cases) {
        const json r = call(ctx, "list_nets", c.args);
        EXPECT_EQ(keysOf(r), (std::set<std::string>{"count", "returned", "nets"})) << c.why;
        EXPECT_EQ(namesOf(r["nets"]), c.names) << c.why;
        EXPECT_EQ(r["count"], c.count) << c.why;
        EXPECT_EQ(r["returned"], c.names.size()) << c.why;
    }
    EXPECT_EQ(call(ctx, "list_nets", R"({"limit": 1})")["nets"][0], vq::netJson(b.s(), b.vcc, false));
}

TEST(ToolQueries, GetNetResolvesLikeTheTargetResolver) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    // A part stands for every net of its pins: one entry and one text block per net.
    const json r1 = call(ctx, "get_net", R"({"name": "R1", "detail": "verbose"})");
    EXPECT_EQ(r1, (json{{"resolved_as", "R1"},
                        {"text", vq::netDetails(b.s(), b.tx, "verbose") + "\n" + vq::netDetails(b.s(), b.mid, "verbose") + "\n"},
                        {"nets", {vq::netJson(b.s(), b.tx, true), vq::netJson(b.s(), b.mid, true)}}}));
    const json gnd = call(ctx, "get_net", R"({"name": "net:GND"})");
    EXPECT_EQ(gnd["resolved_as"], "net GND");
    EXPECT_EQ(gnd["text"], vq::netDetails(b.s(), b.gnd, "standard") + "\n");

    for (const char* target : {"NOPE", "", "R1.9"}) {
        std::vector<int> nets;
        std::string label, err;
        ASSERT_FALSE(vq::resolveTarget(b.s(), target, nets, label, &err));
        EXPECT_EQ(call(ctx, "get_net", json{{"name", target}}.dump()), vq::errorResult(err)) << target;
    }
}

TEST(ToolQueries, ANameOfSeveralNetsReachesEachOfThem) {
    vq::ToolContext ctx;
    ctx.schematic = vq::loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/repeated_sheet/root.kicad_sch", nullptr);
    ASSERT_TRUE(ctx.schematic);
    std::vector<int> lit;
    ctx.onView = [&lit](const vq::ViewCommand& command) { lit = command.nets; };

    const json shared = call(ctx, "get_net", R"({"name": "BIAS_IN"})");
    EXPECT_EQ(shared["resolved_as"], "net BIAS_IN (2 nets)");
    EXPECT_EQ(namesOf(shared["nets"]), (std::vector<std::string>{"/A/BIAS_IN", "/B/BIAS_IN"}));
    EXPECT_EQ(namesOf(call(ctx, "get_net", R"({"name": "/A/BIAS_IN"})")["nets"]),
              std::vector<std::string>{"/A/BIAS_IN"});

    EXPECT_EQ(call(ctx, "highlight_net", R"({"name": "GND"})")["highlighted"], "net GND (3 nets)");
    EXPECT_EQ(lit.size(), 3u);

    const json found = call(ctx, "search", R"({"query": "BIAS_IN"})");
    EXPECT_EQ(found["count"], 2) << "search, as the viewer's, finds each of them";

    const json trace = call(ctx, "trace_path", R"({"from": "BIAS_IN", "to": "/B/GND"})");
    EXPECT_EQ(trace["found"], true);
    EXPECT_EQ(trace["nets"], (json{"/B/BIAS_IN", "/B/GND"}));
}

TEST(ToolQueries, TracePathUsesTheSettingUnlessTheCallSaysOtherwise) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    const json r = call(ctx, "trace_path", R"({"from": "TX", "to": "GND"})");
    const vq::TraceResult expected = vq::tracePath(b.s(), "TX", "GND", vq::AnalysisSettings{});
    EXPECT_EQ(r, (json{{"found", true},
                       {"message", expected.message},
                       {"text", vq::formatTrace(expected, b.s())},
                       {"nets", {"TX", "MID", "GND"}},
                       {"hops", {{{"ref", "R1"}, {"value", "10k"}, {"pin_in", "1"}, {"pin_out", "2"}},
                                 {{"ref", "r5"}, {"value", "4k7"}, {"pin_in", "1"}, {"pin_out", "2"}}}}}));

    // RX reaches TX only through U1, an IC of three pins.
    const json blocked = call(ctx, "trace_path", R"({"from": "RX", "to": "TX"})");
    EXPECT_EQ(blocked["found"], false) << "a trace that finds nothing is not an error";
    EXPECT_FALSE(blocked.contains("error"));
    EXPECT_EQ(blocked["hops"], json::array());
    EXPECT_EQ(blocked["nets"], json::array());
    EXPECT_EQ(call(ctx, "trace_path", R"({"from": "RX", "to": "TX", "through_ics": true})")["found"], true);

    vq::Settings settings;
    settings.analysis.through_ics = true;
    ctx.settings = &settings;
    EXPECT_EQ(call(ctx, "trace_path", R"({"from": "RX", "to": "TX"})")["found"], true) << "the setting applies";
    EXPECT_EQ(call(ctx, "trace_path", R"({"from": "RX", "to": "TX", "through_ics": false})")["found"], false);
    EXPECT_TRUE(settings.analysis.through_ics) << "the call changes no setting";

    const json unresolved = call(ctx, "trace_path", R"({"from": "NOPE", "to": "TX"})");
    EXPECT_EQ(unresolved["found"], false);
    EXPECT_EQ(unresolved["message"].get<std::string>().rfind("From: ", 0), 0u);
}

TEST(ToolQueries, PowerRailsBomAndSearch) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    EXPECT_EQ(call(ctx, "list_power_rails"),
              (json{{"rails", {{{"net", "+3V3"}, {"pin_count", 4}, {"sources", {"U2.1"}}, {"consumers", {"U1.1"}}},
                               {{"net", "GND"}, {"pin_count", 3}, {"sources", json::array()}, {"consumers", json::array()}}}}}));

    DesignBuilder parts;  // two 10k resistors share a row
    parts.twoPin("R2", "10k");
    parts.twoPin("R1", "10k");
    parts.twoPin("C1", "1u");
    vq::ToolContext bomCtx = contextOf(parts.s);
    EXPECT_EQ(call(bomCtx, "get_bom"),
              (json{{"csv", vq::bomCsv(parts.s)},
                    {"lines", {{{"value", "1u"}, {"footprint", ""}, {"qty", 1}, {"refs", {"C1"}}},
                               {{"value", "10k"}, {"footprint", ""}, {"qty", 2}, {"refs", {"R1", "R2"}}}}}}));

    const json hits = call(ctx, "search", R"({"query": "4k7"})");
    EXPECT_EQ(hits["count"], 1);
    ASSERT_EQ(hits["results"].size(), 1u);
    EXPECT_EQ(keysOf(hits["results"][0]), (std::set<std::string>{"kind", "title", "detail", "sheet"}));
    EXPECT_EQ(hits["results"][0]["kind"], "component");
    EXPECT_EQ(hits["results"][0]["sheet"], "Power") << "the sheet's name, not its index";
    const std::vector<vq::SearchHit> all = vq::searchSchematic(b.s(), "x", 20);
    EXPECT_EQ(call(ctx, "search", R"({"query": "x"})")["count"], all.size());
    EXPECT_EQ(call(ctx, "search", R"({"query": "x", "limit": 1})")["count"], 1);
    EXPECT_EQ(call(ctx, "search", "{}"), (json{{"count", 0}, {"results", json::array()}})) << "blank query";
}

// Two outputs fight on X (error), R1 pin 2 is open (warning), LONE is a label on a wire (info).
vq::Schematic ercDesign() {
    DesignBuilder d;
    const int u1 = d.part("U1", "DUAL", {{"1", "A", "output"}, {"2", "B", "output"}});
    const int r1 = d.twoPin("R1", "1k");
    d.net("X", {{u1, "1"}, {u1, "2"}, {r1, "1"}});
    const int lone = d.net("LONE", {});
    vq::Wire w;
    w.net = lone;
    d.s.wires.push_back(w);
    d.s.nets[lone].wires = {0};
    vq::Label l;
    l.text = "LONE";
    l.net = lone;
    d.s.labels.push_back(l);
    d.s.nets[lone].labels = {0};
    return d.s;
}

TEST(ToolQueries, RunErcFiltersBySeverityButCountsEverything) {
    const vq::Schematic s = ercDesign();
    const std::vector<vq::ErcIssue> issues = vq::runErc(s, vq::ErcSettings{});
    std::vector<vq::ErcIssue> errors, upToWarnings;
    size_t warnings = 0;
    for (const vq::ErcIssue& i : issues) {
        if (i.severity == "error") errors.push_back(i);
        if (i.severity != "info") upToWarnings.push_back(i);
        warnings += i.severity == "warning";
    }
    ASSERT_FALSE(errors.empty());
    ASSERT_GT(warnings, 0u);
    ASSERT_GT(issues.size(), upToWarnings.size()) << "the design must give an info finding too";

    vq::ToolContext ctx = contextOf(s);
    struct Case {
        const char* args;
        const std::vector<vq::ErcIssue>* kept;
        const char* why;
    };
    const Case cases[] = {
        {"{}", &upToWarnings, "errors and warnings by default"},
        {R"({"severity": "warning"})", &upToWarnings, "at or above warning"},
        {R"({"severity": "error"})", &errors, "errors only"},
        {R"({"severity": "info"})", &issues, "everything"},
        {R"({"severity": "critical"})", &issues, "an unknown word returns everything"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(ctx, "run_erc", c.args), (json{{"error_count", errors.size()},
                                                      {"warning_count", warnings},
                                                      {"total", issues.size()},
                                                      {"returned", c.kept->size()},
                                                      {"issues", vq::issuesJson(s, *c.kept)}}))
            << c.why;
    }

    vq::Settings settings;  // the rule switches come from the settings when there are any
    settings.erc.outputs = false;
    ctx.settings = &settings;
    EXPECT_EQ(call(ctx, "run_erc", R"({"severity": "error"})")["error_count"], 0);
}

TEST(ToolQueries, SummaryUsesTheItemCountOfTheSettings) {
    Board b;
    vq::ToolContext ctx = contextOf(b.s());
    EXPECT_EQ(call(ctx, "get_schematic_summary"),
              (json{{"summary", vq::summaryText(b.s(), 40)}, {"json", vq::schematicJson(b.s())}}));
    vq::Settings settings;
    settings.ai.summary_items = 1;
    ctx.settings = &settings;
    EXPECT_EQ(call(ctx, "get_schematic_summary")["summary"], vq::summaryText(b.s(), 1));
}

// Every tool by name on the built-in sample: the keys of its result.
TEST(ToolQueries, EveryToolOnTheSample) {
    vq::ToolContext ctx;
    ctx.schematic = vq::loadBuiltInSample();
    struct Case {
        const char* tool;
        const char* args;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"get_schematic_summary", "", {"summary", "json"}},
        {"list_components", "", {"count", "returned", "components"}},
        {"get_component", R"({"ref": "U1"})", {"text", "json"}},
        {"list_nets", "", {"count", "returned", "nets"}},
        {"get_net", R"({"name": "GND"})", {"resolved_as", "text", "nets"}},
        {"trace_path", R"({"from": "U1.3", "to": "GND"})", {"found", "message", "text", "nets", "hops"}},
        {"get_neighbours", R"({"ref": "R3"})", {"ref", "neighbours"}},
        {"list_power_rails", "", {"rails"}},
        {"run_erc", "", {"error_count", "warning_count", "total", "returned", "issues"}},
        {"get_bom", "", {"csv", "lines"}},
        {"search", R"({"query": "555"})", {"count", "results"}},
        {"list_sheets", "", {"sheets"}},
        {"highlight_net", R"({"name": "GND"})", {"ok", "highlighted"}},
        {"highlight_component", R"({"refs": ["U1"]})", {"ok", "highlighted_count", "not_found"}},
        {"clear_highlight", "", {"ok"}},
        {"goto_sheet", R"({"sheet": "0"})", {"ok", "sheet"}},
        {"open_sample", "", {"ok", "message"}},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        const json r = call(ctx, c.tool, c.args);
        EXPECT_EQ(keysOf(r), c.keys) << c.tool << ": " << r.dump();
        covered.insert(c.tool);
    }
    EXPECT_EQ(covered.size(), vq::toolDefinitions().size());
    EXPECT_EQ(call(ctx, "list_components")["count"], 7);
    EXPECT_EQ(call(ctx, "trace_path", R"({"from": "U1.3", "to": "GND"})")["found"], true);
}

TEST(ToolQueries, ResultsWithBrokenUtf8AreWrittenValid) {
    std::string err;
    vq::ToolContext ctx;
    ctx.schematic = vq::loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/invalid_utf8.kicad_sch", &err);
    ASSERT_TRUE(ctx.schematic) << err;
    for (const char* tool : {"get_component", "list_components", "get_bom", "get_schematic_summary"}) {
        const json back = json::parse(vq::jsonText(call(ctx, tool, R"({"ref": "R1"})")));
        EXPECT_NE(back.dump().find("10k \xEF\xBF\xBD"), std::string::npos) << tool;
    }
}

TEST(ToolQueries, EveryCorpusDesignAnswersTypicalCalls) {
    const auto designs = vqbench::corpusDesigns(VQ_CORPUS_DIR);
    if (designs.empty()) GTEST_SKIP() << "no corpus at " << VQ_CORPUS_DIR;
    for (const vqbench::CorpusDesign& d : designs) {
        SCOPED_TRACE(d.name);
        vq::ToolContext ctx;
        ctx.schematic = vq::loadSchematicFile(d.path, nullptr);
        ASSERT_TRUE(ctx.schematic);
        const vq::Schematic& s = *ctx.schematic;
        std::vector<std::pair<std::string, json>> calls = {
            {"get_schematic_summary", json::object()},
            {"list_components", json::object()},
            {"list_nets", json{{"power_only", true}}},
            {"list_power_rails", json::object()},
            {"run_erc", json{{"severity", "info"}}},
            {"get_bom", json::object()},
            {"search", json{{"query", "gnd"}}},
            {"list_sheets", json::object()},
        };
        for (const vq::Component& c : s.components) {
            if (c.powerSymbol || c.pins.size() < 2) continue;
            calls.push_back({"get_component", json{{"ref", c.reference}, {"detail", "verbose"}}});
            calls.push_back({"get_neighbours", json{{"ref", c.reference}}});
            calls.push_back({"trace_path", json{{"from", c.reference + "." + c.pins[0].number},
                                                {"to", c.reference + "." + c.pins[1].number}}});
            break;
        }
        if (!s.nets.empty()) calls.push_back({"get_net", json{{"name", "net:" + s.nets[0].name}}});
        for (const auto& c : calls) {
            const json back = json::parse(vq::jsonText(call(ctx, c.first, vq::jsonText(c.second))));
            EXPECT_TRUE(back.is_object()) << c.first;
            EXPECT_FALSE(back.contains("error")) << c.first << " " << c.second.dump() << ": " << back.dump();
        }
    }
}

}  // namespace
