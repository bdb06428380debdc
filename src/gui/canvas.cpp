/*
 * Draws the schematic canvas and handles its mouse input. A paint goes through onPaint to the
 * process-wide CanvasFrame, which keeps a CanvasBitmap back buffer whose pixels are owned here.
 * update redraws that buffer whole, or, during a drag that changed only the origin by whole
 * pixels, shifts its pixels and redraws just the uncovered strips. paintPart puts a GDI+ graphics
 * on the buffer and clips it to the part, and paintCanvas applies the view transform and renders
 * the sheet, highlight and hover ring. Mouse messages change the View, highlight and hover, then
 * invalidate the window; canvasWndProc runs all of it through guardUi so out-of-memory cannot
 * escape the window procedure.
 */
#include "canvas.h"

#include "main_window.h"
#include "gdiplus_painter.h"
#include "gdiplus_session.h"
#include "render.h"
#include "sheet_view.h"
#include "win_ui.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vq {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

/// A theme colour as the canvas's own fills take it: each channel × 255 truncated, low 8 bits.
ARGB canvasArgb(const Color& c, unsigned alpha) {
    // Example: a channel of 0.5 gives 127.5, truncated to 127 (0x7f); 1.0 gives 255.
    auto ch = [](double v) { return static_cast<ARGB>(static_cast<long long>(v * 255) & 0xff); };
    return (static_cast<ARGB>(alpha) & 0xff) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// Drawn when there is no design. A family created by name is deleted here, but the kept fallback
// is not. The text is centred horizontally in a 40-pixel band around mid-height: for h = 600 the
// band runs from y = 280 to 320. It is drawn in grey 200 with alpha 160.
void drawInvitation(GpGraphics* g, int w, int h) {
    // "Segoe UI" when installed, else the platform's sans-serif family (fetched once, kept).
    GpFontFamily* const fallback = keptFontFamily(KeptFamily::GenericSansSerif);
    GpFontFamily* named = nullptr;
    if (GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &named) != Ok) named = nullptr;
    GpFont* font = nullptr;
    if (GpFontFamily* family = named ? named : fallback) {
        if (GdipCreateFont(family, 16, FontStyleRegular, UnitPixel, &font) != Ok) font = nullptr;
    }
    if (named) GdipDeleteFontFamily(named);
    // Without any usable font nothing is drawn.
    if (!font) return;
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(static_cast<ARGB>(160) << 24 | 200 << 16 | 200 << 8 | 200, &brush);
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
    if (format) GdipSetStringFormatAlign(format, StringAlignmentCenter);
    const std::wstring text = L"File \u2192 Open Schematic\u2026 or try the demo";
    RectF box(0, static_cast<REAL>(h / 2 - 20), static_cast<REAL>(w), 40);
    if (brush) GdipDrawString(g, text.c_str(), static_cast<INT>(text.size()), font, &box, format, brush);
    if (format) GdipDeleteStringFormat(format);
    if (brush) GdipDeleteBrush(brush);
    GdipDeleteFont(font);
}

// FALSE skips erasing, because the paint covers the whole client area from the buffer.
void repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

LRESULT handleCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The start pixel and the origin are kept so that each move computes the pan from the drag's start
// rather than adding up steps. The capture keeps moves and the button-up arriving when the mouse
// leaves the canvas.
void startDrag(App& app, HWND hwnd, int x, int y) {
    app.dragging = true;
    app.dragStartX = x;
    app.dragStartY = y;
    app.dragOriginX = app.view.originX;
    app.dragOriginY = app.view.originY;
    SetCapture(hwnd);
}

// The hit radius depends on the scale; the click replaces the whole highlight, and its label goes
// to the status line.
void onClick(App& app, HWND hwnd, int x, int y) {
    if (!app.schematic) return;
    const HitResult hit = hitTest(*app.render, *app.schematic, app.view.sheet, screenToWorld(app, x, y),
                                  hitRadius(app.view.scale));
    app.highlight = clickHighlight(*app.schematic, hit, app.settings.dim_others);
    setStatus(app.highlight.label);
    updateInspector(app);
    repaint(hwnd);
}

