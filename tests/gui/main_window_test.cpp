// The main window's routines that need no window: the status text after a load, opening and
// closing a design, also when memory runs out, and the assistant's view messages.
#include "gui/main_window.h"

#include "gui/canvas.h"
#include "loader.h"
#include "sample.h"
#include "sheet_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>

namespace vq {
namespace {

TEST(MainWindow, StatusAfterALoadCountsPartsNetsAndWarnings) {
    const std::shared_ptr<Schematic> sample = loadBuiltInSample();
    ASSERT_TRUE(sample);
    Schematic s = *sample;
    const std::string counts = "  \u2014  " + std::to_string(s.components.size()) + " components, " +
                               std::to_string(s.nets.size()) + " nets";
    struct Row {
        size_t warnings;
        std::string tail;
        const char* why;
    };
    const Row rows[] = {
        {0, "", "no warnings: nothing after the counts"},
        {1, "  (1 load warning)", "one warning: singular"},
        {3, "  (3 load warnings)", "several: plural"},
    };
    for (const Row& r : rows) {
        s.warnings.assign(r.warnings, "w");
        EXPECT_EQ(loadedStatusText(s), s.title + counts + r.tail) << r.why;
    }
}

std::shared_ptr<Schematic> throwsOutOfMemory(const std::string&, std::string*) { throw std::bad_alloc(); }
std::shared_ptr<Schematic> cannotRead(const std::string& path, std::string* err) {
    *err = "Cannot read file: " + path;
    return nullptr;
}

TEST(MainWindow, OpeningADesignReportsFailuresAndKeepsTheShownOne) {
    App app;  // no windows: the pages and the status line are skipped
    std::string err;
    ASSERT_TRUE(openDesign(app, kSamplePath, loadSampleDesign, &err)) << err;
    const std::shared_ptr<Schematic> shown = app.schematic;
    ASSERT_TRUE(shown);
    EXPECT_EQ(app.tools.schematic, shown);

    struct Row {
        DesignLoader load;
        std::string message;
        const char* why;
    };
    const Row rows[] = {
        {throwsOutOfMemory, kOutOfMemory, "memory ran out while loading: said so, nothing changes"},
        {cannotRead, "Cannot read file: x.kicad_sch", "the loader's own message"},
    };
    for (const Row& r : rows) {
        err.clear();
        EXPECT_FALSE(openDesign(app, "x.kicad_sch", r.load, &err)) << r.why;
        EXPECT_EQ(err, r.message) << r.why;
        EXPECT_EQ(app.schematic, shown) << r.why;
        EXPECT_EQ(app.currentPath, kSamplePath) << r.why;
    }
}

TEST(MainWindow, ClosingADesignLeavesNothingOfIt) {
    App app;
    std::string err;
    ASSERT_TRUE(openDesign(app, kSamplePath, loadSampleDesign, &err)) << err;
    app.highlight.nets = {0};
    app.hover.kind = "pin";
    closeDesign(app);
    EXPECT_FALSE(app.schematic);
    EXPECT_FALSE(app.tools.schematic);
    EXPECT_TRUE(app.currentPath.empty());
    EXPECT_TRUE(app.highlight.nets.empty());
    EXPECT_TRUE(app.hover.kind.empty());

    // While a question runs the assistant keeps its design until the question has ended.
    ASSERT_TRUE(openDesign(app, kSamplePath, loadSampleDesign, &err)) << err;
    app.busy = true;
    closeDesign(app);
    EXPECT_TRUE(app.tools.schematic) << "the running question's design stays";
    EXPECT_TRUE(app.toolsSchematicPending);
    EXPECT_FALSE(app.pendingToolsSchematic) << "and becomes none afterwards";
    app.busy = false;
}

TEST(MainWindow, ViewMessagesTouchOnlyWhatTheShownDesignHas) {
    // The assistant's view commands name nets, parts and sheets by index; the design shown may
    // have changed while they were on their way (or the assistant opened another for itself).
    auto three = std::make_shared<Schematic>(*loadBuiltInSample());
    three->sheets.resize(3, three->sheets.at(0));
    const int nets = static_cast<int>(three->nets.size());
    const int parts = static_cast<int>(three->components.size());
    ASSERT_GT(nets, 2);
    ASSERT_GT(parts, 2);
    View fitted;  // sheet 2 fitted into a canvas that has no window
    fitted.sheet = 2;
    fitView(fitted, sheetViewBounds(*three, 2), 0, 0);

    struct Row {
        bool open;
        const char* action;
        std::vector<int> nets, components;
        int sheet;
        std::set<int> litNets, litComponents;  // after the message
        bool sheetTwo;                          // the view shows sheet 2, fitted; else it is unchanged
        const char* why;
    };
    const Row rows[] = {
        {true, "highlight_net", {-1, 1, nets, nets + 7}, {}, -1, {1}, {}, false, "nets the design lacks are dropped"},
        {true, "highlight_net", {nets}, {}, -1, {}, {}, false, "only a net beyond the count: nothing lit"},
        {true, "highlight_component", {}, {parts, 2, -3}, -1, {}, {2}, false, "parts the design lacks are dropped"},
        {true, "highlight_component", {}, {parts + 1}, -1, {}, {}, false, "only a part beyond the count: none"},
        {false, "highlight_net", {0, 1}, {}, -1, {}, {}, false, "no design open: every net is dropped"},
        {false, "highlight_component", {}, {0}, -1, {}, {}, false, "no design open: every part is dropped"},
        {true, "goto_sheet", {}, {}, 2, {0}, {1}, true, "a sheet the design has"},
        {true, "goto_sheet", {}, {}, 3, {0}, {1}, false, "at the sheet count: only a repaint"},
        {true, "goto_sheet", {}, {}, 40, {0}, {1}, false, "beyond the sheet count"},
        {true, "goto_sheet", {}, {}, -2, {0}, {1}, false, "a negative sheet"},
        {false, "goto_sheet", {}, {}, 0, {0}, {1}, false, "no design open"},
    };
    for (const Row& r : rows) {
        App app;  // no windows
        if (r.open) onSchematicLoaded(app, three, "three.kicad_sch");
        app.highlight.nets = {0};
        app.highlight.components = {1};
        app.view.sheet = 1;
        app.view.originX = 12.5;
        app.view.originY = -3;
        app.view.scale = 2.5;
        const View before = app.view;

        UiMsg m;
        m.kind = "view";
        m.action = r.action;
        m.nets = r.nets;
        m.components = r.components;
        m.sheet = r.sheet;
        handleUiMsg(app, m);
        EXPECT_EQ(app.highlight.nets, r.litNets) << r.why;
        EXPECT_EQ(app.highlight.components, r.litComponents) << r.why;
        const View& want = r.sheetTwo ? fitted : before;
        EXPECT_EQ(app.view.sheet, want.sheet) << r.why;
        EXPECT_EQ(app.view.originX, want.originX) << r.why;
        EXPECT_EQ(app.view.originY, want.originY) << r.why;
        EXPECT_EQ(app.view.scale, want.scale) << r.why;
    }
}

TEST(MainWindow, RunningOutOfMemoryInAHandlerEndsThere) {
    App app;
    armMemoryReserve();
    bool after = false;
    const int got = guardUi(&app, true, -1, [&] {
        // Far beyond any address space: fails at once, after the reserve has been given back.
        // The allocation function is called directly and its result kept where the compiler must
        // assume it is read: an optimiser may leave out a new-expression whose result is only
        // deleted (the language allows it), and then nothing would fail in a Release build.
        volatile size_t huge = size_t{1} << 60;
        void* volatile kept = ::operator new[](huge);
        ::operator delete[](kept);
        after = true;
        return 0;
    });
    EXPECT_EQ(got, -1) << "the fallback result";
    EXPECT_FALSE(after);
    std::set_new_handler(nullptr);  // the reserve is taken again by the report; this process keeps it
}

}  // namespace
}  // namespace vq
