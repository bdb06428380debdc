// The flat listing and the setting of one key from text (no files involved).
#include "providers.h"
#include "settings.h"
#include "settings_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vqtest::everythingChanged;

/// The value text of `key` in the listing of `s`, or "(missing)".
std::string listed(const vq::Settings& s, const std::string& key) {
    // Scans the whole listing on each call. An absent or misspelled key gives "(missing)" rather
    // than failing, so the comparison that follows reports it.
    for (const auto& [k, v] : s.flat())
        if (k == key) return v;
    return "(missing)";
}

// The listing flattens the JSON form: section members carry their section name as a dotted prefix.
// Keys come in byte order, so the ai keys come before the analysis keys, which come before the
// top-level auto_fit.
TEST(SettingsFlat, FortySixKeysInOrder) {
    std::vector<std::string> keys;
    for (const auto& kv : vq::Settings().flat()) keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "ai.allow_view_changes", "ai.api_key", "ai.base_url", "ai.disabled_tools",
                        "ai.extra_system_prompt", "ai.include_summary", "ai.max_tokens", "ai.max_tool_rounds",
                        "ai.model", "ai.provider", "ai.summary_items", "ai.temperature", "ai.timeout_sec",
                        "ai.tools_enabled", "ai.tools_mode", "analysis.max_depth", "analysis.passthrough_prefixes",
                        "analysis.through_ics", "auto_fit", "confirm_ai_view_changes", "detail_level",
                        "dim_others", "erc.dangling", "erc.duplicates", "erc.labels", "erc.names", "erc.outputs",
                        "erc.power", "erc.single_pin", "erc.unconnected", "font_scale", "glow",
                        "highlight_color", "max_recent", "number_highlighted_pins", "recent",
                        "show_footprints", "show_grid", "show_hidden_pins", "show_net_names_on_hover",
                        "show_pin_names", "show_pin_numbers", "show_values", "theme", "tooltips",
                        "wire_width"}));
    // Checked apart from the list: 15 ai keys, 3 analysis keys, 8 erc keys and 20 top-level keys
    // make 46.
    EXPECT_EQ(keys.size(), 46u);
}

// Each value is listed as its JSON text, except that a plain string drops its quotes; these rows
// use a default record.
TEST(SettingsFlat, ValueTexts) {
    vq::Settings s;
    struct Row {
        const char* key;
        const char* text;
        const char* why;
    };
    const Row defaults[] = {
        {"glow", "7.0", "a whole double keeps its point"},
        {"ai.temperature", "0.2", "shortest form"},
        {"ai.max_tokens", "1500", "ints plain"},
        {"show_grid", "false", "bools as words"},
        {"theme", "dark", "strings without quotes"},
        {"ai.api_key", "", "the empty key"},
        {"recent", "[]", "an empty array"},
        {"analysis.passthrough_prefixes", R"(["R","C","L","D","F","FB","JP","TP","SW","RN","FL","T"])",
         "arrays without blanks"},
    };
    // `why` is streamed into the failure message, so a mismatch says which rule the row stands
    // for.
    for (const Row& r : defaults) EXPECT_EQ(listed(s, r.key), r.text) << r.why;

    // Strings inside an array keep JSON escaping, so each backslash in the path is doubled in the
    // listing. A lone string is listed raw, with its quote and newline bytes as they are.
    s.recent = {"C:\\d\\a.sch"};
    s.ai.extra_system_prompt = "say \"hi\"\n";
    s.ai.api_key = "sk-1";
    EXPECT_EQ(listed(s, "recent"), R"(["C:\\d\\a.sch"])");  // escapes kept inside arrays
    EXPECT_EQ(listed(s, "ai.extra_system_prompt"), "say \"hi\"\n");  // a string as it is
    EXPECT_EQ(listed(s, "ai.api_key"), "sk-1");  // the listing's caller masks it

    // Text that is not UTF-8 never makes the listing throw.
    s.recent = {"caf\xE9"};
    // The byte 0xE9 alone is not valid UTF-8. The array form goes through JSON dumping and
    // replaces it with the three-byte replacement character, while the plain string is listed
    // unchanged.
    s.theme = "caf\xE9";
    EXPECT_EQ(listed(s, "recent"), "[\"caf\xEF\xBF\xBD\"]");
    EXPECT_EQ(listed(s, "theme"), "caf\xE9");
}