void onMouseMove(App& app, HWND hwnd, int x, int y) {
    if (app.dragging) {
        // Example: at 4 px/mm a move of 20 px to the right takes 5 mm off originX, so the sheet
        // follows the mouse.
        app.view.originX = app.dragOriginX - (x - app.dragStartX) / app.view.scale;
        app.view.originY = app.dragOriginY - (y - app.dragStartY) / app.view.scale;
        // Lets the next CanvasFrame::update consider shifting the kept picture instead of drawing
        // it whole; update clears that permission each time.
        canvasWindowFrame().scrollNext();
        repaint(hwnd);
        return;
    }
    // Only a change of kind, index or sub repaints, so moving within one item does not redraw.
    if (!app.schematic || !app.settings.tooltips) return;
    const HitResult hit = hitTest(*app.render, *app.schematic, app.view.sheet, screenToWorld(app, x, y),
                                  hitRadius(app.view.scale));
    const bool changed = hoverChanged(app.hover, hit);
    app.hover = hit;
    if (changed) repaint(hwnd);
}

void onPaint(App& app, HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    bool outOfMemory = false;
    try {
        // A zero-sized client area draws nothing, but the paint still ends below.
        if (w > 0 && h > 0) {
            if (CanvasBitmap* buffer = canvasWindowFrame().update(app, w, h)) {
                GpGraphics* screen = nullptr;
                if (GdipCreateFromHDC(dc, &screen) == Ok && screen) {
                    GdipDrawImageRectI(screen, buffer->get(), 0, 0, w, h);
                    GdipDeleteGraphics(screen);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::length_error&) {
        outOfMemory = true;
    }
    // When memory ran out, the invalid part is painted black so it does not keep stale pixels.
    if (outOfMemory) FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The paint always ends, or the window would ask for it again at once, and again.
    EndPaint(hwnd, &ps);
    // Reported after EndPaint, once the paint cycle is over.
    if (outOfMemory) reportOutOfMemory(app, false);  // no box: it would be painted over, and paint
}

}  // namespace

// A function-local static: one frame for the process, built on first use.
CanvasFrame& canvasWindowFrame() {
    static CanvasFrame frame;
    return frame;
}

// Example: scale 4, origin (10, 20) and pixel (40, 8) give the sheet point (20, 22).
Point screenToWorld(const View& v, int x, int y) {
    return {x / v.scale + v.originX, y / v.scale + v.originY};
}

Point screenToWorld(const App& app, int x, int y) { return screenToWorld(app.view, x, y); }

// Each canvas side counts as at least 100 px and each box side as at least 1, so an empty box
// cannot divide by zero. The smaller scale fits both sides and is then clamped; the origin centres
// the box on the canvas. Example: an 800 x 600 canvas and a 200 x 100 box give sx = 4 and sy = 6,
// so s = 4. originX becomes minX, and originY becomes minY - (150 - 100) / 2 = minY - 25.
void fitView(View& v, const BBox& b, int w, int h) {
    const double cw = w < 100 ? 100 : w, ch = h < 100 ? 100 : h;
    const double bw = b.maxX - b.minX, bh = b.maxY - b.minY;
    const double sx = cw / (bw > 1.0 ? bw : 1.0), sy = ch / (bh > 1.0 ? bh : 1.0);
    double s = sx < sy ? sx : sy;
    if (s >= kFitMaxScale) s = kFitMaxScale;
    if (s <= kFitMinScale) s = kFitMinScale;
    v.scale = s;
    v.originX = b.minX - (cw / s - bw) / 2;
    v.originY = b.minY - (ch / s - bh) / 2;
}

void fitToWindow(App& app) {
    if (!app.schematic) return;
    RECT rc{0, 0, 0, 0};
    // Without a canvas window the rectangle stays empty and fitView works with 100 x 100.
    if (app.canvas) GetClientRect(app.canvas, &rc);
    fitView(app.view, sheetViewBounds(*app.schematic, app.view.sheet), rc.right - rc.left, rc.bottom - rc.top);
}

// The sheet point under the cursor is found before and after rescaling, and the origin moves by
// the difference so that point stays put. Example: originX 0, x 100, and the scale going from 4 to
// 8 give before 25 and after 12.5, so originX becomes 12.5.
void zoomAt(View& v, int x, int y, bool up) {
    const Point before = screenToWorld(v, x, y);
    double s = v.scale * (up ? kWheelStep : 1 / kWheelStep);
    if (s >= kWheelMaxScale) s = kWheelMaxScale;
    if (s <= kWheelMinScale) s = kWheelMinScale;
    v.scale = s;
    const Point after = screenToWorld(v, x, y);
    v.originX += before.x - after.x;
    v.originY += before.y - after.y;
}

// A pin, wire or junction with a net index in range highlights that net; one out of range only
// sets the label "Unconnected pin". A component in range highlights itself. Every other hit
// returns an empty highlight that keeps the given dim flag.
HighlightState clickHighlight(const Schematic& s, const HitResult& hit, bool dim) {
    HighlightState h = App::freshHighlight(dim);
    if (hit.kind == "pin" || hit.kind == "wire" || hit.kind == "junction") {
        if (hit.net >= 0 && hit.net < static_cast<int>(s.nets.size())) {
            const Net& net = s.nets[static_cast<size_t>(hit.net)];
            h.nets = {hit.net};
            h.label = "Net: " + net.name + "  (" + std::to_string(net.pins.size()) + " pins)";
        } else {
            h.label = "Unconnected pin";
        }
    } else if (hit.kind == "component" && hit.index >= 0 && hit.index < static_cast<int>(s.components.size())) {
        h.components = {hit.index};
        h.label = "Component: " + s.components[static_cast<size_t>(hit.index)].reference;
    }
    return h;
}

// The position is left out, so hover moves within one item count as no change.
bool hoverChanged(const HitResult& before, const HitResult& now) {
    return before.kind != now.kind || before.index != now.index || before.sub != now.sub;
}

void paintCanvas(GpGraphics* g, const App& app, int w, int h, const PixelSurface* surface) {
    // The theme is looked up from the settings on each paint and set on a copy of the render
    // context, which leaves app.render as it is.
    const Theme& theme = themeByName(app.settings.theme);
    if (!app.schematic || !app.render) {
        drawInvitation(g, w, h);
        return;
    }
    const View& v = app.view;
    // Translation is prepended and scale appended, so a sheet point maps to (point - origin) *
    // scale: the inverse of screenToWorld.
    GdipTranslateWorldTransform(g, static_cast<REAL>(-v.originX), static_cast<REAL>(-v.originY), MatrixOrderPrepend);
    GdipScaleWorldTransform(g, static_cast<REAL>(v.scale), static_cast<REAL>(v.scale), MatrixOrderAppend);
    RenderContext ctx = *app.render;
    ctx.theme = &theme;
    {
        GdiPlusPainter painter(g, surface);
        // The sheet rectangle the canvas shows; for example, 800 px at 4 px/mm spans 200 mm from
        // originX.
        const BBox viewRect{v.originX, v.originY, v.originX + w / v.scale, v.originY + h / v.scale};
        renderSheet(ctx, painter, *app.schematic, v, viewRect, &app.highlight);
        if (app.hover.kind == "wire" || app.hover.kind == "pin") {
            // The ring goes through the painter too, so it gets the same pen handling. Its colour
            // takes the canvas's truncated channels, which the painter's rounding then keeps.
            auto exact = [](double c) { return static_cast<double>(static_cast<long long>(c * 255) & 0xff) / 255; };
            const Color ring{exact(theme.hover.r), exact(theme.hover.g), exact(theme.hover.b), 128.0 / 255};
            painter.noFill();
            painter.setDashed(false);
            painter.setStroke(ring, 0.25);
            // The radius is 1.2 px in sheet units plus 0.6 mm: at 4 px/mm that is 0.9 mm, or 3.6
            // px.
            painter.circle(app.hover.pos, static_cast<float>(1.2 / v.scale + 0.6));
        }
    }  // the painter hands the graphics back as it found them
    GdipResetWorldTransform(g);
}

CanvasBitmap::CanvasBitmap(int w, int h, ARGB fillColour) {
    // A non-positive size leaves the object empty, with no pixels and no GDI+ bitmap.
    if (w <= 0 || h <= 0) return;
    width_ = w;
    height_ = h;
    // Left uninitialised here (value-initialising 4 MB costs more than the paint in a debug build).
    pixels_.reset(new ARGB[static_cast<size_t>(w) * static_cast<size_t>(h)]);
    // Filling our own pixels is far cheaper than a GDI+ clear (tens of milliseconds under Wine).
    fill(0, 0, w, h, fillColour);
    // The bitmap is made over pixels_ with a stride of w * 4 bytes, so GDI+ drawing and the fills
    // and shifts here work on the same memory.
    if (GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels_.get()),
                                  &bitmap_) != Ok) {
        bitmap_ = nullptr;
    }
    if (bitmap_) countKeptGdiPlusObject(1);
}

