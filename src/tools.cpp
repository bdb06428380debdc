// The tool dispatcher and the tools themselves. No tool analyses the design on
// its own: each reads its arguments, calls the analysis functions, and reshapes
// what they return into one JSON object for the model.
#include "tools.h"

#include "bom.h"
#include "classify.h"
#include "design_index.h"
#include "details.h"
#include "erc.h"
#include "json_dump.h"
#include "power_rails.h"
#include "resolve.h"
#include "sample.h"
#include "string_util.h"
#include "summary.h"
#include "trace.h"

namespace vq {

namespace {

using nlohmann::json;

const int kDefaultSummaryItems = 40;  // Settings::ai.summary_items when there are no settings

std::string pinNumber(const Schematic& sch, int component, int pin) {
    const Pin* p = pinAt(sch, component, pin);
    return p ? p->number : std::string();
}

std::string referenceAt(const Schematic& sch, int component) {
    const Component* c = componentAt(sch, component);
    return c ? c->reference : std::string();
}

// "count" (every kept item), "returned" and the list under `key`: the first `limit` kept
// items. `keep(i)` decides, `item(i)` builds an element; items are visited in index order.
template <typename Keep, typename Item>
json countedList(size_t size, int limit, const char* key, Keep keep, Item item) {
    json list = json::array();
    size_t count = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!keep(i)) continue;
        ++count;
        if (static_cast<long long>(list.size()) < limit) list.push_back(item(static_cast<int>(i)));
    }
    const size_t returned = list.size();
    return json{{"count", count}, {"returned", returned}, {key, std::move(list)}};
}

json getSchematicSummary(ToolContext& ctx, const json&) {
    const Schematic& sch = *ctx.schematic;
    const int items = ctx.settings ? ctx.settings->ai.summary_items : kDefaultSummaryItems;
    return json{{"summary", summaryText(sch, items)}, {"json", schematicJson(sch)}};
}

json listComponents(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::string filter = argString(args, "filter", "");
    const std::string sheet = argString(args, "sheet", "");
    int s = -1;
    if (!sheet.empty()) {
        s = sheetIndexOf(sch, sheet);
        if (s < 0) return errorResult("Unknown sheet '" + sheet + "'. Call list_sheets to see valid names.");
    }
    auto keep = [&](size_t i) {
        const Component& c = sch.components[i];
        if (c.powerSymbol || c.unit >= 2) return false;
        if (s >= 0 && c.sheet != s) return false;
        return filter.empty() || icontains(c.reference, filter) || icontains(c.value, filter) ||
               icontains(c.footprint, filter) || icontains(c.description, filter);
    };
    return countedList(sch.components.size(), argInt(args, "limit", 60), "components", keep,
                       [&](int i) { return componentJson(sch, i, false); });
}

json getComponent(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::string ref = argString(args, "ref", "");
    const int c = findComponentAnyCase(sch, ref);
    if (c < 0) return errorResult("No component '" + ref + "'. Use list_components or search to find the right reference.");
    return json{{"text", componentDetails(sch, c, argString(args, "detail", "standard"))},
                {"json", componentJson(sch, c, true)}};
}

json listNets(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::string filter = argString(args, "filter", "");
    const bool powerOnly = argBool(args, "power_only", false);
    const long long minPins = argInt(args, "min_pins", 0);
    auto keep = [&](size_t i) {
        const Net& n = sch.nets[i];
        if (powerOnly && !n.power) return false;
        if (static_cast<long long>(n.pins.size()) < minPins) return false;
        if (filter.empty() || icontains(n.name, filter)) return true;
        for (const std::string& alias : n.aliases)
            if (icontains(alias, filter)) return true;
        return false;
    };
    return countedList(sch.nets.size(), argInt(args, "limit", 60), "nets", keep,
                       [&](int i) { return netJson(sch, i, false); });
}

json getNet(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    std::vector<int> nets;
    std::string label, err;
    if (!resolveTarget(sch, argString(args, "name", ""), nets, label, &err)) return errorResult(err);
    const std::string detail = argString(args, "detail", "standard");
    json list = json::array();
    std::string text;
    for (int n : nets) {
        list.push_back(netJson(sch, n, true));
        text += netDetails(sch, n, detail) + "\n";
    }
    return json{{"resolved_as", label}, {"text", text}, {"nets", std::move(list)}};
}

