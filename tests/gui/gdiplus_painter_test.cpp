// The GDI+ painter drawing into an off-screen bitmap; pixels are read back.
// Coordinates are millimetres under a world transform of `kScale` px/mm, as
// the canvas sets it, so 1 mm is kScale pixels.
#include "gui/gdiplus_painter.h"

#include "gdiplus_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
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
    p.flush();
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
    p.flush();
    EXPECT_NE(canvas.pixel(20, 20), kWhite) << "inside the clip";
    EXPECT_EQ(canvas.pixel(40, 40), kWhite) << "outside the clip";
    p.popClip();
    p.setFill(kBlue);
    p.rect({3.5, 3.5}, {6, 6});
    p.flush();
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
    after.flush();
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


/// Pixels of two canvases of the same size that differ, and the largest channel difference.
std::pair<int, int> compareCanvases(const OffscreenCanvas& a, const OffscreenCanvas& b, int w, int h) {
    int differing = 0, worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q) continue;
            ++differing;
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(static_cast<int>(p >> shift & 0xff) - static_cast<int>(q >> shift & 0xff));
                worst = std::max(worst, d);
            }
        }
    }
    return {differing, worst};
}

// One scene two ways: through the painter, which holds back opaque fills and thin strokes of one
// colour to draw them together, and as the plain GDI+ calls each operation stands for, one by
// one. Same-coloured shapes overlap and touch, are turned either way round, and other colours
// (opaque, translucent, text) come between them, under and over: the pixels must be the same.
TEST(GdiPlusPainter, HeldShapesDrawAsTheirOwnCallsWould) {
    using namespace Gdiplus;
    using namespace Gdiplus::DllExports;
    const int w = 120, h = 90;
    const Color red{0.9, 0.1, 0.1, 1}, green{0.1, 0.8, 0.2, 1}, veil{0, 0, 1, 0.5};
    const double thin = 0.05;  // mm: half a pixel, drawn by GDI+ as a hairline
    const double wide = 0.25;  // mm: two and a half pixels, drawn as the fill of its outline, at once
    struct Op {
        enum Kind { Fill, Outline, Lines, Line, Dot, Ring, Box, Words, Wide, WideLines } kind;
        Color colour;
        std::vector<Point> pts;  // vertices; a line's two ends; a dot's or ring's centre; a box's corners
        double radius = 0;
    };
    const std::vector<Op> ops = {
        {Op::Fill, red, {{1, 1}, {4, 1}, {4, 3}, {1, 3}}},           // clockwise on screen
        {Op::Fill, red, {{3, 2}, {3, 5}, {6, 5}, {6, 2}}},           // the other way round, overlapping
        {Op::Fill, red, {{6, 2}, {8, 2}, {8, 4}}},                   // touching the last
        {Op::Outline, red, {{1, 1}, {8, 1}, {8, 5}, {1, 5}}},
        {Op::Dot, red, {{2, 7}}, 0.8},
        {Op::Dot, red, {{3, 7.5}}, 0.8},                              // overlapping the last dot
        {Op::Lines, red, {{0.5, 8.5}, {5, 6}, {9, 8.5}, {11, 6}}},
        {Op::Line, red, {{0.5, 6}, {11, 8.8}}},                       // crossing the polyline
        {Op::Ring, red, {{9, 3}}, 1.5},
        {Op::Box, red, {{9.5, 0.5}, {11.5, 5.5}}},
        {Op::Fill, veil, {{2, 0.5}, {7, 0.5}, {7, 8}, {2, 8}}},      // translucent, over the red
        {Op::Fill, red, {{5, 3}, {7, 3}, {7, 7}, {5, 7}}},           // red again, over the veil
        {Op::Words, green, {{1, 4}}},                                // text over the red...
        {Op::Line, red, {{1, 4.5}, {6, 3.5}}},                        // ...and red over the text
        {Op::Fill, green, {{8, 6}, {10, 6}, {10, 8}, {8, 8}}},
        {Op::Line, red, {{7.5, 7}, {10.5, 7}}},                       // red over the green
        {Op::Dot, red, {{9, 7}}, 0.4},
        {Op::Fill, red, {{0.2, 0.2}, {1.2, 2}, {0.2, 3}, {0.8, 1.5}}}, // not convex: drawn at once
        {Op::Wide, red, {{1, 2}, {11, 8}}},                           // wide red among the held red
        {Op::Wide, red, {{11, 2}, {1, 8}}},                           // and the thin red
        {Op::Wide, red, {{6, 0.5}, {6, 8.5}}},
        {Op::WideLines, red, {{2, 8.5}, {9, 8.5}}},
        {Op::WideLines, red, {{1, 0.5}, {4, 2}, {8, 0.5}}},
    };

    OffscreenCanvas held(w, h, kScale);
    ASSERT_TRUE(held.ok());
    {
        GdiPlusPainter p(held.graphics());
        for (const Op& op : ops) {
            p.noFill();
            p.noStroke();
            switch (op.kind) {
            case Op::Fill: p.setFill(op.colour); p.polyline(op.pts, true); break;
            case Op::Outline: p.setStroke(op.colour, thin); p.polyline(op.pts, true); break;
            case Op::Lines: p.setStroke(op.colour, thin); p.polyline(op.pts, false); break;
            case Op::Line: p.setStroke(op.colour, thin); p.line(op.pts[0], op.pts[1]); break;
            case Op::Dot: p.setFill(op.colour); p.circle(op.pts[0], op.radius); break;
            case Op::Ring: p.setStroke(op.colour, thin); p.circle(op.pts[0], op.radius); break;
            case Op::Box: p.setStroke(op.colour, thin); p.rect(op.pts[0], op.pts[1]); break;
            case Op::Words: p.text("HXH", op.pts[0], 2, 0, -1, 0, false, op.colour); break;
            case Op::Wide: p.setStroke(op.colour, wide); p.line(op.pts[0], op.pts[1]); break;
            case Op::WideLines: p.setStroke(op.colour, wide); p.polyline(op.pts, false); break;
            }
        }
    }

    // The plain calls, under the painter's own scale of world units to hundredths of a millimetre.
    OffscreenCanvas plain(w, h, kScale);
    ASSERT_TRUE(plain.ok());
    GpGraphics* g = plain.graphics();
    auto pt = [](const Point& q) { return PointF(static_cast<REAL>(q.x * 100), static_cast<REAL>(q.y * 100)); };
    for (const Op& op : ops) {
        if (op.kind == Op::Words) {
            GdiPlusPainter p(g);
            p.text("HXH", op.pts[0], 2, 0, -1, 0, false, op.colour);
            continue;
        }
        GraphicsState state = 0;
        GdipSaveGraphics(g, &state);
        GdipScaleWorldTransform(g, 0.01f, 0.01f, MatrixOrderPrepend);
        std::vector<PointF> pts;
        for (const Point& q : op.pts) pts.push_back(pt(q));
        const INT n = static_cast<INT>(pts.size());
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(argbFromColor(op.colour), &brush);
        GpPen* pen = nullptr;
        const bool isWide = op.kind == Op::Wide || op.kind == Op::WideLines;
        GdipCreatePen1(argbFromColor(op.colour), static_cast<REAL>((isWide ? wide : thin) * 100), UnitWorld, &pen);
        if (op.kind != Op::Ring && op.kind != Op::Box) {
            GdipSetPenStartCap(pen, LineCapRound);
            GdipSetPenEndCap(pen, LineCapRound);
        }
        if (op.kind == Op::Lines || op.kind == Op::Outline || op.kind == Op::WideLines) {
            GdipSetPenLineJoin(pen, LineJoinRound);
        }
        const REAL r = static_cast<REAL>(op.radius * 100);
        switch (op.kind) {
        case Op::Fill: GdipFillPolygon(g, brush, pts.data(), n, FillModeAlternate); break;
        case Op::Outline: GdipDrawPolygon(g, pen, pts.data(), n); break;
        case Op::Lines:
        case Op::WideLines: GdipDrawLines(g, pen, pts.data(), n); break;
        case Op::Line:
        case Op::Wide: GdipDrawLine(g, pen, pts[0].X, pts[0].Y, pts[1].X, pts[1].Y); break;
        case Op::Dot: GdipFillEllipse(g, brush, pts[0].X - r, pts[0].Y - r, 2 * r, 2 * r); break;
        case Op::Ring: GdipDrawEllipse(g, pen, pts[0].X - r, pts[0].Y - r, 2 * r, 2 * r); break;
        case Op::Box: {
            // As the painter outlines a rectangle: four sides that meet without overlapping.
            const REAL x0 = pts[0].X, y0 = pts[0].Y, x1 = pts[1].X, y1 = pts[1].Y, half = static_cast<REAL>(thin * 50);
            GdipDrawLine(g, pen, x0 - half, y0, x1 + half, y0);
            GdipDrawLine(g, pen, x0 - half, y1, x1 + half, y1);
            GdipDrawLine(g, pen, x0, y0 + half, x0, y1 - half);
            GdipDrawLine(g, pen, x1, y0 + half, x1, y1 - half);
            break;
        }
        case Op::Words: break;
        }
        GdipDeletePen(pen);
        GdipDeleteBrush(brush);
        GdipRestoreGraphics(g, state);
    }

    EXPECT_GT(held.countInk(0, 0, w, h), 2000) << "the scene is drawn";
    const std::pair<int, int> diff = compareCanvases(held, plain, w, h);
    EXPECT_EQ(diff.first, 0) << "differing pixels; largest channel difference " << diff.second;
}

