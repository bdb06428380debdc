// The canvas without a window: fitting and wheel-zoom arithmetic, what a click
// highlights, hover changes, and whole paints into an off-screen bitmap (the
// built-in sample, and the root sheet of a large corpus design for speed).
#include "gui/canvas.h"

#include "../corpus_designs.h"
#include "gdiplus_env.h"
#include "loader.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vq {
namespace {

using namespace Gdiplus::DllExports;

TEST(Canvas, FitCentresTheSheetWithinTheScaleLimits) {
    struct Row {
        BBox b;
        int w, h;
        double scale, originX, originY;
        const char* why;
    };
    const Row rows[] = {
        {{0, 0, 100, 50}, 400, 400, 4, 0, -25, "width decides; centred vertically"},
        {{10, 20, 30, 60}, 400, 400, 10, 0, 20, "height decides; centred horizontally"},
        {{0, 0, 100, 100}, 50, 20, 1, 0, 0, "a canvas under 100 x 100 px counts as 100 x 100"},
        {{5, 5, 5.5, 5.2}, 30, 30, 60, 5.25 - 100.0 / 120, 5.1 - 100.0 / 120,
         "under 1 mm: scaled as if 1 mm (100), capped at 60, still centred"},
        {{0, 0, 100000, 100000}, 400, 400, 0.2, 49000, 49000, "a huge sheet stops at 0.2"},
    };
    for (const Row& r : rows) {
        View v;
        fitView(v, r.b, r.w, r.h);
        EXPECT_DOUBLE_EQ(v.scale, r.scale) << r.why;
        EXPECT_NEAR(v.originX, r.originX, 1e-9) << r.why;
        EXPECT_NEAR(v.originY, r.originY, 1e-9) << r.why;
    }
}

TEST(Canvas, WheelZoomsAboutTheCursorWithinItsLimits) {
    struct Row {
        double scale;
        bool up;
        double expected;
        const char* why;
    };
    const Row rows[] = {
        {4, true, 4.6, "one notch up: x 1.15"},
        {4, false, 3.4782608695652177, "one notch down: / 1.15"},
        {80, true, 80, "the upper limit holds"},
        {75, true, 80, "a step past the limit stops at it"},
        {0.15, false, 0.15, "the lower limit holds"},
    };
    for (const Row& r : rows) {
        View v;
        v.originX = 12.5, v.originY = -7, v.scale = r.scale;
        const Point before = screenToWorld(v, 123, 45);
        zoomAt(v, 123, 45, r.up);
        EXPECT_DOUBLE_EQ(v.scale, r.expected) << r.why;
        const Point after = screenToWorld(v, 123, 45);
        EXPECT_NEAR(after.x, before.x, 1e-9) << r.why << ": the point under the cursor stays";
        EXPECT_NEAR(after.y, before.y, 1e-9) << r.why;
    }
}

TEST(Canvas, ClickHighlightsANetOrAPart) {
    const std::shared_ptr<Schematic> s = loadBuiltInSample();
    ASSERT_TRUE(s);
    const int r1 = s->componentIndex("R1");
    ASSERT_GE(r1, 0);
    const int net = s->components[static_cast<size_t>(r1)].pins.at(0).net;
    ASSERT_GE(net, 0);
    const Net& n = s->nets[static_cast<size_t>(net)];

    HitResult pin;
    pin.kind = "pin", pin.index = r1, pin.sub = 0, pin.net = net;
    HighlightState h = clickHighlight(*s, pin, true);
    EXPECT_EQ(h.nets, std::set<int>{net});
    EXPECT_TRUE(h.components.empty());
    EXPECT_TRUE(h.dim) << "dim comes from the caller (the settings' dim_others)";
    EXPECT_EQ(h.label, "Net: " + n.name + "  (" + std::to_string(n.pins.size()) + " pins)");

    struct Row {
        std::string kind;
        int index, net;
        std::string label;
        bool selects;
        const char* why;
    };
    const Row rows[] = {
        {"pin", r1, -1, "Unconnected pin", false, "a pin without a net highlights nothing"},
        {"wire", 0, -1, "Unconnected pin", false, "the same text for a wire without a net"},
        {"junction", 0, 99999, "Unconnected pin", false, "a net index the design lacks is not used"},
        {"component", r1, -1, "Component: R1", true, "a part is selected by its index"},
        {"label", 0, net, "", false, "labels select nothing"},
        {"none", -1, -1, "", false, "empty canvas clears the highlight and the status"},
    };
    for (const Row& r : rows) {
        HitResult hit;
        hit.kind = r.kind, hit.index = r.index, hit.net = r.net;
        HighlightState got = clickHighlight(*s, hit, false);
        EXPECT_EQ(got.label, r.label) << r.why;
        EXPECT_TRUE(got.nets.empty()) << r.why;
        EXPECT_EQ(got.components.size(), r.selects ? 1u : 0u) << r.why;
        EXPECT_FALSE(got.dim) << r.why;
    }
}

TEST(Canvas, HoverChangesOnlyForAnotherItem) {
    HitResult a;
    a.kind = "pin", a.index = 3, a.sub = 1, a.net = 2, a.pos = {1, 1};
    HitResult samePinElsewhere = a;
    samePinElsewhere.pos = {1.1, 1};
    HitResult otherPin = a;
    otherPin.sub = 2;
    HitResult wire = a;
    wire.kind = "wire";
    EXPECT_FALSE(hoverChanged(a, samePinElsewhere));
    EXPECT_TRUE(hoverChanged(a, otherPin));
    EXPECT_TRUE(hoverChanged(a, wire));
    EXPECT_TRUE(hoverChanged(App::noHover(), HitResult())) << "first hit test: \"\" became \"none\"";
}

// An App as the canvas sees it, without windows.
void prepare(App& app, std::shared_ptr<Schematic> s, int w, int h) {
    app.render = std::make_unique<RenderContext>();
    app.render->settings = &app.settings;
    app.schematic = std::move(s);
    if (app.schematic) fitView(app.view, sheetViewBounds(*app.schematic, 0), w, h);
}

/// Pixels of the bitmap within `tolerance` per channel of the opaque colour `c`.
int countColour(Gdiplus::GpBitmap* bmp, int w, int h, const Color& c, int tolerance) {
    const int r = static_cast<int>(c.r * 255), g = static_cast<int>(c.g * 255), b = static_cast<int>(c.b * 255);
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Gdiplus::ARGB px = 0;
            GdipBitmapGetPixel(bmp, x, y, &px);
            n += std::abs(vqtest::redOf(px) - r) <= tolerance && std::abs(vqtest::greenOf(px) - g) <= tolerance &&
                 std::abs(vqtest::blueOf(px) - b) <= tolerance;
        }
    }
    return n;
}

