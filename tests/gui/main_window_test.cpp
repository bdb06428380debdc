// The main window's routines that need no window: the status text after a load, and opening
// and closing a design, also when memory runs out.
#include "gui/main_window.h"

#include "loader.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <new>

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

TEST(MainWindow, RunningOutOfMemoryInAHandlerEndsThere) {
    App app;
    armMemoryReserve();
    bool after = false;
    const int got = guardUi(&app, true, -1, [&] {
        // Far beyond any address space: fails at once, after the reserve has been given back.
        volatile size_t huge = size_t{1} << 60;
        char* p = new char[huge];
        delete[] p;
        after = true;
        return 0;
    });
    EXPECT_EQ(got, -1) << "the fallback result";
    EXPECT_FALSE(after);
    std::set_new_handler(nullptr);  // the reserve is taken again by the report; this process keeps it
}

}  // namespace
}  // namespace vq