CanvasBitmap::~CanvasBitmap() {
    if (bitmap_) {
        GdipDisposeImage(bitmap_);
        countKeptGdiPlusObject(-1);
    }
}

// The rectangle is half-open and clamped to the bitmap, so one lying fully outside it changes
// nothing. Example: fill(-5, 0, 3, 2) on a 10-wide bitmap sets columns 0 to 2 of rows 0 and 1.
void CanvasBitmap::fill(int left, int top, int right, int bottom, ARGB argb) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, width_), bottom = std::min(bottom, height_);
    if (right <= left || bottom <= top) return;
    // One row by hand, the others copied from it: as fast in a debug build as in a release one.
    ARGB* first = pixels_.get() + static_cast<size_t>(top) * static_cast<size_t>(width_) + left;
    const size_t n = static_cast<size_t>(right - left);
    for (size_t i = 0; i < n; ++i) first[i] = argb;
    for (int y = top + 1; y < bottom; ++y) {
        std::memcpy(pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_) + left, first,
                    n * sizeof(ARGB));
    }
}

// Positive dx and dy move the picture right and down. The strips left uncovered keep stale pixels
// for the caller to redraw. Example: width 100 and dx = 10 copy 90 pixels per row, from column 0
// to column 10.
void CanvasBitmap::shift(int dx, int dy) {
    if (std::abs(dx) >= width_ || std::abs(dy) >= height_) return;  // nothing of the picture stays
    const size_t n = static_cast<size_t>(width_ - std::abs(dx));
    const int fromX = dx < 0 ? -dx : 0, toX = dx > 0 ? dx : 0;
    auto moveRow = [&](int y) {
        ARGB* row = pixels_.get();
        std::memmove(row + static_cast<size_t>(y) * width_ + toX, row + static_cast<size_t>(y - dy) * width_ + fromX,
                     n * sizeof(ARGB));
    };
    // Rows are taken before they are overwritten: bottom up when the picture moves down.
    if (dy > 0) {
        for (int y = height_ - 1; y >= dy; --y) moveRow(y);
    } else {
        for (int y = 0; y < height_ + dy; ++y) moveRow(y);
    }
}