TEST(Canvas, PaintsTheSampleAndItsHighlight) {
    vqtest::ensureGdiPlus();
    const int w = 300, h = 200;
    App app;
    prepare(app, loadBuiltInSample(), w, h);
    const Theme& dark = themeByName("dark");

    const std::unique_ptr<CanvasBitmap> plainBuffer = renderCanvasBitmap(app, w, h);
    ASSERT_TRUE(plainBuffer);
    Gdiplus::GpBitmap* plain = plainBuffer->get();
    Gdiplus::ARGB corner = 0;
    GdipBitmapGetPixel(plain, 0, 0, &corner);
    EXPECT_EQ(corner >> 24, 0xffu) << "the back buffer is opaque";
    EXPECT_EQ(countColour(plain, w, h, dark.background, 1) > w * h / 2, true) << "mostly background";
    const int wirePixels = countColour(plain, w, h, dark.wire, 40);
    EXPECT_GT(wirePixels, 50) << "the wires are drawn";
    const int litBefore = countColour(plain, w, h, dark.highlight, 30);

    // Highlight the net of R1's first pin: the highlight colour appears.
    const int r1 = app.schematic->componentIndex("R1");
    app.highlight.nets = {app.schematic->components[static_cast<size_t>(r1)].pins.at(0).net};
    const std::unique_ptr<CanvasBitmap> lit = renderCanvasBitmap(app, w, h);
    ASSERT_TRUE(lit);
    EXPECT_GT(countColour(lit->get(), w, h, dark.highlight, 30), litBefore + 50);
}

TEST(Canvas, WithoutASchematicInvitesToOpenOne) {
    vqtest::ensureGdiPlus();
    App app;
    const std::unique_ptr<CanvasBitmap> bmp = renderCanvasBitmap(app, 400, 120);
    ASSERT_TRUE(bmp);
    const Theme& dark = themeByName("dark");
    const int background = countColour(bmp->get(), 400, 120, dark.background, 1);
    EXPECT_LT(background, 400 * 120 - 100) << "the invitation text is drawn";
    EXPECT_GT(background, 400 * 120 / 2);
    EXPECT_EQ(renderCanvasBitmap(app, 0, 10), nullptr) << "an empty client area gives no buffer";
}

