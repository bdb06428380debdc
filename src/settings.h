// Every user setting of the program in one plain record, and its mapping to
// and from JSON.
//
// Each member is named exactly like its key in the settings file; a default
// constructed record holds every default. toJson() gives the whole record as
// a JSON object whose keys come out in byte order at every level (the default
// nlohmann object type is a sorted map). fromJson() overlays what a JSON
// value provides: a member whose key is missing, or given with a JSON type its
// reader refuses, keeps its current value; nothing is ever reset to defaults
// and nothing is reported. Only `detail_level` is checked: anything other
// than "minimal", "standard" or "verbose" becomes "standard".
//
// This header declares nlohmann::json only; include <nlohmann/json.hpp> to
// work with the values.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace vq {

/// The assistant's server, model and limits (key "ai").
struct AiSettings {
    std::string provider = "ollama";                        ///< id of the provider preset last chosen
    std::string base_url = "http://127.0.0.1:11434/v1";     ///< root of the chat-completions server
    std::string api_key;                                    ///< bearer token, sent when not empty
    std::string model;
    double temperature = 0.2;
    int max_tokens = 1500;
    int max_tool_rounds = 8;
    bool tools_enabled = true;
    std::string tools_mode = "auto";                        ///< "text" = text convention, else native
    bool allow_view_changes = true;
    std::vector<std::string> disabled_tools;
    std::string extra_system_prompt;
    bool include_summary = true;
    int timeout_sec = 180;
    int summary_items = 40;
};

/// Switches of the electrical rule check (key "erc"); small, passed by value.
struct ErcSettings {
    bool unconnected = true;
    bool power = true;
    bool dangling = true;
    bool single_pin = true;
    bool names = true;
    bool outputs = true;
    bool duplicates = true;
    bool labels = true;
};

/// Options of path tracing (key "analysis").
struct AnalysisSettings {
    /// Reference prefixes of parts a trace may cross whatever their pin count.
    std::vector<std::string> passthrough_prefixes = {"R",  "C",  "L",  "D",  "F",  "FB",
                                                     "JP", "TP", "SW", "RN", "FL", "T"};
    bool through_ics = false;  ///< every part may be crossed
    int max_depth = 14;        ///< the most parts one path may cross
};

/// The whole settings record; a default-constructed one holds every default.
struct Settings {
    std::string theme = "dark";
    std::string highlight_color = "#ffcc00";
    double glow = 7.0;
    bool dim_others = true;
    bool show_grid = false;
    bool show_pin_numbers = true;
    bool show_pin_names = true;
    bool show_hidden_pins = false;
    bool show_values = true;
    bool show_footprints = false;
    bool show_net_names_on_hover = true;
    bool number_highlighted_pins = true;
    double font_scale = 1.0;
    double wire_width = 1.0;
    std::string detail_level = "standard";  ///< "minimal", "standard" or "verbose" after fromJson
    bool tooltips = true;
    bool auto_fit = true;
    bool confirm_ai_view_changes = false;
    int max_recent = 10;
    std::vector<std::string> recent;  ///< recently opened files, newest first
    AiSettings ai;
    ErcSettings erc;
    AnalysisSettings analysis;

    /// The whole record as a JSON object, sections nested under "ai", "erc" and "analysis".
    nlohmann::json toJson() const;
    /// Overlays the values `j` provides with the right type; never throws, never resets.
    /// A `j` that is not an object changes nothing but the detail_level rule.
    void fromJson(const nlohmann::json& j);
};

}  // namespace vq
