// The main window's routines that need no window: the status text after a load.
#include "gui/main_window.h"

#include "sample.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vq
