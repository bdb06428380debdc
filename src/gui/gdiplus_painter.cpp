#include "gdiplus_painter.h"

#include "win_ui.h"

#include <algorithm>
#include <cmath>

namespace vq {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Inside the painter one world unit is 1/kSub mm: everything passed to GDI+ is multiplied by
// kSub under a prepended scale of 1/kSub, which draws the same on Windows. Wine's GDI+ widens
// any pen thinner than one world unit (but more than a pixel wide) to a whole unit, which at
// millimetre units made every thin stroke a millimetre wide once zoomed in; at 1/100 mm the
// widening is below a pixel at every zoom the canvas allows.
constexpr double kSub = 100;

REAL sub(double mm) { return static_cast<REAL>(mm * kSub); }

std::uint32_t channel(double v) {
    const double x = std::round(v * 255.0);  // halves away from zero
    if (!(x > 0)) return 0;                  // NaN too
    return x >= 255 ? 255u : static_cast<std::uint32_t>(x);
}

GpSolidFill* solidBrush(const Color& c) {
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(argbFromColor(c), &brush);
    return brush;
}

std::vector<PointF> toPointsF(const std::vector<Point>& pts) {
    std::vector<PointF> out;
    out.reserve(pts.size());
    for (const Point& p : pts) out.emplace_back(sub(p.x), sub(p.y));
    return out;
}

/// A font of `size` mm (pixel units under the canvas transform): "Consolas", then "Courier New",
/// then the generic monospace and the generic sans-serif families. Null when none works.
GpFont* makeFont(double size, bool bold) {
    const INT style = bold ? FontStyleBold : FontStyleRegular;
    const REAL em = sub(size);
    // The named families are looked up once per process too: under Wine each look-up by name
    // walks the installed fonts, which cost a large sheet's repaint tens of milliseconds.
    static GpFontFamily* const named[2] = {
        [] {
            GpFontFamily* f = nullptr;
            return GdipCreateFontFamilyFromName(L"Consolas", nullptr, &f) == Ok ? f : nullptr;
        }(),
        [] {
            GpFontFamily* f = nullptr;
            return GdipCreateFontFamilyFromName(L"Courier New", nullptr, &f) == Ok ? f : nullptr;
        }(),
    };
    for (GpFontFamily* family : named) {
        if (!family) continue;
        GpFont* font = nullptr;
        if (GdipCreateFont(family, em, style, UnitPixel, &font) == Ok && font) return font;
        if (font) GdipDeleteFont(font);
    }
    // Fetched once and kept for the life of the process.
    static GpFontFamily* const monospace = [] {
        GpFontFamily* f = nullptr;
        return GdipGetGenericFontFamilyMonospace(&f) == Ok ? f : nullptr;
    }();
    static GpFontFamily* const sansSerif = [] {
        GpFontFamily* f = nullptr;
        return GdipGetGenericFontFamilySansSerif(&f) == Ok ? f : nullptr;
    }();
    for (GpFontFamily* family : {monospace, sansSerif}) {
        if (!family) continue;
        GpFont* font = nullptr;
        if (GdipCreateFont(family, em, style, UnitPixel, &font) == Ok && font) return font;
        if (font) GdipDeleteFont(font);
    }
    return nullptr;
}

}  // namespace

