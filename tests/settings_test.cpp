#include "settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

vq::Settings fromText(const std::string& text) {
    vq::Settings s;
    s.fromJson(json::parse(text));
    return s;
}

// A record with every member moved off its default, so a round trip that drops
// or mixes up one member shows.
vq::Settings everythingChanged() {
    vq::Settings s;
    s.theme = "light";
    s.highlight_color = "#123456";
    s.glow = 0.1 + 0.2;  // not exactly representable in few digits
    s.dim_others = false;
    s.show_grid = true;
    s.show_pin_numbers = false;
    s.show_pin_names = false;
    s.show_hidden_pins = true;
    s.show_values = false;
    s.show_footprints = true;
    s.show_net_names_on_hover = false;
    s.number_highlighted_pins = false;
    s.font_scale = 1.0 / 3.0;
    s.wire_width = 2.5e-7;
    s.detail_level = "verbose";
    s.tooltips = false;
    s.auto_fit = false;
    s.confirm_ai_view_changes = true;
    s.max_recent = -3;
    s.recent = {"C:\\a\\b.kicad_sch", "caf\xC3\xA9.sch"};
    s.ai.provider = "custom";
    s.ai.base_url = "https://example.invalid/v1";
    s.ai.api_key = "sk-secret";
    s.ai.model = "m";
    s.ai.temperature = 0.7;
    s.ai.max_tokens = 2000;
    s.ai.max_tool_rounds = 0;
    s.ai.tools_enabled = false;
    s.ai.tools_mode = "text";
    s.ai.allow_view_changes = false;
    s.ai.disabled_tools = {"trace_path", ""};
    s.ai.extra_system_prompt = "Be brief.\nReally.";
    s.ai.include_summary = false;
    s.ai.timeout_sec = 5;
    s.ai.summary_items = 2147483647;
    s.erc = {false, false, false, false, false, false, false, false};
    s.analysis.passthrough_prefixes = {"X"};
    s.analysis.through_ics = true;
    s.analysis.max_depth = -2147483647 - 1;
    return s;
}

void expectSame(const vq::Settings& a, const vq::Settings& b) {
    EXPECT_EQ(a.theme, b.theme);
    EXPECT_EQ(a.highlight_color, b.highlight_color);
    EXPECT_EQ(a.glow, b.glow);
    EXPECT_EQ(a.dim_others, b.dim_others);
    EXPECT_EQ(a.show_grid, b.show_grid);
    EXPECT_EQ(a.show_pin_numbers, b.show_pin_numbers);
    EXPECT_EQ(a.show_pin_names, b.show_pin_names);
    EXPECT_EQ(a.show_hidden_pins, b.show_hidden_pins);
    EXPECT_EQ(a.show_values, b.show_values);
    EXPECT_EQ(a.show_footprints, b.show_footprints);
    EXPECT_EQ(a.show_net_names_on_hover, b.show_net_names_on_hover);
    EXPECT_EQ(a.number_highlighted_pins, b.number_highlighted_pins);
    EXPECT_EQ(a.font_scale, b.font_scale);
    EXPECT_EQ(a.wire_width, b.wire_width);
    EXPECT_EQ(a.detail_level, b.detail_level);
    EXPECT_EQ(a.tooltips, b.tooltips);
    EXPECT_EQ(a.auto_fit, b.auto_fit);
    EXPECT_EQ(a.confirm_ai_view_changes, b.confirm_ai_view_changes);
    EXPECT_EQ(a.max_recent, b.max_recent);
    EXPECT_EQ(a.recent, b.recent);
    EXPECT_EQ(a.ai.provider, b.ai.provider);
    EXPECT_EQ(a.ai.base_url, b.ai.base_url);
    EXPECT_EQ(a.ai.api_key, b.ai.api_key);
    EXPECT_EQ(a.ai.model, b.ai.model);
    EXPECT_EQ(a.ai.temperature, b.ai.temperature);
    EXPECT_EQ(a.ai.max_tokens, b.ai.max_tokens);
    EXPECT_EQ(a.ai.max_tool_rounds, b.ai.max_tool_rounds);
    EXPECT_EQ(a.ai.tools_enabled, b.ai.tools_enabled);
    EXPECT_EQ(a.ai.tools_mode, b.ai.tools_mode);
    EXPECT_EQ(a.ai.allow_view_changes, b.ai.allow_view_changes);
    EXPECT_EQ(a.ai.disabled_tools, b.ai.disabled_tools);
    EXPECT_EQ(a.ai.extra_system_prompt, b.ai.extra_system_prompt);
    EXPECT_EQ(a.ai.include_summary, b.ai.include_summary);
    EXPECT_EQ(a.ai.timeout_sec, b.ai.timeout_sec);
    EXPECT_EQ(a.ai.summary_items, b.ai.summary_items);
    EXPECT_EQ(a.erc.unconnected, b.erc.unconnected);
    EXPECT_EQ(a.erc.power, b.erc.power);
    EXPECT_EQ(a.erc.dangling, b.erc.dangling);
    EXPECT_EQ(a.erc.single_pin, b.erc.single_pin);
    EXPECT_EQ(a.erc.names, b.erc.names);
    EXPECT_EQ(a.erc.outputs, b.erc.outputs);
    EXPECT_EQ(a.erc.duplicates, b.erc.duplicates);
    EXPECT_EQ(a.erc.labels, b.erc.labels);
    EXPECT_EQ(a.analysis.passthrough_prefixes, b.analysis.passthrough_prefixes);
    EXPECT_EQ(a.analysis.through_ics, b.analysis.through_ics);
    EXPECT_EQ(a.analysis.max_depth, b.analysis.max_depth);
}

