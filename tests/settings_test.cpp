/*
 * Tests the JSON side of vq::Settings: the defaults, the shape toJson writes, round trips through
 * toJson and fromJson, and how fromJson treats values of the wrong type or out of range. fromJson
 * overlays the record. It reads only keys that are present with an acceptable type and leaves
 * every other member as it was. The tests compare against default-constructed or everythingChanged
 * records through expectSame. A document that is not an object changes nothing except
 * detail_level, whose rule runs on any input.
 */
#include "settings.h"
#include "settings_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vqtest::everythingChanged;
using vqtest::expectSame;

// json::parse throws on malformed text, so every document handed here must be valid JSON; fromJson
// is then laid over a default record.
vq::Settings fromText(const std::string& text) {
    vq::Settings s;
    s.fromJson(json::parse(text));
    return s;
}

// Walks the object in its stored order; nlohmann::json keeps object keys sorted, so this shows the
// order toJson's output has.
std::vector<std::string> keysOf(const json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// These are the values that every "keeps defaults" or "refused" row below compares against, for
// example max_recent 10 and glow 7.0.
TEST(Settings, Defaults) {
    vq::Settings s;
    EXPECT_EQ(s.theme, "dark");
    EXPECT_EQ(s.highlight_color, "#ffcc00");
    EXPECT_EQ(s.glow, 7.0);
    EXPECT_EQ(s.detail_level, "standard");
    EXPECT_EQ(s.max_recent, 10);
    EXPECT_TRUE(s.recent.empty());
    EXPECT_EQ(s.ai.provider, "ollama");
    EXPECT_EQ(s.ai.base_url, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(s.ai.temperature, 0.2);
    EXPECT_EQ(s.ai.max_tokens, 1500);
    EXPECT_EQ(s.ai.max_tool_rounds, 8);
    EXPECT_EQ(s.ai.tools_mode, "auto");
    EXPECT_EQ(s.ai.timeout_sec, 180);
    EXPECT_EQ(s.ai.summary_items, 40);
    EXPECT_TRUE(s.erc.unconnected && s.erc.power && s.erc.dangling && s.erc.single_pin &&
                s.erc.names && s.erc.outputs && s.erc.duplicates && s.erc.labels);
    EXPECT_EQ(s.analysis.passthrough_prefixes,
              (std::vector<std::string>{"R", "C", "L", "D", "F", "FB", "JP", "TP", "SW", "RN",
                                        "FL", "T"}));
    EXPECT_FALSE(s.analysis.through_ics);
    EXPECT_EQ(s.analysis.max_depth, 14);
}

// Sections sit among the top-level keys by name, not first or last: "ai" sorts first, and "erc"
// falls between dim_others and font_scale.
TEST(Settings, ToJsonKeysAreInByteOrderWithTheirTypes) {
    const json j = vq::Settings().toJson();
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{
                  "ai", "analysis", "auto_fit", "confirm_ai_view_changes", "detail_level",
                  "dim_others", "erc", "font_scale", "glow", "highlight_color", "max_recent",
                  "number_highlighted_pins", "recent", "show_footprints", "show_grid",
                  "show_hidden_pins", "show_net_names_on_hover", "show_pin_names",
                  "show_pin_numbers", "show_values", "theme", "tooltips", "wire_width"}));
    EXPECT_EQ(keysOf(j["ai"]),
              (std::vector<std::string>{
                  "allow_view_changes", "api_key", "base_url", "disabled_tools",
                  "extra_system_prompt", "include_summary", "max_tokens", "max_tool_rounds",
                  "model", "provider", "summary_items", "temperature", "timeout_sec",
                  "tools_enabled", "tools_mode"}));
    EXPECT_EQ(keysOf(j["erc"]),
              (std::vector<std::string>{"dangling", "duplicates", "labels", "names", "outputs",
                                        "power", "single_pin", "unconnected"}));
    EXPECT_EQ(keysOf(j["analysis"]),
              (std::vector<std::string>{"max_depth", "passthrough_prefixes", "through_ics"}));
    // Doubles are floats even when whole, ints are integers, lists are arrays.
    EXPECT_TRUE(j["glow"].is_number_float());
    // A whole double dumps as 7.0, not 7, so reading it back gives a float and not an integer.
    EXPECT_EQ(j["glow"].dump(), "7.0");
    EXPECT_TRUE(j["max_recent"].is_number_integer());
    EXPECT_TRUE(j["recent"].is_array());
    EXPECT_TRUE(j["dim_others"].is_boolean());
    // Arrays dump with no blanks after commas, and the prefixes keep their stored order rather
    // than being sorted.
    EXPECT_EQ(j["analysis"]["passthrough_prefixes"].dump(),
              R"(["R","C","L","D","F","FB","JP","TP","SW","RN","FL","T"])");
}