std::uint32_t argbFromColor(const Color& c) {
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

GdiPlusPainter::GdiPlusPainter(GpGraphics* g) : graphics(g) {
    GdipSaveGraphics(graphics, &baseState);
    GdipScaleWorldTransform(graphics, static_cast<REAL>(1 / kSub), static_cast<REAL>(1 / kSub), MatrixOrderPrepend);
}

GdiPlusPainter::~GdiPlusPainter() {
    // Restoring the outermost state also drops any clip a drawing left open.
    GdipRestoreGraphics(graphics, baseState);
}

void GdiPlusPainter::setStroke(const Color& c, double width) {
    stroke = c;
    strokeWidth = width;
    hasStroke = true;
}

void GdiPlusPainter::setFill(const Color& c) {
    fill = c;
    hasFill = true;
}

void GdiPlusPainter::noFill() { hasFill = false; }
void GdiPlusPainter::noStroke() { hasStroke = false; }
void GdiPlusPainter::setDashed(bool on) { dashed = on; }

GpPen* GdiPlusPainter::makePen(bool dashable) const {
    GpPen* pen = nullptr;
    const double width = strokeWidth > 0.02 ? strokeWidth : 0.02;
    GdipCreatePen1(argbFromColor(stroke), sub(width), UnitWorld, &pen);
    if (pen && dashable && dashed) GdipSetPenDashStyle(pen, DashStyleDash);
    return pen;
}

void GdiPlusPainter::line(const Point& a, const Point& b) {
    if (!hasStroke) return;
    GpPen* pen = makePen(true);
    if (!pen) return;
    GdipSetPenStartCap(pen, LineCapRound);
    GdipSetPenEndCap(pen, LineCapRound);
    GdipDrawLine(graphics, pen, sub(a.x), sub(a.y), sub(b.x), sub(b.y));
    GdipDeletePen(pen);
}

void GdiPlusPainter::polyline(const std::vector<Point>& pts, bool closed) {
    if (pts.size() < 2) return;
    const std::vector<PointF> p = toPointsF(pts);
    const INT n = static_cast<INT>(p.size());
    if (hasFill) {
        if (GpSolidFill* brush = solidBrush(fill)) {
            GdipFillPolygon(graphics, brush, p.data(), n, FillModeAlternate);
            GdipDeleteBrush(brush);
        }
    }
    if (!hasStroke) return;
    GpPen* pen = makePen(true);
    if (!pen) return;
    GdipSetPenLineJoin(pen, LineJoinRound);
    GdipSetPenStartCap(pen, LineCapRound);
    GdipSetPenEndCap(pen, LineCapRound);
    if (closed) {
        GdipDrawPolygon(graphics, pen, p.data(), n);
    } else {
        GdipDrawLines(graphics, pen, p.data(), n);
    }
    GdipDeletePen(pen);
}

void GdiPlusPainter::circle(const Point& centre, double radius) {
    const double r = radius > 0.01 ? radius : 0.01;
    const REAL x = sub(centre.x - r), y = sub(centre.y - r);
    const REAL d = sub(2 * r);
    if (hasFill) {
        if (GpSolidFill* brush = solidBrush(fill)) {
            GdipFillEllipse(graphics, brush, x, y, d, d);
            GdipDeleteBrush(brush);
        }
    }
    if (!hasStroke) return;
    if (GpPen* pen = makePen(false)) {
        GdipDrawEllipse(graphics, pen, x, y, d, d);
        GdipDeletePen(pen);
    }
}

void GdiPlusPainter::rect(const Point& a, const Point& b) {
    const REAL x = sub(std::min(a.x, b.x)), y = sub(std::min(a.y, b.y));
    const REAL w = sub(std::fabs(b.x - a.x)), h = sub(std::fabs(b.y - a.y));
    if (hasFill) {
        if (GpSolidFill* brush = solidBrush(fill)) {
            GdipFillRectangle(graphics, brush, x, y, w, h);
            GdipDeleteBrush(brush);
        }
    }
    if (!hasStroke) return;
    if (GpPen* pen = makePen(true)) {
        GdipDrawRectangle(graphics, pen, x, y, w, h);
        GdipDeletePen(pen);
    }
}

void GdiPlusPainter::text(const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
                          int vAlign, bool bold, const Color& colour) {
    if (s.empty()) return;
    const std::wstring w = toWide(s);
    if (w.empty()) return;
    GpFont* font = makeFont(size, bold);
    if (!font) return;
    const INT len = static_cast<INT>(w.size());

    RectF origin(0, 0, 0, 0), box(0, 0, 0, 0);
    GdipMeasureString(graphics, w.c_str(), len, font, &origin, nullptr, &box, nullptr, nullptr);
    const REAL dx = hAlign < 0 ? 0 : (hAlign == 0 ? -box.Width / 2 : -box.Width);
    const REAL dy = vAlign < 0 ? -box.Height : (vAlign == 0 ? -box.Height / 2 : 0);

    GraphicsState state = 0;
    GdipSaveGraphics(graphics, &state);
    GpMatrix* matrix = nullptr;
    GdipCreateMatrix(&matrix);
    if (matrix) {
        GdipTranslateMatrix(matrix, sub(at.x), sub(at.y), MatrixOrderPrepend);
        if (angleDeg != 0) GdipRotateMatrix(matrix, static_cast<REAL>(-angleDeg), MatrixOrderPrepend);
        GdipMultiplyWorldTransform(graphics, matrix, MatrixOrderPrepend);
    }
    GpSolidFill* brush = solidBrush(colour);
    if (brush && matrix) {
        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
        RectF layout(dx, dy, 0, 0);
        GdipDrawString(graphics, w.c_str(), len, font, &layout, nullptr, brush);
    }
    GdipRestoreGraphics(graphics, state);
    if (brush) GdipDeleteBrush(brush);
    if (matrix) GdipDeleteMatrix(matrix);
    GdipDeleteFont(font);
}

void GdiPlusPainter::pushClip(const BBox& r) {
    GraphicsState state = 0;
    GdipSaveGraphics(graphics, &state);
    savedStates.push_back(state);
    GdipSetClipRect(graphics, sub(r.minX), sub(r.minY), sub(r.maxX - r.minX), sub(r.maxY - r.minY),
                    CombineModeReplace);
}

void GdiPlusPainter::popClip() {
    if (savedStates.empty()) return;
    GdipRestoreGraphics(graphics, savedStates.back());
    savedStates.pop_back();
}

}  // namespace vq
