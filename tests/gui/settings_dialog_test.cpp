// The settings dialog's lists: which item shows a stored value (the dialog itself
// runs in the GUI test under Xvfb).
#include "gui/settings_dialog.h"

#include "providers.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(SettingsDialog, StoredValuesPickTheirListItems) {
    struct Row {
        int (*item)(const std::string&);
        std::string value;
        int expected;
        const char* why;
    };
    const Row rows[] = {
        {themeItem, "dark", 0, "first theme"},
        {themeItem, "blueprint", 2, ""},
        {themeItem, "Dark", 3, "another case is no theme name: the last item, \"paper\""},
        {themeItem, "", 3, "empty likewise"},
        {toolsModeItem, "native", 1, ""},
        {toolsModeItem, "text", 2, ""},
        {toolsModeItem, "auto", 0, ""},
        {toolsModeItem, "Text", 0, "other words are \"auto\""},
        {providerItem, providerPresets().back().id, static_cast<int>(providerPresets().size()) - 1, "last preset"},
        {providerItem, "no-such-provider", 0, "unknown ids show the first preset"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.item(r.value), r.expected) << r.value << ": " << r.why;
}

}  // namespace
}  // namespace vq
