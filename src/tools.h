// The assistant's tools: the fixed set of 17 functions a language model may call
// on the open design, their descriptions and parameter schemas, and the
// dispatcher that runs one call.
//
// A call arrives as a tool name and the model's argument text (a JSON object in
// text form, possibly empty or malformed) and leaves as one JSON object. Eleven
// tools only read the design through the analysis functions; open_sample and
// list_sheets manage the design itself; four view tools ask the viewer, through
// the context's callback, to highlight nets or parts or to change the sheet.
//
// Error policy: nothing here throws for bad input. Malformed argument text runs
// the tool with all defaults; an argument of the wrong JSON type reads as its
// default (5.0 and "5" are not the integer 5); every failure of a tool is
// returned as the object {"error": message} and in no other form.
//
// Results may hold design texts that are not valid UTF-8: write them with
// jsonText (json_text.h), which replaces such bytes instead of throwing.
#pragma once

#include "model.h"
#include "settings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vq {

/// One tool as the model sees it.
struct ToolDef {
    std::string name;         ///< the key by which the model calls the tool
    std::string description;  ///< UTF-8 text shown to the model
    nlohmann::json parameters;  ///< {"type": "object", "properties": {...}, "required": [...]}
};

/// A request from a tool to the viewer; the handler must copy what it keeps.
struct ViewCommand {
    std::string action;        ///< "highlight_net", "highlight_component", "clear_highlight", "goto_sheet"
    std::vector<int> nets;        ///< net indices, "highlight_net" only
    std::vector<int> components;  ///< component indices, "highlight_component" only
    int sheet = -1;               ///< sheet index, "goto_sheet" only
};

/// Receives view commands synchronously on the thread that runs the tool.
using ViewCommandHandler = std::function<void(const ViewCommand&)>;

/// What the tools act on; owned by the caller of the chat loop.
struct ToolContext {
    std::shared_ptr<Schematic> schematic;  ///< may be null; open_sample replaces it
    const Settings* settings = nullptr;    ///< not owned; null means the built-in defaults
    ViewCommandHandler onView;             ///< may be empty: then no command is built
};

/// The 17 definitions in their fixed order, built anew on every call.
std::vector<ToolDef> toolDefinitions();

/// The chat-completions tool list: {"type": "function", "function": {name, description,
/// parameters}} per definition whose name is not in `disabled` (exact, case-sensitive).
nlohmann::json openAiTools(const std::vector<std::string>& disabled);

/// {"type": "object", "properties": {name: schema...}, "required": [names in order]}.
nlohmann::json objectSchema(const std::vector<std::pair<std::string, nlohmann::json>>& properties,
                            const std::vector<std::string>& required);
/// {"type": "string", "description": text}; the next two alike for "integer" and "boolean".
nlohmann::json stringParam(const std::string& description);
nlohmann::json intParam(const std::string& description);
nlohmann::json boolParam(const std::string& description);
/// {"type": "string", "enum": [values in order], "description": text}.
nlohmann::json enumParam(const std::string& description, const std::vector<std::string>& values);

/// The argument value of `text`, also stored in `out`: an empty object for empty or
/// malformed text (strict JSON, no comments); any other JSON value as parsed, even one
/// that is not an object (the readers below then see no arguments).
nlohmann::json parseToolArgs(const std::string& text, nlohmann::json& out);

/// `args[key]` when `args` is an object holding a JSON boolean there; else `def`.
bool argBool(const nlohmann::json& args, const char* key, bool def);
/// `args[key]` when `args` is an object holding a JSON integer there (not 5.0, not "5"),
/// clamped to the int range; else `def`.
int argInt(const nlohmann::json& args, const char* key, int def);
/// `args[key]` when `args` is an object holding a JSON string there; else `def`.
std::string argString(const nlohmann::json& args, const char* key, const std::string& def);

/// The object {"error": message}.
nlohmann::json errorResult(const std::string& message);

/// True when `ctx` holds a schematic; otherwise sets `out` to the no-schematic error.
bool requireSchematic(const ToolContext& ctx, nlohmann::json& out);

/// The sheet that `arg` names: the first sheet whose name or file equals it in any case,
/// else a decimal index read like std::stoi (leading blanks, sign, digits, rest ignored)
/// within 0..count-1; -1 for an empty text, no digits, a value out of range or no sheet.
int sheetIndexOf(const Schematic& sch, const std::string& arg);

/// Runs tool `name` with the model's `argumentText` against `ctx` and returns its result
/// object, or errorResult(message) on any failure. Only open_sample runs without a
/// schematic, and only open_sample changes the context (its schematic). Takes no lock.
nlohmann::json executeTool(ToolContext& ctx, const std::string& name, const std::string& argumentText);

/// The bill-of-materials rows as [{"value", "footprint", "qty", "refs": [...]}...].
nlohmann::json bomLinesJson(const Schematic& sch);

}  // namespace vq
