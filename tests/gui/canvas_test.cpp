// The canvas without a window: fitting and wheel-zoom arithmetic, what a click
// highlights, hover changes, and whole paints into an off-screen bitmap (the
// built-in sample, and the first sheet of every corpus design for speed).
#include "gui/canvas.h"

#include "../corpus_designs.h"
#include "gdiplus_env.h"
#include "loader.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vq {
namespace {

using namespace Gdiplus::DllExports;

// Each row is a sheet box, a canvas size in pixels and the view fitView must give. Scale is pixels
// per sheet unit, and the origin is the sheet point at the top-left corner of the canvas.
TEST(Canvas, FitCentresTheSheetWithinTheScaleLimits) {
    struct Row {
        BBox b;
        int w, h;
        double scale, originX, originY;
        const char* why;
    };
    // Worked first row: 400/100 = 4 beats 400/50 = 8, so the width decides. The canvas then shows
    // 100 units of height, so the 50-high box centred at 25 puts the origin at 25 - 50 = -25. The
    // fourth row fits 0.5 x 0.2 as 1 mm on a 100 px canvas, which gives 100, and that is capped to
    // 60. It is still centred over 100 px: 5.25 - (100/60)/2. The last row gives 400/100000 =
    // 0.004, raised to 0.2, so 2000 units are shown around 50000 and the origin is 49000.
    const Row rows[] = {
        {{0, 0, 100, 50}, 400, 400, 4, 0, -25, "width decides; centred vertically"},
        {{10, 20, 30, 60}, 400, 400, 10, 0, 20, "height decides; centred horizontally"},
        {{0, 0, 100, 100}, 50, 20, 1, 0, 0, "a canvas under 100 x 100 px counts as 100 x 100"},
        {{5, 5, 5.5, 5.2}, 30, 30, 60, 5.25 - 100.0 / 120, 5.1 - 100.0 / 120,
         "under 1 mm: scaled as if 1 mm (100), capped at 60, still centred"},
        {{0, 0, 100000, 100000}, 400, 400, 0.2, 49000, 49000, "a huge sheet stops at 0.2"},
    };
    // A fresh View per row, so no scale or origin is carried over from the row before.
    for (const Row& r : rows) {
        View v;
        fitView(v, r.b, r.w, r.h);
        EXPECT_DOUBLE_EQ(v.scale, r.scale) << r.why;
        EXPECT_NEAR(v.originX, r.originX, 1e-9) << r.why;
        EXPECT_NEAR(v.originY, r.originY, 1e-9) << r.why;
    }
}

// One wheel notch multiplies or divides the scale by 1.15 and clamps it to 0.15..80. Worked row:
// 75 x 1.15 = 86.25 stops at 80. Whatever the scale, the sheet point under the cursor must not
// move.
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
        // A non-zero origin and cursor, so keeping the point under the cursor really requires
        // zoomAt to shift the origin.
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
    // The tests below rely on the built-in sample having a part R1 whose first pin is on a net.
    const int r1 = s->componentIndex("R1");
    ASSERT_GE(r1, 0);
    const int net = s->components[static_cast<size_t>(r1)].pins.at(0).net;
    ASSERT_GE(net, 0);
    const Net& n = s->nets[static_cast<size_t>(net)];

    HitResult pin;
    // Comma operators: four assignments in one statement.
    pin.kind = "pin", pin.index = r1, pin.sub = 0, pin.net = net;
    // The third argument is the dim flag, which clickHighlight copies into the state rather than
    // deciding it.
    HighlightState h = clickHighlight(*s, pin, true);
    EXPECT_EQ(h.nets, std::set<int>{net});
    EXPECT_TRUE(h.components.empty());
    EXPECT_TRUE(h.dim) << "dim comes from the caller (the settings' dim_others)";
    // The status text for a net: its name and its pin count, with two spaces before the
    // parenthesis.
    EXPECT_EQ(h.label, "Net: " + n.name + "  (" + std::to_string(n.pins.size()) + " pins)");