json tracePathTool(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    AnalysisSettings analysis = ctx.settings ? ctx.settings->analysis : AnalysisSettings{};
    analysis.through_ics = argBool(args, "through_ics", analysis.through_ics);
    const TraceResult r = tracePath(sch, argString(args, "from", ""), argString(args, "to", ""), analysis);
    json nets = json::array();
    for (int n : r.nets) nets.push_back(netNameAt(sch, n));
    json hops = json::array();
    for (const TraceHop& h : r.hops) {
        const Component* c = componentAt(sch, h.component);
        hops.push_back(json{{"ref", c ? c->reference : ""},
                            {"value", c ? c->value : ""},
                            {"pin_in", pinNumber(sch, h.component, h.pinIn)},
                            {"pin_out", pinNumber(sch, h.component, h.pinOut)}});
    }
    return json{{"found", r.found},
                {"message", r.message},
                {"text", formatTrace(r, sch)},
                {"nets", std::move(nets)},
                {"hops", std::move(hops)}};
}

json getNeighbours(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::string ref = argString(args, "ref", "");
    const int c = findComponentAnyCase(sch, ref);
    if (c < 0) return errorResult("No component '" + ref + "'.");
    json list = json::array();
    for (const Neighbour& nb : componentNeighbours(sch, c)) {
        const Component* found = componentAt(sch, nb.component);
        if (!found) continue;
        const Component& other = *found;
        list.push_back(json{{"net", netNameAt(sch, nb.net)},
                            {"via_pin", pinNumber(sch, c, nb.viaPin)},
                            {"ref", other.reference},
                            {"value", other.value},
                            {"kind", classifyComponent(other)},
                            {"their_pin", pinNumber(sch, nb.component, nb.theirPin)}});
    }
    return json{{"ref", referenceAt(sch, c)}, {"neighbours", std::move(list)}};
}

json listPowerRails(ToolContext& ctx, const json&) {
    const Schematic& sch = *ctx.schematic;
    auto pinTexts = [&](const std::vector<PinRef>& pins) {
        json texts = json::array();
        for (const PinRef& p : pins)
            texts.push_back(referenceAt(sch, p.component) + "." + pinNumber(sch, p.component, p.pin));
        return texts;
    };
    json rails = json::array();
    for (const PowerRail& rail : powerRails(sch))
        rails.push_back(json{{"net", rail.name},
                             {"pin_count", rail.pinCount},
                             {"sources", pinTexts(rail.sources)},
                             {"consumers", pinTexts(rail.consumers)}});
    return json{{"rails", std::move(rails)}};
}

int severityRank(const std::string& severity) {
    return severity == "error" ? 0 : severity == "warning" ? 1 : 2;
}

json runErcTool(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::vector<ErcIssue> issues = runErc(sch, ctx.settings ? ctx.settings->erc : ErcSettings{});
    const int threshold = severityRank(argString(args, "severity", "warning"));
    std::vector<ErcIssue> kept;
    size_t errors = 0, warnings = 0;
    for (const ErcIssue& issue : issues) {
        errors += issue.severity == "error";
        warnings += issue.severity == "warning";
        if (severityRank(issue.severity) <= threshold) kept.push_back(issue);
    }
    return json{{"error_count", errors},
                {"warning_count", warnings},
                {"total", issues.size()},
                {"returned", kept.size()},
                {"issues", issuesJson(sch, kept)}};
}

json getBom(ToolContext& ctx, const json&) {
    const Schematic& sch = *ctx.schematic;
    return json{{"csv", bomCsv(sch)}, {"lines", bomLinesJson(sch)}};
}

json searchTool(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const std::vector<SearchHit> hits = searchSchematic(sch, argString(args, "query", ""), argInt(args, "limit", 20));
    json results = json::array();
    for (const SearchHit& hit : hits)
        results.push_back(json{{"kind", hit.kind},
                               {"title", hit.title},
                               {"detail", hit.detail},
                               {"sheet", sheetNameAt(sch, hit.sheet)}});
    return json{{"count", hits.size()}, {"results", std::move(results)}};
}

// The tools that open the sample, list the sheets and send view commands.

json openSample(ToolContext& ctx, const json&) {
    ctx.schematic = loadBuiltInSample();
    return json{{"ok", true}, {"message", "Loaded the built-in 555 LED blinker sample."}};
}

