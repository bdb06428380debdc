/*
 * Maps the settings record to and from nlohmann JSON. toJson writes every member under its own key
 * and nests the ai, erc and analysis sections as sub-objects. fromJson overlays a parsed value
 * through small typed readers: each looks up one key, checks its JSON type, and only then
 * converts. A member whose key is absent or badly typed keeps its current value. The detail_level
 * check runs last, after all sections.
 */
#include "settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vq {

namespace {

using nlohmann::json;

// The typed readers. Each does nothing unless `obj` is an object holding
// `key` with a value it accepts; then it stores the converted value. They
// test the JSON type before converting, so no conversion can throw.

const json* member(const json& obj, const char* key) {
    // A top-level array, number or null holds no keys, so every reader treats the key as missing
    // and leaves its member alone.
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    // The pointer leads into `obj` and stays usable only while `obj` is not changed.
    return it == obj.end() ? nullptr : &*it;
}

void readJsonString(const json& obj, const char* key, std::string* out) {
    const json* v = member(obj, key);
    if (v && v->is_string()) *out = v->get<std::string>();
}

void readJsonBool(const json& obj, const char* key, bool* out) {
    const json* v = member(obj, key);
    if (v && v->is_boolean()) *out = v->get<bool>();
}

// The low 32 bits of `bits` as a signed int, written so that it does not rely
// on implementation-defined narrowing.
int lowBitsAsInt(std::uint64_t bits) {
    // Example: bits 0xFFFFFFFF give low 4294967295, above 0x7fffffff, so the result is 4294967295
    // - 4294967296 = -1; bits 0x100000005 give low 5 and the result 5.
    const std::uint32_t low = static_cast<std::uint32_t>(bits & 0xffffffffu);
    if (low <= 0x7fffffffu) return static_cast<int>(low);
    return static_cast<int>(static_cast<std::int64_t>(low) - 0x100000000LL);
}

// Booleans give 0/1, integers keep their low 32 bits, floats are truncated
// toward zero. A float whose truncation would not fit an int (or a NaN) is
// refused: converting it would be undefined behaviour.
void readJsonInt(const json& obj, const char* key, int* out) {
    const json* v = member(obj, key);
    if (!v) return;
    // Booleans are tested first because nlohmann does not count them as numbers. Unsigned is
    // tested before integer because is_number_integer is also true for unsigned values. A negative
    // int64 such as -5 converts modulo 2^64, so its low 32 bits come back as -5.
    if (v->is_boolean()) {
        *out = v->get<bool>() ? 1 : 0;
    } else if (v->is_number_unsigned()) {
        *out = lowBitsAsInt(v->get<std::uint64_t>());
    } else if (v->is_number_integer()) {
        *out = lowBitsAsInt(static_cast<std::uint64_t>(v->get<std::int64_t>()));
    } else if (v->is_number_float()) {
        const double d = v->get<double>();
        // The open bounds admit exactly the doubles whose truncation fits: -2147483648.9 becomes
        // -2147483648 and 2147483647.9 becomes 2147483647. A NaN fails both comparisons and is
        // ignored.
        if (d > -2147483649.0 && d < 2147483648.0) *out = static_cast<int>(d);
    }
}

// Any JSON number; a boolean is refused.
void readJsonDouble(const json& obj, const char* key, double* out) {
    const json* v = member(obj, key);
    // is_number is true for integers too, so 3 is stored as 3.0; true or "3" leaves the member as
    // it was.
    if (v && v->is_number()) *out = v->get<double>();
}

// An array of strings replaces the whole list; one element of another type
// refuses the whole array.
void readJsonStringList(const json& obj, const char* key, std::vector<std::string>* out) {
    const json* v = member(obj, key);
    if (!v || !v->is_array()) return;
    // The list is built aside so that a refused array leaves `*out` untouched. For example, ["a",
    // 1] keeps the old list, while [] replaces it with an empty one.
    std::vector<std::string> list;
    list.reserve(v->size());
    for (const json& e : *v) {
        if (!e.is_string()) return;
        list.push_back(e.get<std::string>());
    }
    *out = std::move(list);
}

// The section `key` of `j` when it is an object, else null (the section is skipped).
const json* section(const json& j, const char* key) {
    // A section given as a non-object, such as "ai": 5, is skipped whole while the top-level keys
    // still apply.
    const json* v = member(j, key);
    return v && v->is_object() ? v : nullptr;
}

}  // namespace

