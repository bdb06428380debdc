// The tools that talk to the viewer, open the sample and list the sheets: the
// view commands they send are caught by a recording callback.
#include "tools.h"

#include "design_builder.h"
#include "sample.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vqtest::DesignBuilder;

// Root holds R1 and C1 on nets A and B; sheet 1 "Power" (file power.kicad_sch) holds U1.
struct Viewer {
    DesignBuilder d;
    // Indices returned by the builder, compared against the component and net ids in each recorded
    // command.
    int r1, c1, u1, a, b;
    // Every ViewCommand the callback receives, in order. Tests clear it so that they can count the
    // commands sent by a single call.
    std::vector<vq::ViewCommand> seen;
    vq::ToolContext ctx;

    Viewer() {
        // Sheet 0 must already exist here, before any other sheet is added.
        d.s.sheets[0].file = "top.kicad_sch";
        const int power = d.sheet("Power");
        d.s.sheets[power].file = "power.kicad_sch";
        r1 = d.twoPin("R1", "1k");
        c1 = d.twoPin("C1", "1u");
        u1 = d.part("U1", "IC", {{"1", "IN", "input"}}, "", power);
        a = d.net("A", {{r1, "1"}, {c1, "1"}});
        b = d.net("B", {{r1, "2"}, {u1, "1"}});
        // The tools get a copy of d.s, so later changes to d.s do not reach them.
        ctx.schematic = std::make_shared<vq::Schematic>(d.s);
        // The lambda captures this, so a copied Viewer would still push into the original's list.
        // Each test therefore keeps the Viewer where it was built.
        ctx.onView = [this](const vq::ViewCommand& c) { seen.push_back(c); };
    }

    json call(const std::string& name, const std::string& args) { return vq::executeTool(ctx, name, args); }
};

const json kOk = json{{"ok", true}};

TEST(ToolView, HighlightNetSendsTheResolvedNets) {
    Viewer v;
    // R1's pins lie on A and B, so both nets are sent in that order. The reply echoes the
    // argument.
    EXPECT_EQ(v.call("highlight_net", R"({"name": "R1"})"), (json{{"ok", true}, {"highlighted", "R1"}}))
        << "a part lights every net of its pins";
    ASSERT_EQ(v.seen.size(), 1u);
    EXPECT_EQ(v.seen[0].action, "highlight_net");
    EXPECT_EQ(v.seen[0].nets, (std::vector<int>{v.a, v.b}));
    EXPECT_TRUE(v.seen[0].components.empty());
    // A sheet of -1 means the command names no sheet.
    EXPECT_EQ(v.seen[0].sheet, -1);

    // A lowercase name still resolves to net B, and the reply labels it as a net.
    EXPECT_EQ(v.call("highlight_net", R"({"name": "b"})"), (json{{"ok", true}, {"highlighted", "net B"}}));
    EXPECT_EQ(v.seen.back().nets, std::vector<int>{v.b});

    const json failed = v.call("highlight_net", R"({"name": "NOPE"})");
    ASSERT_TRUE(failed.contains("error"));
    // A failed call returns an object holding only the error key.
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_EQ(v.seen.size(), 2u) << "a failing call sends nothing";
}

TEST(ToolView, HighlightComponentReportsWhatItCannotFind) {
    Viewer v;
    struct Case {
        const char* args;
        std::vector<int> components;
        json notFound;
        const char* why;
    };
    const Case cases[] = {
        {R"({"refs": ["U1", "nope"]})", {v.u1}, {"nope"}, "one known, one unknown"},
        {R"({"refs": ["c1", "R1", "R1"]})", {v.c1, v.r1, v.r1}, json::array(), "any case; repeats kept"},
        {R"({"refs": []})", {}, json::array(), "an empty list is valid and still sent"},
    };
    for (const Case& c : cases) {
        v.seen.clear();
        // highlighted_count is the length of the sent list including repeats, so the second case
        // reports 3.
        EXPECT_EQ(v.call("highlight_component", c.args),
                  (json{{"ok", true}, {"highlighted_count", c.components.size()}, {"not_found", c.notFound}}))
            << c.why;
        ASSERT_EQ(v.seen.size(), 1u) << c.why;
        EXPECT_EQ(v.seen[0].action, "highlight_component");
        EXPECT_EQ(v.seen[0].components, c.components) << c.why;
        EXPECT_TRUE(v.seen[0].nets.empty());
    }

    v.seen.clear();
    // Wrong type, a non-string element, null, a missing key, a top-level array and unparsable text
    // all give one error.
    for (const char* bad : {R"({"refs": "U1"})", R"({"refs": ["U1", 7]})", R"({"refs": null})", "{}", "[[\"U1\"]]", "{oops"}) {
        EXPECT_EQ(v.call("highlight_component", bad), vq::errorResult("refs must be an array of reference designators"))
            << bad;
    }
    // Even ["U1", 7], whose first entry is valid, sends nothing.
    EXPECT_TRUE(v.seen.empty()) << "no command before the whole list is checked";
}