// Describes the whole buffer together with the part currently being drawn.
PixelSurface CanvasBitmap::surface(int left, int top, int right, int bottom) {
    static_assert(sizeof(ARGB) == sizeof(std::uint32_t), "a pixel is 32 bits");
    PixelSurface s;
    s.pixels = reinterpret_cast<std::uint32_t*>(pixels_.get());
    s.width = width_, s.height = height_;
    s.left = left, s.top = top, s.right = right, s.bottom = bottom;
    return s;
}

ARGB canvasBackground(const Theme& theme) { return canvasArgb(theme.background, 255); }

namespace {

/// Paints [left, right) × [top, bottom) of `buffer` (already filled with the background) for `app`.
bool paintPart(CanvasBitmap& buffer, const App& app, int left, int top, int right, int bottom) {
    GpGraphics* g = nullptr;
    if (!buffer.get() || GdipGetImageGraphicsContext(buffer.get(), &g) != Ok || !g) return false;
    GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
    GdipSetTextRenderingHint(g, TextRenderingHintAntiAlias);
    const bool whole = left <= 0 && top <= 0 && right >= buffer.width() && bottom >= buffer.height();
    if (!whole) GdipSetClipRectI(g, left, top, right - left, bottom - top, CombineModeReplace);
    const PixelSurface surface = buffer.surface(left, top, right, bottom);
    paintCanvas(g, app, buffer.width(), buffer.height(), &surface);
    GdipDeleteGraphics(g);
    return true;
}

}  // namespace

// Builds a fresh buffer apart from the window's frame; the result is null for a zero size or a
// failed paint.
std::unique_ptr<CanvasBitmap> renderCanvasBitmap(const App& app, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    auto buffer = std::make_unique<CanvasBitmap>(w, h, canvasBackground(themeByName(app.settings.theme)));
    if (!paintPart(*buffer, app, 0, 0, w, h)) return nullptr;
    return buffer;
}

// Compares everything that affects the picture except the origin: a shift is correct only when
// nothing else changed. The design is compared by pointer, and the hover position exactly, because
// the ring is drawn there.
bool CanvasFrame::sameContent(const App& app) const {
    const HighlightState& a = app.highlight;
    const HighlightState& b = highlight_;
    return app.schematic.get() == schematic_ && app.view.sheet == view_.sheet && app.view.scale == view_.scale &&
           app.settings.theme == theme_ && a.nets == b.nets && a.components == b.components &&
           a.pinKeys == b.pinKeys && a.dim == b.dim && !hoverChanged(hover_, app.hover) &&
           app.hover.pos.x == hover_.pos.x && app.hover.pos.y == hover_.pos.y;
}