// The painter measures a text only as far as its alignment needs, once per paint, and takes the
// height of one plain line from the first such line measured in its font. A text drawn after
// others must land where it lands drawn first in a painter of its own.
TEST(GdiPlusPainter, TextPlacedAsIfMeasuredAlone) {
    struct Row {
        std::string s;
        int hAlign, vAlign;
        const char* why;
    };
    const Row rows[] = {
        {"\xce\xa9\xc2\xb5g", -1, 0, "another line of the font: the height measured before"},
        {"\xe6\xbc\xa2W", -1, -1, "a glyph from another font still gives the font's line height"},
        {"A\nB", -1, 0, "two lines: measured for itself"},
        {"A\tB", 1, 0, "a tab: measured for itself"},
        {"HXH", 0, 0, "the same text again: its measure kept"},
        {"HHHH", 1, 1, "width and no height"},
    };
    const std::vector<std::string> before = {"HXH", "gjq", "A\nB\nC"};
    for (const Row& r : rows) {
        OffscreenCanvas alone(80, 60, kScale);
        OffscreenCanvas after(80, 60, kScale);
        ASSERT_TRUE(alone.ok() && after.ok());
        {
            GdiPlusPainter p(alone.graphics());
            p.text(r.s, {4, 3}, 1.5, 0, r.hAlign, r.vAlign, false, kBlue);
        }
        {
            GdiPlusPainter p(after.graphics());
            for (double size : {2.5, 1.5}) {  // another font first
                for (const std::string& b : before) {
                    // In a colour of alpha 0: measured, and nothing drawn.
                    for (int v = -1; v <= 1; ++v) p.text(b, {4, 3}, size, 0, 0, v, false, Color{1, 0, 0, 0});
                }
            }
            p.text(r.s, {4, 3}, 1.5, 0, r.hAlign, r.vAlign, false, kBlue);
        }
        EXPECT_GT(alone.countInk(0, 0, 80, 60), 10) << r.why;
        const std::pair<int, int> diff = compareCanvases(alone, after, 80, 60);
        EXPECT_EQ(diff.first, 0) << r.why << " (largest channel difference " << diff.second << ")";
    }
}

}  // namespace
}  // namespace vq