    struct Row {
        std::string kind;
        int index, net;
        std::string label;
        bool selects;
        const char* why;
    };
    // A pin, wire or junction whose net is -1 or past the end of s->nets selects nothing and says
    // "Unconnected pin". A component selects exactly its index, labels clear the status, and
    // "none" clears everything.
    const Row rows[] = {
        {"pin", r1, -1, "Unconnected pin", false, "a pin without a net highlights nothing"},
        {"wire", 0, -1, "Unconnected pin", false, "the same text for a wire without a net"},
        {"junction", 0, 99999, "Unconnected pin", false, "a net index the design lacks is not used"},
        {"component", r1, -1, "Component: R1", true, "a part is selected by its index"},
        {"label", 0, net, "", false, "labels select nothing"},
        {"none", -1, -1, "", false, "empty canvas clears the highlight and the status"},
    };
    // Each row is called with dim false, so got.dim must stay false whatever the kind.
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

// Hover identity goes by kind, index and sub: moving within the same pin (pos only) is no change,
// while another pin of the part or another kind is one.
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
    // App::noHover() and a default HitResult differ in kind, so the first hit test always counts
    // as a change.
    EXPECT_TRUE(hoverChanged(App::noHover(), HitResult())) << "first hit test: \"\" became \"none\"";
}

// An App as the canvas sees it, without windows.
void prepare(App& app, std::shared_ptr<Schematic> s, int w, int h) {
    app.render = std::make_unique<RenderContext>();
    app.render->settings = &app.settings;
    app.schematic = std::move(s);
    // A null schematic leaves the view as it was, which is the empty-canvas case.
    if (app.schematic) fitView(app.view, sheetViewBounds(*app.schematic, 0), w, h);
}

/// Pixels of the bitmap within `tolerance` per channel of the opaque colour `c`.
int countColour(Gdiplus::GpBitmap* bmp, int w, int h, const Color& c, int tolerance) {
    // Color channels are fractions in 0..1. The truncation to 0..255 can be one below the painted
    // byte, which is one reason callers pass a tolerance of at least 1.
    const int r = static_cast<int>(c.r * 255), g = static_cast<int>(c.g * 255), b = static_cast<int>(c.b * 255);
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Gdiplus::ARGB px = 0;
            GdipBitmapGetPixel(bmp, x, y, &px);
            // The bool adds 1 only when red, green and blue are all within tolerance; alpha is not
            // compared.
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
    // The top byte of an ARGB value is alpha.
    EXPECT_EQ(corner >> 24, 0xffu) << "the back buffer is opaque";
    // Tolerance 1 counts only exact background pixels; more than half the 300 x 200 canvas must be
    // background.
    EXPECT_EQ(countColour(plain, w, h, dark.background, 1) > w * h / 2, true) << "mostly background";
    const int wirePixels = countColour(plain, w, h, dark.wire, 40);
    EXPECT_GT(wirePixels, 50) << "the wires are drawn";
    // Pixels already near the highlight colour without any highlight, so the check below counts
    // only what the highlight adds.
    const int litBefore = countColour(plain, w, h, dark.highlight, 30);

    // Highlight the net of R1's first pin: the highlight colour appears.
    const int r1 = app.schematic->componentIndex("R1");
    // highlight.nets is a set of net indices; renderCanvasBitmap reads it on each paint.
    app.highlight.nets = {app.schematic->components[static_cast<size_t>(r1)].pins.at(0).net};
    const std::unique_ptr<CanvasBitmap> lit = renderCanvasBitmap(app, w, h);
    ASSERT_TRUE(lit);
    // At least 50 more highlight-coloured pixels than the plain paint had.
    EXPECT_GT(countColour(lit->get(), w, h, dark.highlight, 30), litBefore + 50);
}

TEST(Canvas, WithoutASchematicInvitesToOpenOne) {
    vqtest::ensureGdiPlus();
    App app;
    const std::unique_ptr<CanvasBitmap> bmp = renderCanvasBitmap(app, 400, 120);
    ASSERT_TRUE(bmp);
    const Theme& dark = themeByName("dark");
    const int background = countColour(bmp->get(), 400, 120, dark.background, 1);
    // At least 100 pixels differ from the background, which is the drawn text; at least half stay
    // background.
    EXPECT_LT(background, 400 * 120 - 100) << "the invitation text is drawn";
    EXPECT_GT(background, 400 * 120 / 2);
    // Zero width gives a null buffer rather than an empty bitmap.
    EXPECT_EQ(renderCanvasBitmap(app, 0, 10), nullptr) << "an empty client area gives no buffer";
}