// everythingChanged holds doubles such as 0.1 + 0.2 and 1.0 / 3.0 that need many digits, the int
// extremes in max_depth and summary_items, and non-ASCII text, so any lossy step shows as a
// mismatch.
TEST(Settings, RoundTripReproducesEveryMember) {
    const vq::Settings changed = everythingChanged();
    vq::Settings back;
    back.fromJson(changed.toJson());
    expectSame(back, changed);
    // Through the text form too: doubles must survive printing and parsing.
    vq::Settings viaText;
    // dump(2) is the indented text form; parsing it back checks that printed doubles keep every
    // bit.
    viaText.fromJson(json::parse(changed.toJson().dump(2)));
    expectSame(viaText, changed);
    // And the defaults come back as defaults.
    vq::Settings overwritten = everythingChanged();
    // Laying defaults over changed values shows that fromJson replaces members rather than merging
    // them; for example, recent goes from two paths back to empty.
    overwritten.fromJson(vq::Settings().toJson());
    expectSame(overwritten, vq::Settings());
}

// For int keys the rows pin down the following. Booleans become 1 or 0. Floats truncate toward
// zero when they fit in 32 bits and are refused otherwise. Wider integers keep their low 32 bits
// as two's complement: 4294967306 is 2^32 + 10 and reads as 10, and -4294967297 is -(2^32 + 1),
// whose low 32 bits are all ones, so it reads as -1.
TEST(Settings, ValuesOfOtherTypesAreRefusedOrConverted) {
    struct Row {
        const char* doc;
        const char* why;
        void (*check)(const vq::Settings&);
    };
    const Row rows[] = {
        {R"({})", "empty object keeps defaults",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
        {R"({"unknown": 1, "ai": {"nope": true}})", "unknown keys are ignored",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
        {R"({"glow": true})", "a double key refuses booleans",
         [](const vq::Settings& s) { EXPECT_EQ(s.glow, 7.0); }},
        {R"({"glow": 3})", "a double key takes integers",
         [](const vq::Settings& s) { EXPECT_EQ(s.glow, 3.0); }},
        {R"({"max_recent": true})", "an int key takes true as 1",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 1); }},
        {R"({"max_recent": false})", "and false as 0",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 0); }},
        {R"({"ai": {"max_tokens": 2.9}})", "floats truncate toward zero",
         [](const vq::Settings& s) { EXPECT_EQ(s.ai.max_tokens, 2); }},
        {R"({"ai": {"max_tokens": -2.9}})", "also when negative",
         [](const vq::Settings& s) { EXPECT_EQ(s.ai.max_tokens, -2); }},
        {R"({"max_recent": 4294967306})", "2^32 + 10 keeps its low 32 bits",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 10); }},
        {R"({"max_recent": 4294967295})", "low bits all set read as -1",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, -1); }},
        {R"({"max_recent": -4294967297})", "negative wide integer, low bits of two's complement",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, -1); }},
        {R"({"max_recent": 4294967306.5})", "a float beyond the int range is refused",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 10); }},
        {R"({"max_recent": -1e300})", "far below the range too",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 10); }},
        {R"({"max_recent": 2147483647.9})", "the top of the range truncates in range",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 2147483647); }},
        {R"({"max_recent": -2147483648.9})", "as does the bottom",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, -2147483647 - 1); }},
        {R"({"max_recent": "12"})", "an int key refuses strings",
         [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 10); }},
        {R"({"theme": 5})", "a string key refuses numbers",
         [](const vq::Settings& s) { EXPECT_EQ(s.theme, "dark"); }},
        {R"({"show_grid": 1})", "a bool key refuses numbers",
         [](const vq::Settings& s) { EXPECT_FALSE(s.show_grid); }},
        {R"({"theme": ""})", "an empty theme is kept as given",
         [](const vq::Settings& s) { EXPECT_EQ(s.theme, ""); }},
        {R"({"analysis": {"passthrough_prefixes": ["R", 1]}})",
         "one non-string element refuses the whole list",
         [](const vq::Settings& s) { EXPECT_EQ(s.analysis.passthrough_prefixes.size(), 12u); }},
        {R"({"analysis": {"passthrough_prefixes": []}})", "an empty array empties the list",
         [](const vq::Settings& s) { EXPECT_TRUE(s.analysis.passthrough_prefixes.empty()); }},
        {R"({"analysis": {"passthrough_prefixes": "R"}})", "a string is not a list",
         [](const vq::Settings& s) { EXPECT_EQ(s.analysis.passthrough_prefixes.size(), 12u); }},
        {R"({"ai": "x", "erc": null, "analysis": [1]})", "sections that are not objects",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
        {R"({"ai": {"model": "m"}})", "a partial section leaves the rest",
         [](const vq::Settings& s) {
             // Only ai.model differs from a default record, so every other ai member was left
             // alone.
             vq::Settings expected;
             expected.ai.model = "m";
             expectSame(s, expected);
         }},
        {R"({"max_depth": 3, "model": "m"})", "section keys at the top level are not read",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
        {R"({"detail_level": "Verbose"})", "detail_level is case-sensitive",
         [](const vq::Settings& s) { EXPECT_EQ(s.detail_level, "standard"); }},
        {R"({"detail_level": "verbose"})", "a known word stays",
         [](const vq::Settings& s) { EXPECT_EQ(s.detail_level, "verbose"); }},
        {R"({"detail_level": "minimal"})", "minimal stays",
         [](const vq::Settings& s) { EXPECT_EQ(s.detail_level, "minimal"); }},
        {R"([{"theme": "light"}])", "a document that is an array changes nothing",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
        {R"(42)", "nor does a number",
         [](const vq::Settings& s) { expectSame(s, vq::Settings()); }},
    };
    // SCOPED_TRACE adds the row's reason and document to failures raised inside the check lambdas,
    // which otherwise name no row.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.doc);
        r.check(fromText(r.doc));
    }
}