json listSheets(ToolContext& ctx, const json&) {
    const Schematic& sch = *ctx.schematic;
    json sheets = json::array();
    for (size_t i = 0; i < sch.sheets.size(); ++i)
        sheets.push_back(json{{"index", i},
                              {"name", sch.sheets[i].name},
                              {"file", sch.sheets[i].file},
                              {"parent", sch.sheets[i].parent}});
    return json{{"sheets", std::move(sheets)}};
}

json highlightNet(ToolContext& ctx, const json& args) {
    std::vector<int> nets;
    std::string label, err;
    if (!resolveTarget(*ctx.schematic, argString(args, "name", ""), nets, label, &err)) return errorResult(err);
    if (ctx.onView) {
        ViewCommand command;
        command.action = "highlight_net";
        command.nets = std::move(nets);
        ctx.onView(command);
    }
    return json{{"ok", true}, {"highlighted", label}};
}

json highlightComponent(ToolContext& ctx, const json& args) {
    const char* const kRefsError = "refs must be an array of reference designators";
    const auto it = args.is_object() ? args.find("refs") : args.end();
    if (it == args.end() || !it->is_array()) return errorResult(kRefsError);
    const json& refs = *it;
    for (const json& ref : refs)
        if (!ref.is_string()) return errorResult(kRefsError);
    std::vector<int> found;
    json notFound = json::array();
    for (const json& ref : refs) {
        const int c = findComponentAnyCase(*ctx.schematic, ref.get<std::string>());
        if (c >= 0) {
            found.push_back(c);
        } else {
            notFound.push_back(ref);
        }
    }
    const size_t count = found.size();
    if (ctx.onView) {
        ViewCommand command;
        command.action = "highlight_component";
        command.components = std::move(found);
        ctx.onView(command);
    }
    return json{{"ok", true}, {"highlighted_count", count}, {"not_found", std::move(notFound)}};
}

json clearHighlight(ToolContext& ctx, const json&) {
    if (ctx.onView) {
        ViewCommand command;
        command.action = "clear_highlight";
        ctx.onView(command);
    }
    return json{{"ok", true}};
}

json gotoSheet(ToolContext& ctx, const json& args) {
    const Schematic& sch = *ctx.schematic;
    const int s = sheetIndexOf(sch, argString(args, "sheet", ""));
    if (s < 0) return errorResult("Unknown sheet. Call list_sheets to see valid names.");
    if (ctx.onView) {
        ViewCommand command;
        command.action = "goto_sheet";
        command.sheet = s;
        ctx.onView(command);
    }
    return json{{"ok", true}, {"sheet", sheetNameAt(sch, s)}};
}

using ToolFn = json (*)(ToolContext&, const json&);

struct ToolEntry {
    const char* name;
    ToolFn run;
};

// Every tool that needs an open design; open_sample is handled before this table.
const ToolEntry kTools[] = {
    {"get_schematic_summary", getSchematicSummary},
    {"list_components", listComponents},
    {"get_component", getComponent},
    {"list_nets", listNets},
    {"get_net", getNet},
    {"trace_path", tracePathTool},
    {"get_neighbours", getNeighbours},
    {"list_power_rails", listPowerRails},
    {"run_erc", runErcTool},
    {"get_bom", getBom},
    {"search", searchTool},
    {"list_sheets", listSheets},
    {"highlight_net", highlightNet},
    {"highlight_component", highlightComponent},
    {"clear_highlight", clearHighlight},
    {"goto_sheet", gotoSheet},
};

}  // namespace

json executeTool(ToolContext& ctx, const std::string& name, const std::string& argumentText) {
    json args;
    parseToolArgs(argumentText, args);
    if (name == "open_sample") return openSample(ctx, args);
    json failure;
    if (!requireSchematic(ctx, failure)) return failure;
    for (const ToolEntry& tool : kTools)
        if (name == tool.name) return tool.run(ctx, args);
    return errorResult("Unknown tool '" + name + "'");
}

json bomLinesJson(const Schematic& sch) {
    json lines = json::array();
    for (const BomRow& row : bomRows(sch))
        lines.push_back(json{{"value", row.value},
                             {"footprint", row.footprint},
                             {"qty", row.refs.size()},
                             {"refs", row.refs}});
    return lines;
}

}  // namespace vq