void CanvasFrame::drawPart(const App& app, int left, int top, int right, int bottom) {
    // paintPart draws over the buffer without clearing it, so the part is reset to the background
    // first.
    bitmap_->fill(left, top, right, bottom, canvasBackground(themeByName(app.settings.theme)));
    paintPart(*bitmap_, app, left, top, right, bottom);
}

CanvasBitmap* CanvasFrame::update(const App& app, int w, int h) {
    // Computed before the flags are cleared, because scrollable_ holds only for the update right
    // after a drag move.
    const bool mayScroll = scrollable_ && app.dragging && app.schematic && bitmap_ && bitmap_->get() && bitmap_->width() == w &&
                           bitmap_->height() == h && sameContent(app);
    scrollable_ = false;
    lastScrolled_ = false;
    if (w <= 0 || h <= 0) return nullptr;
    // How far the picture moves, in pixels: the sheet point at the old origin is now this far
    // right of and below the canvas's corner.
    const double sx = (view_.originX - app.view.originX) * app.view.scale;
    const double sy = (view_.originY - app.view.originY) * app.view.scale;
    // Example: old originX 10, new 7.5, at scale 4 give sx = 10, so the picture moves 10 px right
    // and columns 0 to 10 are redrawn. A fractional step of 0.01 px or more, a zero step, or a
    // step as large as the canvas draws the whole frame instead.
    const double dx = std::round(sx), dy = std::round(sy);
    if (mayScroll && std::fabs(sx - dx) < 0.01 && std::fabs(sy - dy) < 0.01 && (dx != 0 || dy != 0) &&
        std::fabs(dx) < w && std::fabs(dy) < h) {
        const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
        bitmap_->shift(ix, iy);
        if (ix > 0) drawPart(app, 0, 0, ix, h);
        if (ix < 0) drawPart(app, w + ix, 0, w, h);
        // When both axes move, the corner is drawn by both strips.
        if (iy > 0) drawPart(app, 0, 0, w, iy);
        if (iy < 0) drawPart(app, 0, h + iy, w, h);
        lastScrolled_ = true;
    } else {
        // A new size, or a buffer without a GDI+ bitmap, replaces the buffer.
        if (!bitmap_ || !bitmap_->get() || bitmap_->width() != w || bitmap_->height() != h) {
            bitmap_ = std::make_unique<CanvasBitmap>(w, h, canvasBackground(themeByName(app.settings.theme)));
            if (!bitmap_->get()) {
                bitmap_.reset();
                return nullptr;
            }
        }
        drawPart(app, 0, 0, w, h);
    }
    // Records what the buffer now shows, for the next sameContent check and offset.
    schematic_ = app.schematic.get();
    view_ = app.view;
    theme_ = app.settings.theme;
    highlight_ = app.highlight;
    hover_ = app.hover;
    return bitmap_.get();
}

void releaseCanvasBuffer() { canvasWindowFrame().release(); }

// guardUi returns 0 from a message whose handling ran out of memory.
LRESULT CALLBACK canvasWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // No box for the canvas: a failing mouse move would raise one per move.
    return guardUi(g_app, false, LRESULT{0}, [&] { return handleCanvasMessage(hwnd, msg, wp, lp); });
}

namespace {

LRESULT handleCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    App* app = g_app;
    if (!app) return DefWindowProcW(hwnd, msg, wp, lp);
    // Taken from lp for every message; for WM_MOUSEWHEEL they are screen coordinates and are
    // converted below.
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
    case WM_PAINT:
        onPaint(*app, hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero tells Windows the background is handled; the paint covers it all, so erasing
        // would only flicker.
        return 1;
    case WM_MOUSEWHEEL: {
        if (!app->schematic) return 0;
        POINT pt{x, y};  // screen coordinates for this message
        ScreenToClient(hwnd, &pt);
        // A positive delta zooms in one step, any other zooms out.
        zoomAt(app->view, pt.x, pt.y, GET_WHEEL_DELTA_WPARAM(wp) > 0);
        repaint(hwnd);
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Right and middle buttons start a drag even without a design, whereas a shifted left
        // button needs one.
        startDrag(*app, hwnd, x, y);
        return 0;
    case WM_LBUTTONDOWN:
        if ((wp & MK_SHIFT) != 0) {
            if (app->schematic) startDrag(*app, hwnd, x, y);
        } else {
            onClick(*app, hwnd, x, y);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // A drag moved the picture by whole pixels; drawing it whole once more at the end keeps
        // nothing of the moves' rounding.
        if (app->dragging) repaint(hwnd);
        app->dragging = false;
        ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove(*app, hwnd, x, y);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

}  // namespace vq
