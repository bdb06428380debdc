#include "gdiplus_painter.h"

#include "gdiplus_session.h"
#include "win_ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

std::vector<PointF> toPointsF(const std::vector<Point>& pts) {
    std::vector<PointF> out;
    out.reserve(pts.size());
    for (const Point& p : pts) out.emplace_back(sub(p.x), sub(p.y));
    return out;
}

/// A font of `em` world units (pixel units under the painter's transform): "Consolas", then
/// "Courier New", then the generic monospace and the generic sans-serif families. Null when none
/// works.
GpFont* makeFont(REAL em, bool bold) {
    const INT style = bold ? FontStyleBold : FontStyleRegular;
    // The named families are looked up once too: under Wine each look-up by name walks the
    // installed fonts, which cost a large sheet's repaint tens of milliseconds.
    GpFontFamily* const named[2] = {keptFontFamily(KeptFamily::Consolas), keptFontFamily(KeptFamily::CourierNew)};
    for (GpFontFamily* family : named) {
        if (!family) continue;
        GpFont* font = nullptr;
        if (GdipCreateFont(family, em, style, UnitPixel, &font) == Ok && font) return font;
        if (font) GdipDeleteFont(font);
    }
    GpFontFamily* const monospace = keptFontFamily(KeptFamily::GenericMonospace);
    GpFontFamily* const sansSerif = keptFontFamily(KeptFamily::GenericSansSerif);
    for (GpFontFamily* family : {monospace, sansSerif}) {
        if (!family) continue;
        GpFont* font = nullptr;
        if (GdipCreateFont(family, em, style, UnitPixel, &font) == Ok && font) return font;
        if (font) GdipDeleteFont(font);
    }
    return nullptr;
}

/// True when `w` is one plain line: no control character and no line or paragraph separator.
/// GDI+ measures such a text as tall as one line of its font, whatever its characters.
bool plainLine(const std::wstring& w) {
    for (wchar_t c : w) {
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029) return false;
    }
    return !w.empty();
}

/// Twice the signed area of a polygon when it is convex (every turn the same way, once round)
/// and not flat; 0 otherwise.
double convexArea(const std::vector<PointF>& p) {
    const size_t n = p.size();
    if (n < 3) return 0;
    double area = 0, turning = 0;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const PointF& a = p[i];
        const PointF& b = p[(i + 1) % n];
        const PointF& c = p[(i + 2) % n];
        area += static_cast<double>(a.X) * b.Y - static_cast<double>(b.X) * a.Y;
        const double ux = static_cast<double>(b.X) - a.X, uy = static_cast<double>(b.Y) - a.Y;
        const double vx = static_cast<double>(c.X) - b.X, vy = static_cast<double>(c.Y) - b.Y;
        const double cross = ux * vy - uy * vx;
        if (!std::isfinite(cross)) return 0;
        if (cross != 0) {
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign) return 0;
            sign = s;
        }
        if ((ux != 0 || uy != 0) && (vx != 0 || vy != 0)) turning += std::atan2(cross, ux * vx + uy * vy);
    }
    constexpr double kTwoPi = 6.283185307179586;
    if (!(std::fabs(std::fabs(turning) - kTwoPi) < 0.5) || !(std::fabs(area) > 1e-6)) return 0;
    return area;
}

}  // namespace

