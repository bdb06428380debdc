// The GDI+ painter drawing into an off-screen bitmap; pixels are read back.
// Coordinates are millimetres under a world transform of `kScale` px/mm, as
// the canvas sets it, so 1 mm is kScale pixels.
#include "gui/gdiplus_painter.h"

#include "gdiplus_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace vq {
namespace {

using vqtest::OffscreenCanvas;

constexpr double kScale = 10;
constexpr std::uint32_t kWhite = 0xffffffff;
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

bool within(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

TEST(GdiPlusPainter, ArgbFromColorRoundsAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        Color c;
        std::uint32_t argb;
        const char* why;
    };
    const Row rows[] = {
        {{0, 0, 0, 1}, 0xff000000u, "opaque black, the default colour"},
        {{1.2, -0.1, 0.5, 1}, 0xffff0080u, "over 1 clamps to 255, below 0 to 0, 0.5 rounds half up to 128"},
        {{0.002, 0.001, 1, 0.25}, 0x400100ffu, "0.51 rounds to 1, 0.255 to 0; alpha 63.75 to 64"},
        {{nan, 0, 0, nan}, 0x00000000u, "NaN channels give 0 rather than undefined values"},
    };
    for (const Row& r : rows) EXPECT_EQ(argbFromColor(r.c), r.argb) << r.why;
}

TEST(GdiPlusPainter, FillsKeepTheirAlpha) {
    OffscreenCanvas canvas(40, 40, kScale, 0x00000000);  // transparent background
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.noStroke();
    p.setFill(Color{1, 0, 0, 0.5});
    p.rect({3, 3}, {1, 1});  // corners in either order
    const std::uint32_t inside = canvas.pixel(20, 20);
    EXPECT_TRUE(within(vqtest::alphaOf(inside), 128, 2)) << std::hex << inside;
    EXPECT_GT(vqtest::redOf(inside), 240) << std::hex << inside;
    EXPECT_EQ(canvas.pixel(5, 5), 0x00000000u) << "outside the rectangle stays untouched";
    EXPECT_EQ(canvas.pixel(35, 35), 0x00000000u);
}

TEST(GdiPlusPainter, StrokeWidthHasAFloorAndScalesWithTheZoom) {
    // At 100 px/mm the floor of 0.02 mm is 2 px wide; a 0.1 mm stroke is 10 px wide.
    struct Row {
        double width;
        int minInk, maxInk;  // inked pixels across the line
        const char* why;
    };
    const Row rows[] = {
        {0, 1, 4, "width 0 draws the 0.02 mm hairline (2 px at this zoom), not nothing"},
        {-1, 1, 4, "a negative width also gives the hairline"},
        {0.1, 9, 12, "a width above the floor is kept, in world units"},
    };
    for (const Row& r : rows) {
        OffscreenCanvas canvas(100, 60, 100);
        ASSERT_TRUE(canvas.ok());
        GdiPlusPainter p(canvas.graphics());
        p.setStroke(kRed, r.width);
        p.line({0.1, 0.3}, {0.9, 0.3});  // horizontal at y = 30 px
        const int ink = canvas.countInk(50, 0, 51, 60);
        EXPECT_GE(ink, r.minInk) << r.why;
        EXPECT_LE(ink, r.maxInk) << r.why;
    }
}

TEST(GdiPlusPainter, StateFlagsDecideWhatIsDrawn) {
    OffscreenCanvas canvas(60, 60, kScale);
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.line({0, 1}, {6, 1});  // no stroke set yet: a line draws nothing
    p.setFill(kBlue);
    p.line({0, 2}, {6, 2});  // the fill never applies to lines
    EXPECT_EQ(canvas.countInk(0, 0, 60, 30), 0);

    p.noFill();
    p.setStroke(kRed, 0.3);
    p.circle({3, 4.5}, 1);  // outline only: the centre stays white
    EXPECT_EQ(canvas.pixel(30, 45), kWhite);
    EXPECT_GT(canvas.countInk(0, 30, 60, 60), 0);
}

TEST(GdiPlusPainter, ZeroRadiusCircleIsADot) {
    OffscreenCanvas canvas(40, 40, 200);  // 0.01 mm = 2 px
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.noStroke();
    p.setFill(kRed);
    p.circle({0.1, 0.1}, 0);
    EXPECT_NE(canvas.pixel(20, 20), kWhite) << "a dot of radius 0.01 mm at the centre";
    EXPECT_EQ(canvas.countInk(0, 0, 40, 14), 0) << "and nothing further out";
}

TEST(GdiPlusPainter, OpenPolylineIsFilledButNotClosed) {
    // Triangle (1,1) → (5,1) → (5,5), open: the fill covers it, the stroke skips (5,5) → (1,1).
    OffscreenCanvas canvas(60, 60, kScale);
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.setFill(kBlue);
    p.setStroke(kRed, 0.3);
    p.polyline({{1, 1}, {5, 1}, {5, 5}}, false);
    const std::uint32_t interior = canvas.pixel(40, 20);
    EXPECT_GT(vqtest::blueOf(interior), 200) << std::hex << interior;
    EXPECT_LT(vqtest::redOf(interior), 60) << std::hex << interior;
    const std::uint32_t top = canvas.pixel(30, 10);  // on the first segment
    EXPECT_GT(vqtest::redOf(top), 200) << std::hex << top;
    const std::uint32_t diagonal = canvas.pixel(30, 30);  // on the missing closing segment
    EXPECT_LT(vqtest::redOf(diagonal), 150) << std::hex << diagonal;

    OffscreenCanvas closedCanvas(60, 60, kScale);
    GdiPlusPainter closed(closedCanvas.graphics());
    closed.setStroke(kRed, 0.3);
    closed.polyline({{1, 1}, {5, 1}, {5, 5}}, true);
    EXPECT_GT(vqtest::redOf(closedCanvas.pixel(30, 30)), 200) << "closed: the diagonal is drawn";

    OffscreenCanvas single(20, 20, kScale);
    GdiPlusPainter one(single.graphics());
    one.setFill(kBlue);
    one.setStroke(kRed, 1);
    one.polyline({{1, 1}}, true);
    EXPECT_EQ(single.countInk(0, 0, 20, 20), 0) << "a single point draws nothing";
}

TEST(GdiPlusPainter, ClipsNestAndUnbalancedPopIsHarmless) {
    OffscreenCanvas canvas(60, 60, kScale);
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.popClip();  // nothing pushed: does nothing
    p.noStroke();
    p.setFill(kRed);
    p.pushClip({1, 1, 3, 3});
    p.rect({0, 0}, {6, 6});
    EXPECT_NE(canvas.pixel(20, 20), kWhite) << "inside the clip";
    EXPECT_EQ(canvas.pixel(40, 40), kWhite) << "outside the clip";
    p.popClip();
    p.setFill(kBlue);
    p.rect({3.5, 3.5}, {6, 6});
    EXPECT_GT(vqtest::blueOf(canvas.pixel(45, 45)), 200) << "the clip is gone after popClip";

    p.pushClip({0, 0, 1, 1});  // left open: the painter's end restores the graphics
}

TEST(GdiPlusPainter, LeftOpenClipIsRestoredAtTheEnd) {
    OffscreenCanvas canvas(60, 60, kScale);
    ASSERT_TRUE(canvas.ok());
    {
        GdiPlusPainter p(canvas.graphics());
        p.pushClip({0, 0, 1, 1});
    }
    GdiPlusPainter after(canvas.graphics());
    after.noStroke();
    after.setFill(kRed);
    after.rect({3, 3}, {5, 5});
    EXPECT_NE(canvas.pixel(40, 40), kWhite);
}

// Where the ink of a text lies relative to its anchor at (3, 3) mm = (30, 30) px.
struct Quadrants {
    int leftAbove, rightAbove, leftBelow, rightBelow;
};

Quadrants textInk(const std::string& s, double angle, int hAlign, int vAlign) {
    OffscreenCanvas canvas(60, 60, kScale);
    GdiPlusPainter p(canvas.graphics());
    p.text(s, {3, 3}, 1.0, angle, hAlign, vAlign, false, kBlue);
    // One pixel of slack around the anchor for antialiasing and font bearings.
    return {canvas.countInk(0, 0, 29, 29), canvas.countInk(31, 0, 60, 29), canvas.countInk(0, 31, 29, 60),
            canvas.countInk(31, 31, 60, 60)};
}

TEST(GdiPlusPainter, TextIsDrawnWhereItsAlignmentPutsIt) {
    const Quadrants endBelow = textInk("HHH", 0, 1, 1);
    EXPECT_GT(endBelow.leftBelow, 10) << "hAlign 1, vAlign 1: ends at the anchor and hangs below";
    EXPECT_EQ(endBelow.rightBelow + endBelow.rightAbove + endBelow.leftAbove, 0);

    const Quadrants startAbove = textInk("HHH", 0, -1, -1);
    EXPECT_GT(startAbove.rightAbove, 10) << "hAlign -1, vAlign -1: starts at the anchor, stands on it";
    EXPECT_EQ(startAbove.leftAbove + startAbove.leftBelow + startAbove.rightBelow, 0);

    // Turned 90 degrees counter-clockwise, a text starting at the anchor runs up from it (bottom
    // to top), its glyphs standing to the left of the baseline.
    const Quadrants rotated = textInk("HHH", 90, -1, -1);
    EXPECT_GT(rotated.leftAbove, 10) << "rotated 90 degrees: reads bottom to top";
    EXPECT_EQ(rotated.leftBelow + rotated.rightBelow, 0);

    const Quadrants empty = textInk("", 0, 0, 0);
    EXPECT_EQ(empty.leftAbove + empty.rightAbove + empty.leftBelow + empty.rightBelow, 0) << "empty text";

    const Quadrants utf8 = textInk("\xce\xa9\xc2\xb5", 0, -1, 1);  // "Ωµ"
    EXPECT_GT(utf8.rightBelow, 5) << "UTF-8 text is converted, not dropped";
}

TEST(GdiPlusPainter, TinyTextIsLeftOutAndFarItemsAreSkipped) {
    // At 10 px/mm an em of 0.24 mm is 2.4 px, below kMinTextPixels; 0.3 mm is 3 px and drawn.
    struct Row {
        double size;
        Point at;
        bool inked;
        const char* why;
    };
    const Row rows[] = {
        {0.24, {1, 3}, false, "an em of 2.4 px is left out"},
        {0.3, {1, 3}, true, "an em of 3 px is drawn"},
        {2, {-5, 3}, true, "starting off the left edge, the text reaches into view"},
        {1, {3, 8}, true, "hanging from below the bitmap's bottom edge, angle 90 brings it up"},
    };
    for (const Row& r : rows) {
        OffscreenCanvas canvas(60, 60, kScale);
        ASSERT_TRUE(canvas.ok());
        GdiPlusPainter p(canvas.graphics());
        p.text("HHHHHHHH", r.at, r.size, r.at.y > 6 ? 90 : 0, -1, 0, false, kBlue);
        EXPECT_EQ(canvas.countInk(0, 0, 60, 60) > 0, r.inked) << r.why;
    }

    // Shapes that end just inside the edge are drawn, with their stroke and antialiasing.
    OffscreenCanvas canvas(60, 60, kScale);
    GdiPlusPainter p(canvas.graphics());
    p.setStroke(kRed, 0.3);
    p.line({-3, -1}, {-0.05, -0.05});  // its round end reaches (0.1, 0.1) mm = 1 px
    p.circle({-2, 3}, 1.95);
    EXPECT_GT(canvas.countInk(0, 0, 3, 3), 0) << "the line's end";
    EXPECT_GT(canvas.countInk(0, 25, 3, 35), 0) << "the circle's right edge";
}

TEST(GdiPlusPainter, RectangleOutlineHasEvenCorners) {
    // The outline is drawn side by side: a translucent corner is as dark as the middle of a side,
    // and the corner is closed (square, as a mitred outline).
    OffscreenCanvas canvas(60, 60, kScale);
    ASSERT_TRUE(canvas.ok());
    GdiPlusPainter p(canvas.graphics());
    p.noFill();
    p.setStroke(Color{0, 0, 1, 0.5}, 0.6);
    p.rect({1, 1}, {5, 5});  // the stroke covers 0.7..1.3 mm around each side
    const std::uint32_t side = canvas.pixel(30, 10), corner = canvas.pixel(8, 8), centre = canvas.pixel(30, 30);
    EXPECT_LT(vqtest::redOf(side), 200) << std::hex << side;
    EXPECT_TRUE(within(vqtest::redOf(corner), vqtest::redOf(side), 3)) << std::hex << corner << " vs " << side;
    EXPECT_EQ(centre, kWhite);
}

TEST(GdiPlusPainter, OpaqueFillOverTheWholeSurfaceIsWrittenDirectly) {
    // A bitmap over our own pixels, painted in the strip x 10..30 only (clipped, as the canvas
    // does): an opaque fill covering the strip sets exactly the strip's pixels.
    const int w = 40, h = 20;
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h, 0xffffffffu);
    vqtest::ensureGdiPlus();
    Gdiplus::GpBitmap* bmp = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB,
                                                             reinterpret_cast<BYTE*>(px.data()), &bmp),
              Gdiplus::Ok);
    Gdiplus::GpGraphics* g = nullptr;
    Gdiplus::DllExports::GdipGetImageGraphicsContext(bmp, &g);
    ASSERT_TRUE(g);
    Gdiplus::DllExports::GdipSetClipRectI(g, 10, 0, 20, h, Gdiplus::CombineModeReplace);
    Gdiplus::DllExports::GdipScaleWorldTransform(g, 10, 10, Gdiplus::MatrixOrderAppend);
    PixelSurface surface;
    surface.pixels = px.data(), surface.width = w, surface.height = h;
    surface.left = 10, surface.top = 0, surface.right = 30, surface.bottom = h;
    {
        GdiPlusPainter p(g, &surface);
        p.noStroke();
        p.setFill(kRed);
        p.rect({-1, -1}, {9, 9});  // covers the whole bitmap, so the whole strip
        p.setFill(Color{0, 0, 1, 0.5});
        p.rect({0, 0}, {4, 0.5});  // translucent: drawn by GDI+, over the red, within the clip
    }
    Gdiplus::DllExports::GdipDeleteGraphics(g);
    Gdiplus::DllExports::GdipDisposeImage(bmp);
    EXPECT_EQ(px[5 * w + 9], 0xffffffffu) << "left of the strip";
    EXPECT_EQ(px[15 * w + 10], 0xffff0000u) << "the strip's first column";
    EXPECT_EQ(px[15 * w + 29], 0xffff0000u) << "its last";
    EXPECT_EQ(px[15 * w + 30], 0xffffffffu) << "right of the strip";
    EXPECT_GT(vqtest::blueOf(px[2 * w + 20]), 100) << "the translucent fill lands on the red";
    EXPECT_GT(vqtest::redOf(px[2 * w + 20]), 100);
    EXPECT_EQ(px[2 * w + 35], 0xffffffffu) << "and stays within the clip";
}

}  // namespace
}  // namespace vq