// Every row starts from everythingChanged. A refused set can then be shown to leave every member
// alone, and a successful one can be checked through `check`. A null `err` means set must return
// true.
TEST(SettingsSet, Cases) {
    struct Row {
        const char* key;
        std::string value;
        const char* err;  ///< nullptr: succeeds
        std::function<void(const vq::Settings&)> check;
        const char* why;
    };
    // Prefix of every conversion failure; the "(parser)" rows append nlohmann's own parse message
    // to it.
    const std::string bad = "bad value: ";
    // Booleans take true, yes, on or 1 in any case, and anything else, including a leading blank,
    // as false. Numbers read like std::stoi and std::stod. Lists take a JSON array or a comma
    // list. Keys map slashes to dots and collapse doubled dots. A set that the section reader
    // refuses, such as "[1]" or a bare "ai", still returns true but changes nothing.
    std::vector<Row> rows = {
        {"show_grid", "YES", nullptr, [](const vq::Settings& s) { EXPECT_TRUE(s.show_grid); }, "any case"},
        {"show_grid", "On", nullptr, [](const vq::Settings& s) { EXPECT_TRUE(s.show_grid); }, "on"},
        {"show_grid", "1", nullptr, [](const vq::Settings& s) { EXPECT_TRUE(s.show_grid); }, "1"},
        {"dim_others", "y", nullptr, [](const vq::Settings& s) { EXPECT_FALSE(s.dim_others); }, "y is false"},
        {"dim_others", " true", nullptr, [](const vq::Settings& s) { EXPECT_FALSE(s.dim_others); },
         "a leading blank is false"},
        {"max_recent", " 12abc", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, 12); },
         "like stoi: blank skipped, rest ignored"},
        {"max_recent", "-7", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.max_recent, -7); }, "a sign"},
        {"max_recent", "abc", "bad value: stoi", nullptr, "no digits"},
        {"max_recent", "99999999999", "bad value: stoi", nullptr, "beyond 32 bits"},
        {"max_recent", "", "bad value: stoi", nullptr, "nothing"},
        {"glow", "1e999", "bad value: stod", nullptr, "beyond the double range"},
        {"glow", "x", "bad value: stod", nullptr, "no number"},
        {"glow", "2.5mm", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.glow, 2.5); }, "rest ignored"},
        {"ai.temperature", "0.7", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.ai.temperature, 0.7); },
         "a double"},
        {"recent", " a , ,b ", nullptr,
         [](const vq::Settings& s) { EXPECT_EQ(s.recent, (std::vector<std::string>{"a", "b"})); },
         "comma list, trimmed, empty pieces dropped"},
        {"ai.disabled_tools", "", nullptr, [](const vq::Settings& s) { EXPECT_TRUE(s.ai.disabled_tools.empty()); },
         "empty text, empty list"},
        {"recent", R"(["x","y"])", nullptr,
         [](const vq::Settings& s) { EXPECT_EQ(s.recent, (std::vector<std::string>{"x", "y"})); }, "JSON array"},
        {"recent", "[1]", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.recent, everythingChanged().recent); },
         "numbers are refused by the reader: the list stays, still true"},
        {"recent", "[1", "(parser)", nullptr, "broken JSON array"},
        {"..", "x", "empty key", nullptr, "only dots"},
        {"", "x", "empty key", nullptr, "nothing at all"},
        {"foo.bar", "1", "unknown setting section 'foo'", nullptr, "no such section"},
        {"theme.x", "1", "unknown setting section 'theme'", nullptr, "not a section"},
        {"ai/foo", "1", "unknown setting 'ai/foo' (run --settings to list them)", nullptr,
         "the key as given, slash and all"},
        {"nope", "1", "unknown setting 'nope' (run --settings to list them)", nullptr, "top-level unknown"},
        {"ai/model", "m1", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.ai.model, "m1"); }, "slash as dot"},
        {"ai..model", "m2", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.ai.model, "m2"); }, "doubled dot"},
        {"detail_level", "full", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.detail_level, "standard"); },
         "normalised"},
        {"ai", "x", nullptr,
         [](const vq::Settings& s) { EXPECT_EQ(s.toJson(), everythingChanged().toJson()); },
         "a whole section becomes a string, which its reader refuses"},
        {"ai.provider", "custom", nullptr,
         [](const vq::Settings& s) {
             // The test takes the fourth entry of providerPresets() to be the one with id custom;
             // the index must follow if that order changes.
             EXPECT_EQ(s.ai.provider, "custom");
             EXPECT_EQ(s.ai.base_url, vq::providerPresets()[3].baseUrl);
         },
         "a preset id sets the base URL"},
        {"ai.provider", "mine", nullptr,
         [](const vq::Settings& s) {
             // An id with no preset changes only provider, so base_url keeps the value that
             // everythingChanged put there.
             EXPECT_EQ(s.ai.provider, "mine");
             EXPECT_EQ(s.ai.base_url, everythingChanged().ai.base_url);
         },
         "no preset: the base URL stays"},
        {"ai.api_key", "sk-new", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.ai.api_key, "sk-new"); },
         "the key like any string"},
        {"theme", "caf\xC3\xA9", nullptr, [](const vq::Settings& s) { EXPECT_EQ(s.theme, "caf\xC3\xA9"); },
         "UTF-8 text unchanged"},
    };
    // A number JSON cannot hold is refused like one out of range, for every double key.
    for (const char* key : {"glow", "font_scale", "wire_width", "ai.temperature"}) {
        // Four keys times seven spellings add 28 rows. std::stod accepts these spellings, so set
        // must refuse the non-finite result itself, with the same message as a range error.
        for (const char* text : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", " -Infinity"})
            rows.push_back({key, text, "bad value: stod", nullptr, "not a finite number"});
    }
    for (const Row& r : rows) {
        // The trace names the row in every failure inside this iteration, including failures from
        // the check lambdas.
        SCOPED_TRACE(std::string(r.why) + ": " + r.key + " = " + r.value);
        vq::Settings s = everythingChanged();
        // Starting as "untouched" shows whether a successful set wrote anything into the message.
        std::string err = "untouched";
        const bool ok = s.set(r.key, r.value, &err);
        if (!r.err) {
            EXPECT_TRUE(ok) << err;
            EXPECT_EQ(err, "untouched");
            r.check(s);
            continue;
        }
        EXPECT_FALSE(ok);
        // The expected text is rebuilt from nlohmann's parse error, so the row does not depend on
        // that library's wording.
        if (std::string(r.err) == "(parser)") {
            EXPECT_EQ(err, bad + vqtest::jsonParseMessage(r.value));
        } else {
            EXPECT_EQ(err, r.err);
        }
        // Comparing whole JSON documents checks every member at once: a refused value must leave
        // no partial change.
        EXPECT_EQ(s.toJson(), everythingChanged().toJson());  // unchanged
    }
}

TEST(SettingsSet, TheListingShowsTheNewValue) {
    vq::Settings s;
    ASSERT_TRUE(s.set("ai.max_tokens", "2000", nullptr));
    EXPECT_EQ(listed(s, "ai.max_tokens"), "2000");
    // A null message pointer is accepted: an unknown key still makes set return false, with
    // nowhere to write the message.
    EXPECT_FALSE(s.set("nope", "1", nullptr));  // no message wanted: still fine
}

// Slashes become dots, and leading, trailing and repeated separators are dropped. "./" leaves
// nothing, like "..", which set refuses as an empty key.
TEST(SettingsSet, NormalisedKeys) {
    EXPECT_EQ(vq::normalizeSettingKey("ai.api_key"), "ai.api_key");
    EXPECT_EQ(vq::normalizeSettingKey("/ai//api_key."), "ai.api_key");
    EXPECT_EQ(vq::normalizeSettingKey("ai/api_key"), "ai.api_key");
    EXPECT_EQ(vq::normalizeSettingKey("./"), "");
}

}  // namespace