TEST(Canvas, DraggedFrameMatchesAWholePaint) {
    // A drag moves the kept picture by whole pixels and draws only the uncovered strips; the
    // result must be the picture a whole paint at the new origin gives.
    vqtest::ensureGdiPlus();
    const int w = 300, h = 200;
    App app;
    prepare(app, loadBuiltInSample(), w, h);
    // Doubling the fit scale makes every uncovered strip contain drawing, so a strip drawn wrongly
    // would show.
    app.view.scale *= 2;  // zoomed in: the sheet runs past every edge
    app.highlight.nets = {app.schematic->components.at(0).pins.at(0).net};
    CanvasFrame frame;
    // The first update has nothing to scroll from, so it is always a whole paint.
    ASSERT_TRUE(frame.update(app, w, h));
    EXPECT_FALSE(frame.lastScrolled());

    struct Row {
        int dx, dy;
        bool dragging;
        bool scrolls;
        const char* why;
    };
    // Rows run in sequence against the same frame, each one starting from the view the row before
    // left.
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
        // Shifting the origin by dx / scale sheet units moves the picture by exactly dx whole
        // pixels; with dx = 17 the picture moves right.
        app.view.originX -= r.dx / app.view.scale;
        app.view.originY -= r.dy / app.view.scale;
        // Marks the next update as one that may reuse the kept picture. According to the rows, it
        // scrolls only while dragging, with a non-zero move smaller than the canvas: 400 px
        // exceeds w = 300.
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
                // A pixel counts as different only above 8 in some channel, and at most 20 of the
                // 60000 may differ.
                differing += d > 8;
                worst = std::max(worst, d);
            }
        }
        // Single-precision transforms may round an antialiased edge a shade differently.
        EXPECT_LE(differing, 20) << r.why << " (largest difference " << worst << ")";
    }

    // Anything but the origin changed since the last paint: drawn whole although dragging.
    app.dragging = true;
    // A 10 px move that would scroll by itself, paired with a highlight change.
    app.view.originX -= 10 / app.view.scale;
    app.highlight.nets.clear();
    frame.scrollNext();
    ASSERT_TRUE(frame.update(app, w, h));
    EXPECT_FALSE(frame.lastScrolled()) << "the highlight changed";
}

// The pixels of a canvas buffer as a PAM file (RGB_ALPHA, 8 bits a channel): `dir`/`name`.pam.
bool writePicture(const std::string& dir, const std::string& name, CanvasBitmap& bmp) {
    // The surface gives the pixels row by row as 0xAARRGGBB values.
    const PixelSurface px = bmp.surface(0, 0, bmp.width(), bmp.height());
    std::FILE* f = std::fopen((dir + "/" + name + ".pam").c_str(), "wb");
    // An unopenable path reports false before anything is written.
    if (!f) return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", px.width,
                 px.height);
    std::vector<unsigned char> row(static_cast<size_t>(px.width) * 4);
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const std::uint32_t c = px.pixels[static_cast<size_t>(y) * px.width + x];
            unsigned char* out = &row[static_cast<size_t>(x) * 4];
            // PAM RGB_ALPHA wants bytes in R, G, B, A order, so red comes from bits 16..23 and
            // alpha from the top byte.
            out[0] = static_cast<unsigned char>(c >> 16), out[1] = static_cast<unsigned char>(c >> 8);
            out[2] = static_cast<unsigned char>(c), out[3] = static_cast<unsigned char>(c >> 24);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // Buffered bytes reach the file only at fclose, so its result decides success.
    return std::fclose(f) == 0;
}

/// A picture written by writePicture, as 0xAARRGGBB values; empty when it cannot be read or its
/// size is not w x h.
std::vector<std::uint32_t> readPicture(const std::string& dir, const std::string& name, int w, int h) {
    std::FILE* f = std::fopen((dir + "/" + name + ".pam").c_str(), "rb");
    if (!f) return {};
    int fw = 0, fh = 0;
    std::vector<std::uint32_t> out;
    // Spaces in the format match the header's newlines. The single '\n' after ENDHDR is then read
    // with fgetc, because a whitespace directive would also skip pixel bytes that happen to be
    // whitespace values. Any other width or height leaves out empty.
    if (std::fscanf(f, "P7 WIDTH %d HEIGHT %d DEPTH 4 MAXVAL 255 TUPLTYPE RGB_ALPHA ENDHDR", &fw, &fh) == 2 &&
        std::fgetc(f) == '\n' && fw == w && fh == h) {
        std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * 4);
        // A short file leaves out empty, so a truncated picture reads as missing.
        if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
            out.resize(static_cast<size_t>(w) * h);
            for (size_t i = 0; i < out.size(); ++i) {
                const unsigned char* c = &bytes[i * 4];
                // The inverse of writePicture: bytes R, G, B, A are packed back into 0xAARRGGBB.
                out[i] = static_cast<std::uint32_t>(c[3]) << 24 | static_cast<std::uint32_t>(c[0]) << 16 |
                         static_cast<std::uint32_t>(c[1]) << 8 | c[2];
            }
        }
    }
    std::fclose(f);
    return out;
}