TEST(ToolView, GotoSheetAndClearHighlight) {
    Viewer v;
    struct Case {
        const char* args;
        int sheet;
        const char* name;
        const char* why;
    };
    // The sheet is given as text: an index, a name compared ignoring case, or a file name compared
    // ignoring case.
    const Case cases[] = {
        {R"({"sheet": "0"})", 0, "Root", "index in text form"},
        {R"({"sheet": "rOoT"})", 0, "Root", "the stored name comes back, not the argument"},
        {R"({"sheet": "POWER.kicad_sch"})", 1, "Power", "file name"},
        {R"({"sheet": "1"})", 1, "Power", "the last index"},
    };
    for (const Case& c : cases) {
        v.seen.clear();
        EXPECT_EQ(v.call("goto_sheet", c.args), (json{{"ok", true}, {"sheet", c.name}})) << c.why;
        ASSERT_EQ(v.seen.size(), 1u);
        EXPECT_EQ(v.seen[0].action, "goto_sheet");
        EXPECT_EQ(v.seen[0].sheet, c.sheet) << c.why;
    }
    v.seen.clear();
    // The integer 1 is rejected although "1" works. "2" is past the last of the two sheets.
    for (const char* bad : {R"({"sheet": "2"})", R"({"sheet": 1})", R"({"sheet": ""})", R"({"sheet": "-1"})"})
        EXPECT_EQ(v.call("goto_sheet", bad), vq::errorResult("Unknown sheet. Call list_sheets to see valid names."))
            << bad;
    EXPECT_TRUE(v.seen.empty());

    EXPECT_EQ(v.call("clear_highlight", "{}"), kOk);
    ASSERT_EQ(v.seen.size(), 1u);
    EXPECT_EQ(v.seen[0].action, "clear_highlight");
    EXPECT_TRUE(v.seen[0].nets.empty());
    EXPECT_TRUE(v.seen[0].components.empty());
    EXPECT_EQ(v.seen[0].sheet, -1);
}

TEST(ToolView, WithoutACallbackEveryViewToolSucceeds) {
    Viewer v;
    // Removing the callback must not turn the view tools into errors.
    v.ctx.onView = nullptr;
    EXPECT_EQ(v.call("highlight_net", R"({"name": "A"})")["ok"], true);
    EXPECT_EQ(v.call("highlight_component", R"({"refs": ["R1"]})")["ok"], true);
    // clear_highlight also accepts an empty argument string.
    EXPECT_EQ(v.call("clear_highlight", ""), kOk);
    EXPECT_EQ(v.call("goto_sheet", R"({"sheet": "Power"})")["ok"], true);
    EXPECT_TRUE(v.seen.empty());
}

TEST(ToolView, ListSheets) {
    Viewer v;
    // The root's parent is -1, and Power's parent is 0 because it was added under the root.
    EXPECT_EQ(v.call("list_sheets", ""),
              (json{{"sheets", {{{"index", 0}, {"name", "Root"}, {"file", "top.kicad_sch"}, {"parent", -1}},
                                {{"index", 1}, {"name", "Power"}, {"file", "power.kicad_sch"}, {"parent", 0}}}}}));
}

TEST(ToolView, OpenSampleReplacesOnlyTheContextsDesign) {
    const json loaded = {{"ok", true}, {"message", "Loaded the built-in 555 LED blinker sample."}};

    vq::ToolContext empty;  // works without a design
    // open_sample ignores its arguments, even text that is not JSON, and needs no design already
    // loaded.
    EXPECT_EQ(vq::executeTool(empty, "open_sample", "not json"), loaded);
    ASSERT_TRUE(empty.schematic);
    EXPECT_EQ(vq::executeTool(empty, "list_sheets", ""),
              (json{{"sheets", {{{"index", 0}, {"name", "Root"}, {"file", "555_blinker.kicad_sch"}, {"parent", -1}}}}}));

    Viewer v;  // replaces an open design; the viewer's own pointer keeps the old one
    const std::shared_ptr<vq::Schematic> viewerDesign = v.ctx.schematic;
    EXPECT_EQ(v.call("open_sample", ""), loaded);
    EXPECT_NE(v.ctx.schematic, viewerDesign);
    // The context's old pointer was dropped, so only this local copy still owns the previous
    // design.
    EXPECT_EQ(viewerDesign.use_count(), 1);
    // The previous design still holds its three parts, R1, C1 and U1.
    EXPECT_EQ(viewerDesign->components.size(), 3u);
    EXPECT_EQ(v.ctx.schematic->path, vq::loadBuiltInSample()->path);
    EXPECT_TRUE(v.seen.empty()) << "the viewer is not told";
}

}  // namespace
