// Settings records for the tests: one with every member off its default, and
// a comparison that names the member that differs.
#pragma once

#include "settings.h"
#include "temp_files.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace vqtest {

// A record with every member moved off its default, so a round trip that drops
// or mixes up one member shows.
inline vq::Settings everythingChanged() {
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

inline void expectSame(const vq::Settings& a, const vq::Settings& b) {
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

/// A test with its own temporary folder: APPDATA points at its "appdata" folder (made, as it
/// exists on every Windows) and VELLOQUIN_SETTINGS is not set, so the settings file is
/// appdata/Velloquin/settings.json; the Velloquin folder is left to the first save.
class SettingsFolderTest : public ::testing::Test {
protected:
    TempFolder tmp{"settings"};
    const std::string appdata = tmp / "appdata";
    ScopedEnv appdataEnv{"APPDATA", appdata};
    ScopedEnv settingsEnv{"VELLOQUIN_SETTINGS", nullptr};
    const bool appdataMade = makeDir(appdata);

    std::string dir() const { return appdata + sep() + "Velloquin"; }
    std::string file() const { return dir() + sep() + "settings.json"; }
    /// Writes `text` as the whole settings file, making its folder.
    void writeSettings(const std::string& text) const {
        makeDir(dir());
        ASSERT_TRUE(writeBytes(file(), text));
    }
};

/// The message of the exception that nlohmann::json::parse throws for `text`, or "" when the
/// text parses.
inline std::string jsonParseMessage(const std::string& text) {
    try {
        const nlohmann::json parsed = nlohmann::json::parse(text);
        (void)parsed;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace vqtest
