#include "canvas.h"

#include "main_window.h"
#include "gdiplus_painter.h"
#include "render.h"
#include "sheet_view.h"
#include "win_ui.h"

#include <windowsx.h>

namespace vq {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

/// A theme colour as the canvas's own fills take it: each channel × 255 truncated, low 8 bits.
ARGB canvasArgb(const Color& c, unsigned alpha) {
    auto ch = [](double v) { return static_cast<ARGB>(static_cast<long long>(v * 255) & 0xff); };
    return (static_cast<ARGB>(alpha) & 0xff) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

void drawInvitation(GpGraphics* g, int w, int h) {
    // "Segoe UI" when installed, else the platform's sans-serif family (fetched once, kept).
    static GpFontFamily* const fallback = [] {
        GpFontFamily* f = nullptr;
        return GdipGetGenericFontFamilySansSerif(&f) == Ok ? f : nullptr;
    }();
    GpFontFamily* named = nullptr;
    if (GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &named) != Ok) named = nullptr;
    GpFont* font = nullptr;
    if (GpFontFamily* family = named ? named : fallback) {
        if (GdipCreateFont(family, 16, FontStyleRegular, UnitPixel, &font) != Ok) font = nullptr;
    }
    if (named) GdipDeleteFontFamily(named);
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

void repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void startDrag(App& app, HWND hwnd, int x, int y) {
    app.dragging = true;
    app.dragStartX = x;
    app.dragStartY = y;
    app.dragOriginX = app.view.originX;
    app.dragOriginY = app.view.originY;
    SetCapture(hwnd);
}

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
        app.view.originX = app.dragOriginX - (x - app.dragStartX) / app.view.scale;
        app.view.originY = app.dragOriginY - (y - app.dragStartY) / app.view.scale;
        repaint(hwnd);
        return;
    }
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
    if (w > 0 && h > 0) {
        if (std::unique_ptr<CanvasBitmap> buffer = renderCanvasBitmap(app, w, h)) {
            GpGraphics* screen = nullptr;
            if (GdipCreateFromHDC(dc, &screen) == Ok && screen) {
                GdipDrawImageRectI(screen, buffer->get(), 0, 0, w, h);
                GdipDeleteGraphics(screen);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

Point screenToWorld(const View& v, int x, int y) {
    return {x / v.scale + v.originX, y / v.scale + v.originY};
}

Point screenToWorld(const App& app, int x, int y) { return screenToWorld(app.view, x, y); }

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
    if (app.canvas) GetClientRect(app.canvas, &rc);
    fitView(app.view, sheetViewBounds(*app.schematic, app.view.sheet), rc.right - rc.left, rc.bottom - rc.top);
}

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

bool hoverChanged(const HitResult& before, const HitResult& now) {
    return before.kind != now.kind || before.index != now.index || before.sub != now.sub;
}

void paintCanvas(GpGraphics* g, const App& app, int w, int h) {
    const Theme& theme = themeByName(app.settings.theme);
    if (!app.schematic || !app.render) {
        drawInvitation(g, w, h);
        return;
    }
    const View& v = app.view;
    GdipTranslateWorldTransform(g, static_cast<REAL>(-v.originX), static_cast<REAL>(-v.originY), MatrixOrderPrepend);
    GdipScaleWorldTransform(g, static_cast<REAL>(v.scale), static_cast<REAL>(v.scale), MatrixOrderAppend);
    RenderContext ctx = *app.render;
    ctx.theme = &theme;
    {
        GdiPlusPainter painter(g);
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
            painter.circle(app.hover.pos, static_cast<float>(1.2 / v.scale + 0.6));
        }
    }  // the painter hands the graphics back as it found them
    GdipResetWorldTransform(g);
}

CanvasBitmap::CanvasBitmap(int w, int h, ARGB fill) {
    if (w <= 0 || h <= 0) return;
    // Filling our own pixels is far cheaper than a GDI+ clear (tens of milliseconds under Wine).
    pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    if (GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels_.data()),
                                  &bitmap_) != Ok) {
        bitmap_ = nullptr;
    }
}

CanvasBitmap::~CanvasBitmap() {
    if (bitmap_) GdipDisposeImage(bitmap_);
}

ARGB canvasBackground(const Theme& theme) { return canvasArgb(theme.background, 255); }

std::unique_ptr<CanvasBitmap> renderCanvasBitmap(const App& app, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    auto buffer = std::make_unique<CanvasBitmap>(w, h, canvasBackground(themeByName(app.settings.theme)));
    GpGraphics* g = nullptr;
    if (!buffer->get() || GdipGetImageGraphicsContext(buffer->get(), &g) != Ok || !g) return nullptr;
    GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
    GdipSetTextRenderingHint(g, TextRenderingHintAntiAlias);
    paintCanvas(g, app, w, h);
    GdipDeleteGraphics(g);
    return buffer;
}

LRESULT CALLBACK canvasWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    App* app = g_app;
    if (!app) return DefWindowProcW(hwnd, msg, wp, lp);
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
    case WM_PAINT:
        onPaint(*app, hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEWHEEL: {
        if (!app->schematic) return 0;
        POINT pt{x, y};  // screen coordinates for this message
        ScreenToClient(hwnd, &pt);
        zoomAt(app->view, pt.x, pt.y, GET_WHEEL_DELTA_WPARAM(wp) > 0);
        repaint(hwnd);
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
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

}  // namespace vq
