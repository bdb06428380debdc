#include "theme.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

void expectRgb(const Color& c, double r, double g, double b, double a = 1) {
    EXPECT_DOUBLE_EQ(c.r, r);
    EXPECT_DOUBLE_EQ(c.g, g);
    EXPECT_DOUBLE_EQ(c.b, b);
    EXPECT_DOUBLE_EQ(c.a, a);
}

TEST(Themes, LookupByName) {
    struct Row {
        const char* name;
        const char* palette;
        const char* why;
    };
    const Row rows[] = {
        {"dark", "dark", "the default palette by its name"},
        {"Dark", "dark", "names ignore case"},
        {"DARK", "dark", "names ignore case"},
        {"Paper", "paper", "any palette ignores case"},
        {"BluePrint", "blueprint", "any palette ignores case"},
        {"light", "light", "plain name"},
        {"ligth", "dark", "a misspelling falls back to dark"},
        {"", "dark", "the empty name falls back to dark"},
        {" dark", "dark", "blanks are not trimmed, so this is no name: dark anyway"},
        {" light", "dark", "blanks are not trimmed"},
    };
    for (const Row& r : rows) EXPECT_EQ(&themeByName(r.name), &themeByName(r.palette)) << r.why;
    // Four distinct palettes, each returned as the same object every time.
    EXPECT_NE(&themeByName("dark"), &themeByName("light"));
    EXPECT_NE(&themeByName("light"), &themeByName("paper"));
    EXPECT_NE(&themeByName("paper"), &themeByName("blueprint"));
}

TEST(Themes, PaletteColours) {
    const Theme& dark = themeByName("dark");
    expectRgb(dark.background, 0.047, 0.055, 0.067);
    expectRgb(dark.filledShape, 0.85, 0.65, 0.15, 0.25);
    expectRgb(dark.hover, 1, 0.55, 0);

    const Theme& light = themeByName("light");
    expectRgb(light.background, 1, 1, 1);
    expectRgb(light.wire, 0, 0.45, 0.15);
    expectRgb(light.localLabel, 0.3, 0.9, 0.5);  // shared with dark
    expectRgb(light.filledShape, 0.95, 0.75, 0.2, 0.3);

    const Theme& blueprint = themeByName("blueprint");
    expectRgb(blueprint.junction, 1, 1, 1);
    expectRgb(blueprint.selection, 1, 1, 0.3);
    expectRgb(blueprint.filledShape, 1, 0.85, 0.3, 0.15);

    const Theme& paper = themeByName("paper");
    expectRgb(paper.background, 0.98, 0.96, 0.9);
    expectRgb(paper.wire, 0.15, 0.1, 0.05);
    expectRgb(paper.bus, 0.1, 0.25, 0.75);         // as in light
    expectRgb(paper.sheetText, 0.1, 0.07, 0.03);
    expectRgb(paper.highlight, 1, 0.8, 0);          // as in dark

    expectRgb(Color{}, 0, 0, 0, 1);  // opaque black by default
}

}  // namespace
}  // namespace vq