nlohmann::json Settings::toJson() const {
    json j = json::object();
    j["theme"] = theme;
    j["highlight_color"] = highlight_color;
    j["glow"] = glow;
    j["dim_others"] = dim_others;
    j["show_grid"] = show_grid;
    j["show_pin_numbers"] = show_pin_numbers;
    j["show_pin_names"] = show_pin_names;
    j["show_hidden_pins"] = show_hidden_pins;
    j["show_values"] = show_values;
    j["show_footprints"] = show_footprints;
    j["show_net_names_on_hover"] = show_net_names_on_hover;
    j["number_highlighted_pins"] = number_highlighted_pins;
    j["font_scale"] = font_scale;
    j["wire_width"] = wire_width;
    j["detail_level"] = detail_level;
    j["tooltips"] = tooltips;
    j["auto_fit"] = auto_fit;
    j["confirm_ai_view_changes"] = confirm_ai_view_changes;
    j["max_recent"] = max_recent;
    // The list is written as it stands; max_recent is not applied here.
    j["recent"] = recent;

    json a = json::object();
    a["provider"] = ai.provider;
    a["base_url"] = ai.base_url;
    // The key goes out in clear; the settings-file writer replaces it with the protected form
    // before anything is saved.
    a["api_key"] = ai.api_key;
    a["model"] = ai.model;
    a["temperature"] = ai.temperature;
    a["max_tokens"] = ai.max_tokens;
    a["max_tool_rounds"] = ai.max_tool_rounds;
    a["tools_enabled"] = ai.tools_enabled;
    a["tools_mode"] = ai.tools_mode;
    a["allow_view_changes"] = ai.allow_view_changes;
    a["disabled_tools"] = ai.disabled_tools;
    a["extra_system_prompt"] = ai.extra_system_prompt;
    a["include_summary"] = ai.include_summary;
    a["timeout_sec"] = ai.timeout_sec;
    a["summary_items"] = ai.summary_items;
    j["ai"] = std::move(a);

    json e = json::object();
    e["unconnected"] = erc.unconnected;
    e["power"] = erc.power;
    e["dangling"] = erc.dangling;
    e["single_pin"] = erc.single_pin;
    e["names"] = erc.names;
    e["outputs"] = erc.outputs;
    e["duplicates"] = erc.duplicates;
    e["labels"] = erc.labels;
    j["erc"] = std::move(e);

    json an = json::object();
    an["passthrough_prefixes"] = analysis.passthrough_prefixes;
    an["through_ics"] = analysis.through_ics;
    an["max_depth"] = analysis.max_depth;
    j["analysis"] = std::move(an);
    return j;
}

// The reads are independent of each other, so their order does not matter; each key touches only
// its own member.
void Settings::fromJson(const nlohmann::json& j) {
    readJsonString(j, "theme", &theme);
    readJsonString(j, "highlight_color", &highlight_color);
    readJsonDouble(j, "glow", &glow);
    readJsonBool(j, "dim_others", &dim_others);
    readJsonBool(j, "show_grid", &show_grid);
    readJsonBool(j, "show_pin_numbers", &show_pin_numbers);
    readJsonBool(j, "show_pin_names", &show_pin_names);
    readJsonBool(j, "show_hidden_pins", &show_hidden_pins);
    readJsonBool(j, "show_values", &show_values);
    readJsonBool(j, "show_footprints", &show_footprints);
    readJsonBool(j, "show_net_names_on_hover", &show_net_names_on_hover);
    readJsonBool(j, "number_highlighted_pins", &number_highlighted_pins);
    readJsonDouble(j, "font_scale", &font_scale);
    readJsonDouble(j, "wire_width", &wire_width);
    readJsonString(j, "detail_level", &detail_level);
    readJsonBool(j, "tooltips", &tooltips);
    readJsonBool(j, "auto_fit", &auto_fit);
    readJsonBool(j, "confirm_ai_view_changes", &confirm_ai_view_changes);
    // Any int is accepted, negatives included; addRecent reads a negative limit as no limit.
    readJsonInt(j, "max_recent", &max_recent);
    readJsonStringList(j, "recent", &recent);

    // Within a section the same rules hold: a missing or mistyped key keeps the member's present
    // value.
    if (const json* a = section(j, "ai")) {
        readJsonString(*a, "provider", &ai.provider);
        readJsonString(*a, "base_url", &ai.base_url);
        readJsonString(*a, "api_key", &ai.api_key);
        readJsonString(*a, "model", &ai.model);
        readJsonDouble(*a, "temperature", &ai.temperature);
        readJsonInt(*a, "max_tokens", &ai.max_tokens);
        readJsonInt(*a, "max_tool_rounds", &ai.max_tool_rounds);
        readJsonBool(*a, "tools_enabled", &ai.tools_enabled);
        readJsonString(*a, "tools_mode", &ai.tools_mode);
        readJsonBool(*a, "allow_view_changes", &ai.allow_view_changes);
        readJsonStringList(*a, "disabled_tools", &ai.disabled_tools);
        readJsonString(*a, "extra_system_prompt", &ai.extra_system_prompt);
        readJsonBool(*a, "include_summary", &ai.include_summary);
        readJsonInt(*a, "timeout_sec", &ai.timeout_sec);
        readJsonInt(*a, "summary_items", &ai.summary_items);
    }
    if (const json* e = section(j, "erc")) {
        readJsonBool(*e, "unconnected", &erc.unconnected);
        readJsonBool(*e, "power", &erc.power);
        readJsonBool(*e, "dangling", &erc.dangling);
        readJsonBool(*e, "single_pin", &erc.single_pin);
        readJsonBool(*e, "names", &erc.names);
        readJsonBool(*e, "outputs", &erc.outputs);
        readJsonBool(*e, "duplicates", &erc.duplicates);
        readJsonBool(*e, "labels", &erc.labels);
    }
    if (const json* an = section(j, "analysis")) {
        readJsonStringList(*an, "passthrough_prefixes", &analysis.passthrough_prefixes);
        readJsonBool(*an, "through_ics", &analysis.through_ics);
        readJsonInt(*an, "max_depth", &analysis.max_depth);
    }

    // The comparison is byte for byte and also runs when `j` is not an object, so "Verbose" or a
    // detail level kept from an earlier value outside the three names becomes "standard".
    if (detail_level != "minimal" && detail_level != "verbose" && detail_level != "standard")
        detail_level = "standard";
}

}  // namespace vq
