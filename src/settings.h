// Every user setting of the program in one plain record, its mapping to and
// from JSON, the settings file, and the flat listing and setting of one key.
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
// Loading the user's settings (what every command and the windowed interface
// do at start):
//
//     vq::Settings settings;      // the defaults
//     settings.load(nullptr);     // overlay the file, if there is a readable one
//
// load() never throws and never leaves the record half-changed: on any
// failure (no file, unreadable file, invalid JSON) it returns false and the
// record keeps what it held, so the caller simply goes on with the defaults.
// The record holds the API key in clear after a load; only the file holds it
// protected (see settings_file.cpp for the form).
//
// This header declares nlohmann::json only; include <nlohmann/json.hpp> to
// work with the values.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <utility>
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

    /// Reads settingsPath() and overlays it on this record with fromJson (no reset to
    /// defaults first). A protected API key is turned back into the clear key; one that
    /// cannot be (another user, machine or platform, a lost key file) leaves ai.api_key as
    /// it was. Returns true when the file was read and parsed (also when it holds no object,
    /// which changes nothing). Returns false with the record unchanged and, when `err` is
    /// given, one message: "no settings file yet" (missing or unreadable) or
    /// "settings.json is not valid JSON: " + the parser's message (line and column).
    /// Never throws.
    bool load(std::string* err);
    /// Writes this record to settingsPath() after creating appDataDir(): the whole text is
    /// produced first (pretty JSON, two-space indent, a final line break; CR LF on Windows;
    /// ai.api_key protected), then written beside the file and renamed over it, so a failed
    /// save leaves any previous file byte for byte. A symbolic link at settingsPath() stays:
    /// the file it leads to is the one replaced (see replaceFileContent). False with one message in `*err` when a
    /// string member is not valid UTF-8 (the message names its key), when the key cannot be
    /// protected, or "cannot write " + settingsPath() when the file cannot be written.
    bool save(std::string* err) const;
    /// Moves `path` to the front of `recent` (removing equal entries, byte for byte) and
    /// keeps at most `max_recent` entries; a negative max_recent means no limit. Not saved.
    void addRecent(const std::string& path);

    /// Every leaf of toJson() as (dotted key, value text), keys in byte order at every
    /// level (46 pairs). Strings come without quotes; every other value as compact JSON
    /// (7.0, true, ["R","C"], []). The pair of ai.api_key holds the key in clear: whoever
    /// shows the listing masks it.
    std::vector<std::pair<std::string, std::string>> flat() const;
    /// Sets the setting named by the dotted `key` ("/" works as "." too) from `value`
    /// typed as text, converted by the setting's present JSON type; "provider" also applies
    /// the provider preset of that id. False with one message in `*err` and the record
    /// unchanged for: "empty key", "unknown setting section '<piece>'", "unknown setting
    /// '<key>' (run --settings to list them)" and "bad value: " + the conversion's message
    /// ("stoi", "stod" or the JSON parser's; "stod" also for NaN and infinities, which JSON
    /// cannot hold). Does not save.
    bool set(const std::string& key, const std::string& value, std::string* err);
};

/// `key` as set() reads it, written back as one dotted key: "/" counts as "." and empty
/// pieces are dropped ("ai//api_key" and "ai..api_key" give "ai.api_key"; ".." gives "").
std::string normalizeSettingKey(const std::string& key);

/// The application-data folder, read from the environment at each call. Windows:
/// %APPDATA%\Velloquin (".\Velloquin" when APPDATA is not set). Linux: $APPDATA/Velloquin
/// when APPDATA is set, else $XDG_CONFIG_HOME/Velloquin, else $HOME/.config/Velloquin, else
/// ./Velloquin (empty XDG_CONFIG_HOME and HOME count as not set). UTF-8.
std::string appDataDir();
/// $VELLOQUIN_SETTINGS when set and not empty (used unchanged), else appDataDir() +
/// "\settings.json" on Windows, "/settings.json" on Linux. Read anew at each call. UTF-8.
std::string settingsPath();

}  // namespace vq