// The recent list holds the number 2, so it is refused whole and keeps its earlier contents
// instead of taking "x". theme, set before the call and absent from the document, survives.
TEST(Settings, FromJsonOverlaysWithoutResetting) {
    vq::Settings s;
    s.theme = "light";
    s.recent = {"a", "b"};
    s.fromJson(json::parse(R"({"glow": 2.5, "recent": ["x", 2]})"));
    EXPECT_EQ(s.theme, "light");
    EXPECT_EQ(s.glow, 2.5);
    EXPECT_EQ(s.recent, (std::vector<std::string>{"a", "b"}));
}

// detail_level is normalised even when the document is not an object or the key has the wrong
// type: a word outside the accepted set, such as full, becomes standard.
TEST(Settings, DetailLevelRuleAppliesEvenToNonObjects) {
    for (const char* doc : {"[]", "42", "null", R"({"detail_level": 3})"}) {
        vq::Settings s;
        s.detail_level = "full";
        s.fromJson(json::parse(doc));
        EXPECT_EQ(s.detail_level, "standard") << doc;
    }
}

// json::parse never yields NaN, so the value is assigned in code; the int conversion must refuse
// it and leave the default 10.
TEST(Settings, NaNForAnIntKeyIsRefused) {
    // Only a value built in code can hold NaN; the conversion must stay defined.
    json j = json::object();
    j["max_recent"] = std::numeric_limits<double>::quiet_NaN();
    vq::Settings s;
    s.fromJson(j);
    EXPECT_EQ(s.max_recent, 10);
}

}  // namespace