// A full repaint of the first sheet of every corpus design at fit zoom, as the canvas does it on
// every paint (into its kept back buffer), and once more into a new buffer each time. The figures
// are printed, not asserted (speeds are measured, never asserted in tests).
//
// VQ_REPAINT_DUMP=folder writes each design's picture there (design name + ".pam");
// VQ_REPAINT_COMPARE=folder compares each picture with the one of the same name there, prints how
// many pixels differ and by how much, and fails on any difference.
TEST(Canvas, FullRepaintOfEveryCorpusDesign) {
    const std::vector<vqtest::CorpusDesign> designs = vqtest::corpusDesigns();
    // Without corpus designs the test is skipped, not failed.
    if (designs.empty()) GTEST_SKIP() << "corpus not present";
    vqtest::ensureGdiPlus();
    const char* dump = std::getenv("VQ_REPAINT_DUMP");
    const char* reference = std::getenv("VQ_REPAINT_COMPARE");
    const int w = 1020, h = 876;  // the canvas of the 1400 x 900 main window
    // Runs paint five times and returns the fastest run in milliseconds, so one slow run due to
    // outside load does not count.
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
    std::printf("full repaint of the first sheet at fit (%d x %d px), best of 5:\n", w, h);
    std::printf("%-40s %10s %10s\n", "design", "kept ms", "new ms");
    for (const vqtest::CorpusDesign& d : designs) {
        std::string err;
        std::shared_ptr<Schematic> s = loadSchematicFile(d.path, &err);
        ASSERT_TRUE(s) << d.name << ": " << err;
        App app;
        prepare(app, s, w, h);
        CanvasFrame frame;
        // An ASSERT inside the lambda returns only from the lambda: the failure is recorded and
        // timing goes on.
        const double kept = bestOf5([&] { ASSERT_TRUE(frame.update(app, w, h)); });
        // With nothing moved between the five updates, each one was a whole paint.
        EXPECT_FALSE(frame.lastScrolled());
        const double fresh = bestOf5([&] { ASSERT_TRUE(renderCanvasBitmap(app, w, h)); });
        std::printf("%-40s %10.1f %10.1f\n", d.name.c_str(), kept, fresh);
        // Stores the kept-buffer time in Google Test's XML report under the design's name.
        RecordProperty(d.name + "_repaint_ms", std::to_string(kept));
        // With neither variable set, each design is only timed.
        if (!dump && !reference) continue;
        const std::unique_ptr<CanvasBitmap> picture = renderCanvasBitmap(app, w, h);
        ASSERT_TRUE(picture);
        if (dump) {
            EXPECT_TRUE(writePicture(dump, d.name, *picture)) << dump << "/" << d.name;
        }
        if (!reference) continue;
        const std::vector<std::uint32_t> before = readPicture(reference, d.name, w, h);
        ASSERT_FALSE(before.empty()) << "no picture " << reference << "/" << d.name << ".pam";
        const PixelSurface now = picture->surface(0, 0, w, h);
        int differing = 0, worst = 0;
        // before has exactly w x h entries here, the same count as now.pixels.
        for (size_t i = 0; i < before.size(); ++i) {
            const std::uint32_t a = before[i], b = now.pixels[i];
            if (a == b) continue;
            ++differing;
            // All four bytes, alpha included, go into the largest difference.
            for (int shift = 0; shift < 32; shift += 8) {
                const int delta = std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff));
                worst = std::max(worst, delta);
            }
        }
        std::printf("%-40s differing pixels %d, largest channel difference %d\n", d.name.c_str(), differing, worst);
        // Any differing pixel fails, whatever its size; the printed figures help judge it.
        EXPECT_EQ(differing, 0) << d.name << " (largest channel difference " << worst << ")";
    }
}

}  // namespace
}  // namespace vq
