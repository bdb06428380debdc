// The tool definitions and the small readers every tool handler shares. The
// descriptions are what the model reads to choose a tool; change their wording
// with care. The source stays ASCII: the em dash is written as its UTF-8 bytes.
#include "tools.h"

#include "string_util.h"

#include <cctype>
#include <climits>

namespace vq {

namespace {

using nlohmann::json;

// Builds the 17 tool definitions the model is shown, plus the small readers each tool handler uses
// to turn the model's argument text into typed values. toolDefinitions puts every definition
// together from the schema builders below. openAiTools wraps each definition that is not disabled
// in the chat-completions function form. A handler runs parseToolArgs on the argument text and
// then reads each argument with argBool, argInt or argString; when a key is missing or holds the
// wrong JSON type, these fall back to the caller's default instead of throwing. requireSchematic
// and sheetIndexOf serve the handlers that need an open design or a sheet.
#define VQ_EM_DASH "\xE2\x80\x94"

// Shared by list_components and list_nets. The 60 here is only text the model reads; no code in
// this file applies it as a value.
const char kDetailText[] = "How much detail to return.";
const char kLimitText[] = "Maximum rows to return (default 60).";

// Used by get_component and get_net. A new schema is built on every call, and the three values
// keep the order given.
json detailParam() { return enumParam(kDetailText, {"minimal", "standard", "verbose"}); }

// The default parameters is the empty object schema
// {"type":"object","properties":{},"required":[]}. The six tools that take no arguments rely on
// it: get_schematic_summary, open_sample, list_power_rails, get_bom, list_sheets and
// clear_highlight.
ToolDef tool(const char* name, const char* description, json parameters = objectSchema({}, {})) {
    return ToolDef{name, description, std::move(parameters)};
}

}  // namespace

// The push_back order is the order the model sees. Each call returns a new vector that the caller
// owns, so openAiTools can move strings out of it. The "required" lists are advice to the model
// only; nothing in this file checks them.
std::vector<ToolDef> toolDefinitions() {
    std::vector<ToolDef> defs;
    defs.push_back(tool(
        "get_schematic_summary",
        "Get an overview of the currently open schematic: title, sheet count, component count, net "
        "count, power rails, and a sample of named nets and components. Call this first in a new "
        "conversation to orient yourself."));
    defs.push_back(tool(
        "open_sample",
        "Open the built-in 555 LED blinker demo schematic. Use this only if the user asks to see a "
        "demo/example and no schematic is open."));
    defs.push_back(tool(
        "list_components",
        "List components on the schematic, optionally filtered by reference prefix (e.g. 'R' for "
        "resistors, 'U' for ICs), sheet, or a text search over value/footprint/description.",
        objectSchema({{"filter", stringParam("Case-insensitive substring to match against reference, "
                                             "value, footprint or description. Leave empty for all.")},
                      {"sheet", stringParam("Restrict to one sheet by name. Leave empty for all sheets.")},
                      {"limit", intParam(kLimitText)}},
                     {})));
    defs.push_back(tool(
        "get_component",
        "Get full detail on one component: value, footprint, datasheet, every pin with its net, and "
        "(verbose) its other properties.",
        objectSchema({{"ref", stringParam("Reference designator, e.g. 'R1', 'U3'.")}, {"detail", detailParam()}},
                     {"ref"})));
    defs.push_back(tool(
        "list_nets",
        "List electrical nets (signals), optionally filtered by name or restricted to power rails.",
        objectSchema({{"filter", stringParam("Case-insensitive substring to match against the net name or its "
                                             "aliases.")},
                      {"power_only", boolParam("Only return power/ground rails.")},
                      {"min_pins", intParam("Only return nets with at least this many pins.")},
                      {"limit", intParam(kLimitText)}},
                     {})));
    defs.push_back(tool(
        "get_net",
        "Get full detail on one net: every pin connected to it, how many wire segments it has, which "
        "sheets it spans, and alternate labels for the same net.",
        objectSchema({{"name", stringParam("Net name, e.g. 'GND', '/USB_DP', a component.pin like 'U1.3', "
                                           "or 'net:GND'.")},
                      {"detail", detailParam()}},
                     {"name"})));
    // Only from and to are required. through_ics is optional, and its description states false as
    // the default.
    defs.push_back(tool(
        "trace_path",
        "Find the electrical path between two points through passive components (resistors, "
        "capacitors, inductors, jumpers, fuses, ferrite beads by default), returning every net and "
        "component hop along the way. Use this to answer 'how does X connect to Y' or 'what's between "
        "X and Y'.",
        objectSchema({{"from", stringParam("Start point: a net name, a component ('R1' = any of its pins), "
                                           "or a pin ('R1.1' or 'R1 pin 1').")},
                      {"to", stringParam("End point, same format as 'from'.")},
                      {"through_ics", boolParam("Allow the path to pass through IC pins too, not just "
                                                "2-pin/passive parts (default false " VQ_EM_DASH
                                                " most questions mean passives only).")}},
                     {"from", "to"})));
    defs.push_back(tool(
        "get_neighbours",
        "List every component directly connected to a given component's pins " VQ_EM_DASH
        " one hop out, grouped by which pin and which net. Good for 'what's connected to U3' style "
        "questions.",
        objectSchema({{"ref", stringParam("Reference designator, e.g. 'U1'.")}}, {"ref"})));
    defs.push_back(tool(
        "list_power_rails",
        "List every power/ground net with its source pins (regulators, power symbols) and consumer "
        "pins. Good for power-tree questions."));
    defs.push_back(tool(
        "run_erc",
        "Run electrical rule checks: unconnected pins, undriven power inputs, conflicting outputs, "
        "dangling wires, duplicate references, net names that differ only by case, and hierarchical "
        "label/sheet-pin mismatches. Returns a prioritized issue list. Use this when asked 'what's "
        "wrong with this schematic' or 'check for errors'.",
        objectSchema({{"severity", enumParam("Only return issues at or above this severity (default "
                                             "'warning').",
                                             {"error", "warning", "info"})}},
                     {})));
    defs.push_back(tool(
        "get_bom",
        "Get the bill of materials: components grouped by value+footprint with their reference "
        "designators and quantities."));
    defs.push_back(tool(
        "search",
        "Full-text search across components, nets, and free text/notes on the schematic. Use this "
        "when you don't know whether something is a component, a net, or a text label.",
        objectSchema({{"query", stringParam("Search text.")}, {"limit", intParam("Maximum results (default 20).")}},
                     {"query"})));
    defs.push_back(tool(
        "list_sheets",
        "List every sheet in the schematic hierarchy with its parent, for designs with multiple "
        "sheets."));
    defs.push_back(tool(
        "highlight_net",
        "Light up a net in the viewer so the user can see everywhere it goes, dimming everything "
        "else. This changes what the user sees on screen " VQ_EM_DASH
        " use it whenever you explain where a signal travels.",
        objectSchema({{"name", stringParam("Net name, component ('R1'), or pin ('R1.1'), same format as "
                                           "get_net.")}},
                     {"name"})));
    // This is the one array-typed parameter, so it is written inline. Each item is declared a
    // string, and none of the arg readers in this file read arrays.
    defs.push_back(tool(
        "highlight_component",
        "Select and highlight one or more components in the viewer (outlines them and lights their "
        "pins) without dimming nets. Use this to point at a part while you talk about it.",
        objectSchema({{"refs", json{{"type", "array"},
                                    {"items", json{{"type", "string"}}},
                                    {"description", "Reference designators to highlight, e.g. [\"U1\", \"R3\"]."}}}},
                     {"refs"})));
    defs.push_back(tool(
        "clear_highlight",
        "Clear any highlighted net or selected components in the viewer, returning to the normal "
        "view."));
    defs.push_back(tool(
        "goto_sheet",
        "Switch the viewer to a different sheet in a hierarchical design.",
        objectSchema({{"sheet", stringParam("Sheet name or index, as listed by list_sheets.")}}, {"sheet"})));
    return defs;
}

#undef VQ_EM_DASH

// A disabled name that matches no definition is ignored, and a name listed twice has the same
// effect as once. Matching is exact, so "Get_bom" leaves get_bom enabled.
json openAiTools(const std::vector<std::string>& disabled) {
    json tools = json::array();
    // The loop binds to the temporary vector, which lives until the loop ends. That is why the
    // move calls below can take the strings and schemas instead of copying them.
    for (ToolDef& def : toolDefinitions()) {
        bool off = false;
        for (const std::string& name : disabled) off = off || name == def.name;
        if (off) continue;
        tools.push_back(json{{"type", "function"},
                             {"function", json{{"name", std::move(def.name)},
                                               {"description", std::move(def.description)},
                                               {"parameters", std::move(def.parameters)}}}});
    }
    return tools;
}

// If a property name is given twice, the later schema replaces the earlier one. nlohmann::json
// objects are ordered maps by default, so "properties" lists keys alphabetically, while "required"
// keeps the caller's order because it is an array.
json objectSchema(const std::vector<std::pair<std::string, json>>& properties,
                  const std::vector<std::string>& required) {
    json props = json::object();
    for (const auto& p : properties) props[p.first] = p.second;
    return json{{"type", "object"}, {"properties", std::move(props)}, {"required", required}};
}

json stringParam(const std::string& description) { return json{{"type", "string"}, {"description", description}}; }

json intParam(const std::string& description) { return json{{"type", "integer"}, {"description", description}}; }

json boolParam(const std::string& description) { return json{{"type", "boolean"}, {"description", description}}; }

json enumParam(const std::string& description, const std::vector<std::string>& values) {
    return json{{"type", "string"}, {"enum", values}, {"description", description}};
}

json parseToolArgs(const std::string& text, json& out) {
    // With exceptions off, a parse error yields a discarded value instead of throwing. For
    // example, "{\"a\":1" is discarded and becomes {}. Valid non-object text such as "[1]" or
    // "null" is kept as parsed.
    out = text.empty() ? json::object() : json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (out.is_discarded()) out = json::object();
    return out;
}

namespace {

// The value under `key` when `args` is an object holding it; else null.
const json* member(const json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

}  // namespace

// Only a true JSON boolean counts: 1 or "true" returns `def`.
bool argBool(const json& args, const char* key, bool def) {
    const json* v = member(args, key);
    return v && v->is_boolean() ? v->get<bool>() : def;
}

// The parser stores non-negative integers as unsigned. is_number_integer is also true for those,
// so the unsigned check must come first. Without it, a value above the signed 64-bit range would
// be read through get<number_integer_t>. 5.0 is a float and returns `def`.
int argInt(const json& args, const char* key, int def) {
    const json* v = member(args, key);
    if (!v) return def;
    // A count beyond the int range means "as many as there are", never a wrapped value.
    if (v->is_number_unsigned()) {
        const auto u = v->get<json::number_unsigned_t>();
        return u > static_cast<json::number_unsigned_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    // From parsing, this branch sees only negative values. It clamps both ways, so -10000000000
    // becomes INT_MIN and -7 stays -7.
    if (v->is_number_integer()) {
        const auto i = v->get<json::number_integer_t>();
        return i > INT_MAX ? INT_MAX : i < INT_MIN ? INT_MIN : static_cast<int>(i);
    }
    return def;
}

std::string argString(const json& args, const char* key, const std::string& def) {
    const json* v = member(args, key);
    return v && v->is_string() ? v->get<std::string>() : def;
}

json errorResult(const std::string& message) { return json{{"error", message}}; }

// On success `out` is left untouched, so the caller can keep building its own result in it.
bool requireSchematic(const ToolContext& ctx, json& out) {
    if (ctx.schematic) return true;
    out = errorResult("No schematic is open. Ask the user to open one, or call open_sample.");
    return false;
}

// A name or file match is tried before any number, so a sheet named "2" wins over index 2. An
// empty `arg` returns -1 before the scan, so it never matches a sheet whose name or file is empty.
int sheetIndexOf(const Schematic& sch, const std::string& arg) {
    if (arg.empty()) return -1;
    const int count = static_cast<int>(sch.sheets.size());
    for (int i = 0; i < count; ++i)
        if (iequals(sch.sheets[i].name, arg) || iequals(sch.sheets[i].file, arg)) return i;

    // Read as std::stoi would, without its exceptions.
    size_t pos = 0;
    while (pos < arg.size() && std::isspace(static_cast<unsigned char>(arg[pos]))) ++pos;
    bool negative = false;
    // A sign alone, as in "+" or " -", reaches the digit check below and returns -1.
    if (pos < arg.size() && (arg[pos] == '+' || arg[pos] == '-')) negative = arg[pos++] == '-';
    if (pos >= arg.size() || !std::isdigit(static_cast<unsigned char>(arg[pos]))) return -1;
    // The bound below stops the loop at INT_MAX+1, which keeps the accumulation far from
    // overflowing long long. It also lets "-2147483648" through before the range check rejects it.
    long long value = 0;
    for (; pos < arg.size() && std::isdigit(static_cast<unsigned char>(arg[pos])); ++pos) {
        value = value * 10 + (arg[pos] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return -1;  // out of the int range either way
    }
    if (negative) value = -value;
    // Negative values fail here. So does every index when the design has no sheets, since count is
    // 0. For example, "3abc" gives 3, which is kept only when there are more than three sheets; "
    // -0" gives 0.
    return value >= 0 && value < count ? static_cast<int>(value) : -1;
}

}  // namespace vq