std::uint32_t argbFromColor(const Color& c) {
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

GdiPlusPainter::GdiPlusPainter(GpGraphics* g, const PixelSurface* s) : graphics(g) {
    GdipSaveGraphics(graphics, &baseState);
    if (s && s->pixels) {
        surface = *s;
        hasSurface = true;
    }
    // The caller's transform and visible area, read before the painter's own scale is added.
    GpMatrix* m = nullptr;
    if (GdipCreateMatrix(&m) == Ok && m) {
        REAL e[6] = {1, 0, 0, 1, 0, 0};
        if (GdipGetWorldTransform(graphics, m) == Ok && GdipGetMatrixElements(m, e) == Ok) {
            std::copy(e, e + 6, toDevice);
        }
        GdipDeleteMatrix(m);
    }
    pixelsPerMm = std::sqrt(std::fabs(static_cast<double>(toDevice[0]) * toDevice[3] -
                                      static_cast<double>(toDevice[1]) * toDevice[2]));
    RectF bounds(0, 0, 0, 0);
    if (GdipGetVisibleClipBounds(graphics, &bounds) == Ok) {
        visible = {bounds.X, bounds.Y, static_cast<double>(bounds.X) + bounds.Width,
                   static_cast<double>(bounds.Y) + bounds.Height};
    } else {
        visible = {-1e300, -1e300, 1e300, 1e300};  // unknown: nothing is left out
    }
    GdipScaleWorldTransform(graphics, static_cast<REAL>(1 / kSub), static_cast<REAL>(1 / kSub), MatrixOrderPrepend);
}

GdiPlusPainter::~GdiPlusPainter() {
    flushHeld();
    for (GpPath* path : fillPaths) {
        if (path) GdipDeletePath(path);
    }
    for (HeldStroke& h : heldStrokes) GdipDeletePath(h.path);
    // Restoring the outermost state also drops any clip a drawing left open.
    GdipRestoreGraphics(graphics, baseState);
    for (auto& entry : pens) GdipDeletePen(entry.second);
    for (auto& entry : brushes) GdipDeleteBrush(entry.second);
    for (auto& entry : fonts) GdipDeleteFont(entry.second);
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

GpPen* GdiPlusPainter::pen(PenShape shape, bool dashable) {
    const double width = strokeWidth > 0.02 ? strokeWidth : 0.02;
    const bool dash = dashable && dashed;
    const auto key = std::make_tuple(argbFromColor(stroke), sub(width), static_cast<int>(shape) * 2 + (dash ? 1 : 0));
    auto found = pens.find(key);
    if (found != pens.end()) return found->second;
    GpPen* p = nullptr;
    if (GdipCreatePen1(std::get<0>(key), std::get<1>(key), UnitWorld, &p) != Ok || !p) return nullptr;
    if (dash) GdipSetPenDashStyle(p, DashStyleDash);
    if (shape != PenShape::Plain) {
        GdipSetPenStartCap(p, LineCapRound);
        GdipSetPenEndCap(p, LineCapRound);
    }
    if (shape == PenShape::RoundEndsAndJoins) GdipSetPenLineJoin(p, LineJoinRound);
    pens.emplace(key, p);
    return p;
}

GpSolidFill* GdiPlusPainter::brush(std::uint32_t argb) {
    auto found = brushes.find(argb);
    if (found != brushes.end()) return found->second;
    GpSolidFill* b = nullptr;
    if (GdipCreateSolidFill(argb, &b) != Ok || !b) return nullptr;
    brushes.emplace(argb, b);
    return b;
}

GpFont* GdiPlusPainter::font(REAL em, bool bold) {
    const auto key = std::make_pair(em, bold);
    auto found = fonts.find(key);
    if (found != fonts.end()) return found->second;
    GpFont* f = makeFont(em, bold);
    if (f) fonts.emplace(key, f);  // a failure is tried again next time: it is rare and cheap
    return f;
}

bool GdiPlusPainter::outside(double minX, double minY, double maxX, double maxY, double pad) const {
    // At least the thinnest pen, and one device pixel more for antialiasing; a NaN box is never
    // outside (GDI+ decides).
    const double p = std::max(pad, 0.02) + (pixelsPerMm > 0 ? 1 / pixelsPerMm : 0);
    return maxX + p < visible.minX || minX - p > visible.maxX || maxY + p < visible.minY ||
           minY - p > visible.maxY;
}

bool GdiPlusPainter::fillSurface(double minX, double minY, double maxX, double maxY) {
    const std::uint32_t argb = argbFromColor(fill);
    if (!hasSurface || !savedStates.empty() || argb >> 24 != 0xff || toDevice[1] != 0 || toDevice[2] != 0) {
        return false;
    }
    const double x0 = toDevice[0] * minX + toDevice[4], x1 = toDevice[0] * maxX + toDevice[4];
    const double y0 = toDevice[3] * minY + toDevice[5], y1 = toDevice[3] * maxY + toDevice[5];
    const int left = std::max(surface.left, 0), top = std::max(surface.top, 0);
    const int right = std::min(surface.right, surface.width), bottom = std::min(surface.bottom, surface.height);
    if (right <= left || bottom <= top) return true;  // nothing of the surface is painted
    constexpr double kSlack = 0.01;                   // of a pixel: float rounding of the view's edges
    if (!(std::min(x0, x1) <= left + kSlack && std::max(x0, x1) >= right - kSlack &&
          std::min(y0, y1) <= top + kSlack && std::max(y0, y1) >= bottom - kSlack)) {
        return false;
    }
    flushHeld();
    GdipFlush(graphics, FlushIntentionSync);  // whatever GDI+ still holds lands first
    std::uint32_t* first = surface.pixels + static_cast<size_t>(top) * static_cast<size_t>(surface.width) + left;
    std::fill(first, first + (right - left), argb);
    for (int y = top + 1; y < bottom; ++y) {
        std::memcpy(surface.pixels + static_cast<size_t>(y) * static_cast<size_t>(surface.width) + left, first,
                    static_cast<size_t>(right - left) * sizeof(std::uint32_t));
    }
    return true;
}

GpPath* GdiPlusPainter::holdFill(std::uint32_t argb, HeldShape shape) {
    if (!brush(argb)) return nullptr;  // made now, so that drawing what is held allocates nothing
    settle(argb);
    GpPath*& path = fillPaths[static_cast<int>(shape)];
    if (!path && (GdipCreatePath(FillModeWinding, &path) != Ok || !path)) {
        path = nullptr;
        return nullptr;
    }
    heldArgb = argb;
    held = true;
    return path;
}

GpPath* GdiPlusPainter::holdStroke(GpPen* p, bool dash, double minX, double minY, double maxX, double maxY) {
    const std::uint32_t argb = argbFromColor(stroke);
    // Whether it is held or drawn now, what is held of another colour goes first.
    settle(argb);
    const double width = (strokeWidth > 0.02 ? strokeWidth : 0.02) * pixelsPerMm;
    if (!p || dash || argb >> 24 != 0xff || !(width < 1) || toDevice[1] != 0 || toDevice[2] != 0) return nullptr;
    const double ax = toDevice[0] * minX + toDevice[4], bx = toDevice[0] * maxX + toDevice[4];
    const double ay = toDevice[3] * minY + toDevice[5], by = toDevice[3] * maxY + toDevice[5];
    BBox figure;
    figure.add(ax, ay);
    figure.add(bx, by);
    if (!(figure.maxX - figure.minX < 1e6 && figure.maxY - figure.minY < 1e6)) return nullptr;  // NaN too
    auto found = std::find_if(heldStrokes.begin(), heldStrokes.end(), [p](const HeldStroke& h) { return h.pen == p; });
    if (found == heldStrokes.end()) {
        heldStrokes.push_back({p, nullptr, BBox()});  // first, so that no path is left unowned
        found = heldStrokes.end() - 1;
        if (GdipCreatePath(FillModeAlternate, &found->path) != Ok || !found->path) {
            heldStrokes.pop_back();
            return nullptr;
        }
    }
    // A thin stroke costs GDI+ a few microseconds per call and a little per pixel of the box
    // around everything drawn in the call: a figure far from the others is not worth joining.
    auto area = [](const BBox& b) { return (b.maxX - b.minX + 2) * (b.maxY - b.minY + 2); };
    BBox joined = found->box;
    joined.add(figure);
    if (!found->box.empty() && area(joined) > area(found->box) + area(figure) + kJoinPixels) {
        drawHeldStroke(*found);
        joined = figure;
    }
    found->box = joined;
    heldArgb = argb;
    held = true;
    return found->path;
}

void GdiPlusPainter::drawHeldStroke(HeldStroke& h) {
    INT n = 0;
    if (GdipGetPointCount(h.path, &n) == Ok && n > 0) GdipDrawPath(graphics, h.pen, h.path);
    GdipResetPath(h.path);
    h.box = BBox();
}

void GdiPlusPainter::settle(std::uint32_t argb) {
    if (held && argb != heldArgb) flushHeld();
}

void GdiPlusPainter::flushHeld() {
    if (!held) return;
    held = false;
    const auto found = brushes.find(heldArgb);
    GpSolidFill* b = found != brushes.end() ? found->second : nullptr;
    for (GpPath* path : fillPaths) {
        if (!path) continue;
        INT n = 0;
        if (b && GdipGetPointCount(path, &n) == Ok && n > 0) GdipFillPath(graphics, b, path);
        GdipResetPath(path);
        GdipSetPathFillMode(path, FillModeWinding);
    }
    for (HeldStroke& h : heldStrokes) drawHeldStroke(h);
}

void GdiPlusPainter::line(const Point& a, const Point& b) {
    if (!hasStroke) return;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    if (outside(x0, y0, x1, y1, strokeWidth)) return;
    GpPen* p = pen(PenShape::RoundEnds, true);
    if (GpPath* path = holdStroke(p, dashed, x0, y0, x1, y1)) {
        GdipStartPathFigure(path);
        GdipAddPathLine(path, sub(a.x), sub(a.y), sub(b.x), sub(b.y));
        return;
    }
    if (p) GdipDrawLine(graphics, p, sub(a.x), sub(a.y), sub(b.x), sub(b.y));
}

void GdiPlusPainter::polyline(const std::vector<Point>& pts, bool closed) {
    if (pts.size() < 2) return;
    BBox box;
    for (const Point& p : pts) box.add(p.x, p.y);
    if (outside(box.minX, box.minY, box.maxX, box.maxY, strokeWidth)) return;
    const std::vector<PointF> p = toPointsF(pts);
    const INT n = static_cast<INT>(p.size());
    if (hasFill) {
        const std::uint32_t argb = argbFromColor(fill);
        const double area = argb >> 24 == 0xff ? convexArea(p) : 0;
        GpPath* path = area != 0 ? holdFill(argb, HeldShape::Polygons) : nullptr;
        if (path && area > 0) {
            GdipAddPathPolygon(path, p.data(), n);
        } else if (path) {
            // Every figure held is turned the same way round, so that where two overlap the
            // winding fill covers both, as two fills of their own would.
            const std::vector<PointF> reversed(p.rbegin(), p.rend());
            GdipAddPathPolygon(path, reversed.data(), n);
        } else if (GpSolidFill* b = brush(argb)) {
            settle(argb);
            GdipFillPolygon(graphics, b, p.data(), n, FillModeAlternate);
        }
    }
    if (!hasStroke) return;
    GpPen* outline = pen(PenShape::RoundEndsAndJoins, true);
    if (GpPath* path = holdStroke(outline, dashed, box.minX, box.minY, box.maxX, box.maxY)) {
        if (closed) {
            GdipAddPathPolygon(path, p.data(), n);
        } else {
            GdipStartPathFigure(path);
            GdipAddPathLine2(path, p.data(), n);
        }
        return;
    }
    if (!outline) return;
    if (closed) {
        GdipDrawPolygon(graphics, outline, p.data(), n);
    } else {
        GdipDrawLines(graphics, outline, p.data(), n);
    }
}

void GdiPlusPainter::circle(const Point& centre, double radius) {
    const double r = radius > 0.01 ? radius : 0.01;
    if (outside(centre.x - r, centre.y - r, centre.x + r, centre.y + r, strokeWidth)) return;
    const REAL x = sub(centre.x - r), y = sub(centre.y - r);
    const REAL d = sub(2 * r);
    if (hasFill) {
        const std::uint32_t argb = argbFromColor(fill);
        if (GpPath* path = argb >> 24 == 0xff ? holdFill(argb, HeldShape::Ellipses) : nullptr) {
            GdipAddPathEllipse(path, x, y, d, d);
        } else if (GpSolidFill* b = brush(argb)) {
            settle(argb);
            GdipFillEllipse(graphics, b, x, y, d, d);
        }
    }
    if (!hasStroke) return;
    GpPen* p = pen(PenShape::Plain, false);
    if (GpPath* path = holdStroke(p, false, centre.x - r, centre.y - r, centre.x + r, centre.y + r)) {
        GdipAddPathEllipse(path, x, y, d, d);
        return;
    }
    if (p) GdipDrawEllipse(graphics, p, x, y, d, d);
}

void GdiPlusPainter::rect(const Point& a, const Point& b) {
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    if (outside(x0, y0, x1, y1, hasStroke ? strokeWidth : 0)) return;
    if (hasFill && !fillSurface(x0, y0, x1, y1)) {
        const std::uint32_t argb = argbFromColor(fill);
        const REAL rx = sub(x0), ry = sub(y0), rw = sub(x1 - x0), rh = sub(y1 - y0);
        if (GpPath* path = argb >> 24 == 0xff && rw > 0 && rh > 0 ? holdFill(argb, HeldShape::Polygons) : nullptr) {
            GdipAddPathRectangle(path, rx, ry, rw, rh);  // turned as a polygon of positive area
        } else if (GpSolidFill* brushOfFill = brush(argb)) {
            settle(argb);
            GdipFillRectangle(graphics, brushOfFill, rx, ry, rw, rh);
        }
    }
    if (!hasStroke) return;
    GpPen* p = pen(PenShape::Plain, true);
    if (!p) return;
    const double half = (strokeWidth > 0.02 ? strokeWidth : 0.02) / 2;
    if (x1 - x0 <= 2 * half || y1 - y0 <= 2 * half) {
        GdipDrawRectangle(graphics, p, sub(x0), sub(y0), sub(x1 - x0), sub(y1 - y0));
        return;
    }
    // Four sides that meet without overlapping (a translucent corner is not darkened): the top
    // and bottom reach over the corners as a mitred outline does, the left and right stop short.
    const struct {
        double ax, ay, bx, by;
    } sides[] = {
        {x0 - half, y0, x1 + half, y0},
        {x0 - half, y1, x1 + half, y1},
        {x0, y0 + half, x0, y1 - half},
        {x1, y0 + half, x1, y1 - half},
    };
    for (const auto& s : sides) {
        if (outside(std::min(s.ax, s.bx), std::min(s.ay, s.by), std::max(s.ax, s.bx), std::max(s.ay, s.by), half)) {
            continue;
        }
        if (GpPath* path = holdStroke(p, dashed, std::min(s.ax, s.bx), std::min(s.ay, s.by), std::max(s.ax, s.bx),
                                      std::max(s.ay, s.by))) {
            GdipStartPathFigure(path);
            GdipAddPathLine(path, sub(s.ax), sub(s.ay), sub(s.bx), sub(s.by));
        } else {
            GdipDrawLine(graphics, p, sub(s.ax), sub(s.ay), sub(s.bx), sub(s.by));
        }
    }
}

void GdiPlusPainter::text(const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
                          int vAlign, bool bold, const Color& colour) {
    if (s.empty() || size * pixelsPerMm < kMinTextPixels) return;
    const std::wstring w = toWide(s);
    if (w.empty()) return;
    // No glyph advances more than an em, and GDI+ pads a line by less than one: whatever the
    // angle and alignment, the text stays within this reach of its anchor.
    const double reach = (static_cast<double>(w.size()) + 2) * std::fabs(size);
    if (outside(at.x - reach, at.y - reach, at.x + reach, at.y + reach, 0)) return;
    GpFont* f = font(sub(size), bold);
    if (!f) return;
    const INT len = static_cast<INT>(w.size());

    // Measured only for what the alignment needs: nothing for a text that starts at its anchor
    // and hangs below it.
    RectF box(0, 0, 0, 0);
    if (hAlign >= 0 || vAlign <= 0) box = measure(w, f, hAlign >= 0);
    const REAL dx = hAlign < 0 ? 0 : (hAlign == 0 ? -box.Width / 2 : -box.Width);
    const REAL dy = vAlign < 0 ? -box.Height : (vAlign == 0 ? -box.Height / 2 : 0);

    flushHeld();
    GraphicsState state = 0;
    GdipSaveGraphics(graphics, &state);
    GpMatrix* matrix = nullptr;
    GdipCreateMatrix(&matrix);
    if (matrix) {
        GdipTranslateMatrix(matrix, sub(at.x), sub(at.y), MatrixOrderPrepend);
        if (angleDeg != 0) GdipRotateMatrix(matrix, static_cast<REAL>(-angleDeg), MatrixOrderPrepend);
        GdipMultiplyWorldTransform(graphics, matrix, MatrixOrderPrepend);
    }
    GpSolidFill* b = brush(argbFromColor(colour));
    if (b && matrix) {
        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
        RectF layout(dx, dy, 0, 0);
        GdipDrawString(graphics, w.c_str(), len, f, &layout, nullptr, b);
    }
    GdipRestoreGraphics(graphics, state);
    if (matrix) GdipDeleteMatrix(matrix);
}

RectF GdiPlusPainter::measure(const std::wstring& w, GpFont* f, bool needWidth) {
    // One plain line is as tall as a line of its font: its height is measured once per font.
    const bool plain = plainLine(w);
    if (!needWidth && plain) {
        auto found = lineHeights.find(f);
        if (found != lineHeights.end()) return RectF(0, 0, 0, found->second);
    }
    auto key = std::make_pair(f, w);
    auto found = measured.find(key);
    if (found != measured.end()) return found->second;
    RectF origin(0, 0, 0, 0), box(0, 0, 0, 0);
    GdipMeasureString(graphics, w.c_str(), static_cast<INT>(w.size()), f, &origin, nullptr, &box, nullptr, nullptr);
    if (plain) lineHeights.emplace(f, box.Height);
    measured.emplace(std::move(key), box);
    return box;
}

void GdiPlusPainter::pushClip(const BBox& r) {
    flushHeld();
    GraphicsState state = 0;
    GdipSaveGraphics(graphics, &state);
    savedStates.push_back(state);
    visibleStack.push_back(visible);
    visible = r;  // the clip replaces the caller's, as GDI+ does below
    GdipSetClipRect(graphics, sub(r.minX), sub(r.minY), sub(r.maxX - r.minX), sub(r.maxY - r.minY),
                    CombineModeReplace);
}

void GdiPlusPainter::popClip() {
    if (savedStates.empty()) return;
    flushHeld();
    GdipRestoreGraphics(graphics, savedStates.back());
    savedStates.pop_back();
    visible = visibleStack.back();
    visibleStack.pop_back();
}

}  // namespace vq