TEST(Canvas, DraggedFrameMatchesAWholePaint) {
    // A drag moves the kept picture by whole pixels and draws only the uncovered strips; the
    // result must be the picture a whole paint at the new origin gives.
    vqtest::ensureGdiPlus();
    const int w = 300, h = 200;
    App app;
    prepare(app, loadBuiltInSample(), w, h);
    app.view.scale *= 2;  // zoomed in: the sheet runs past every edge
    app.highlight.nets = {app.schematic->components.at(0).pins.at(0).net};
    CanvasFrame frame;
    ASSERT_TRUE(frame.update(app, w, h));
    EXPECT_FALSE(frame.lastScrolled());

    struct Row {
        int dx, dy;
        bool dragging;
        bool scrolls;
        const char* why;
    };
    const Row rows[] = {
        {17, 0, true, true, "right: a strip on the left"},
        {-23, 11, true, true, "left and down: two strips"},
        {5, -40, true, true, "up"},
        {0, 0, true, false, "no move: drawn whole"},
        {8, 8, false, false, "not dragging (a wheel step or a reload): drawn whole"},
        {400, 0, true, false, "further than the canvas: drawn whole"},
    };
    for (const Row& r : rows) {
        app.dragging = r.dragging;
        app.view.originX -= r.dx / app.view.scale;
        app.view.originY -= r.dy / app.view.scale;
        frame.scrollNext();
        CanvasBitmap* moved = frame.update(app, w, h);
        ASSERT_TRUE(moved) << r.why;
        EXPECT_EQ(frame.lastScrolled(), r.scrolls) << r.why;
        const std::unique_ptr<CanvasBitmap> whole = renderCanvasBitmap(app, w, h);
        ASSERT_TRUE(whole);
        int differing = 0, worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Gdiplus::ARGB a = 0, b = 0;
                GdipBitmapGetPixel(moved->get(), x, y, &a);
                GdipBitmapGetPixel(whole->get(), x, y, &b);
                const int d = std::max({std::abs(vqtest::redOf(a) - vqtest::redOf(b)),
                                        std::abs(vqtest::greenOf(a) - vqtest::greenOf(b)),
                                        std::abs(vqtest::blueOf(a) - vqtest::blueOf(b))});
                differing += d > 8;
                worst = std::max(worst, d);
            }
        }
        // Single-precision transforms may round an antialiased edge a shade differently.
        EXPECT_LE(differing, 20) << r.why << " (largest difference " << worst << ")";
    }

    // Anything but the origin changed since the last paint: drawn whole although dragging.
    app.dragging = true;
    app.view.originX -= 10 / app.view.scale;
    app.highlight.nets.clear();
    frame.scrollNext();
    ASSERT_TRUE(frame.update(app, w, h));
    EXPECT_FALSE(frame.lastScrolled()) << "the highlight changed";
}

// A full repaint of a large sheet at fit zoom, as the canvas does it on every paint (into its
// kept back buffer), and once more into a new buffer each time. The figures are printed, not
// asserted (speeds are measured, never asserted in tests).
TEST(Canvas, FullRepaintOfALargeSheet) {
    std::string path;
    for (const vqtest::CorpusDesign& d : vqtest::corpusDesigns()) {
        if (d.name == "thunderscope-rev5.3") path = d.path;
    }
    if (path.empty()) GTEST_SKIP() << "corpus design thunderscope-rev5.3 not present";
    std::string err;
    std::shared_ptr<Schematic> s = loadSchematicFile(path, &err);
    ASSERT_TRUE(s) << err;
    vqtest::ensureGdiPlus();
    const int w = 1020, h = 876;  // the canvas of the 1400 x 900 main window
    App app;
    prepare(app, s, w, h);
    auto bestOf5 = [](auto paint) {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            paint();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            best = ms < best ? ms : best;
        }
        return best;
    };
    CanvasFrame frame;
    const double kept = bestOf5([&] { ASSERT_TRUE(frame.update(app, w, h)); });
    EXPECT_FALSE(frame.lastScrolled());
    const double fresh = bestOf5([&] { ASSERT_TRUE(renderCanvasBitmap(app, w, h)); });
    std::printf("full repaint of %s root sheet at fit (%d x %d px): best of 5 %.1f ms (kept buffer), %.1f ms (new buffer)\n",
                path.c_str(), w, h, kept, fresh);
    RecordProperty("repaint_ms", std::to_string(kept));
}

}  // namespace
}  // namespace vq