std::vector<std::string> keysOf(const json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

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
    EXPECT_EQ(j["glow"].dump(), "7.0");
    EXPECT_TRUE(j["max_recent"].is_number_integer());
    EXPECT_TRUE(j["recent"].is_array());
    EXPECT_TRUE(j["dim_others"].is_boolean());
    EXPECT_EQ(j["analysis"]["passthrough_prefixes"].dump(),
              R"(["R","C","L","D","F","FB","JP","TP","SW","RN","FL","T"])");
}

TEST(Settings, RoundTripReproducesEveryMember) {
    const vq::Settings changed = everythingChanged();
    vq::Settings back;
    back.fromJson(changed.toJson());
    expectSame(back, changed);
    // Through the text form too: doubles must survive printing and parsing.
    vq::Settings viaText;
    viaText.fromJson(json::parse(changed.toJson().dump(2)));
    expectSame(viaText, changed);
    // And the defaults come back as defaults.
    vq::Settings overwritten = everythingChanged();
    overwritten.fromJson(vq::Settings().toJson());
    expectSame(overwritten, vq::Settings());
}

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
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.doc);
        r.check(fromText(r.doc));
    }
}

TEST(Settings, FromJsonOverlaysWithoutResetting) {
    vq::Settings s;
    s.theme = "light";
    s.recent = {"a", "b"};
    s.fromJson(json::parse(R"({"glow": 2.5, "recent": ["x", 2]})"));
    EXPECT_EQ(s.theme, "light");
    EXPECT_EQ(s.glow, 2.5);
    EXPECT_EQ(s.recent, (std::vector<std::string>{"a", "b"}));
}

TEST(Settings, DetailLevelRuleAppliesEvenToNonObjects) {
    for (const char* doc : {"[]", "42", "null", R"({"detail_level": 3})"}) {
        vq::Settings s;
        s.detail_level = "full";
        s.fromJson(json::parse(doc));
        EXPECT_EQ(s.detail_level, "standard") << doc;
    }
}

TEST(Settings, NaNForAnIntKeyIsRefused) {
    // Only a value built in code can hold NaN; the conversion must stay defined.
    json j = json::object();
    j["max_recent"] = std::numeric_limits<double>::quiet_NaN();
    vq::Settings s;
    s.fromJson(j);
    EXPECT_EQ(s.max_recent, 10);
}

}  // namespace
