// The on-screen painter: every painter operation becomes calls of the GDI+
// flat interface on a graphics object whose world transform the caller has
// already set to map sheet millimetres to pixels (the canvas does so), so
// every coordinate, width and text size passed on is in millimetres.
//
// The painter draws onto the caller's graphics object and owns nothing of it.
// GDI+ status codes are not acted on: a failed call leaves its part of the
// drawing out. Each pushClip saves the graphics state; popClip restores it,
// and the destructor restores the state the painter found, so the caller gets
// its graphics back with the transform and clip it had whatever a drawing left
// open. (Internally the painter draws in hundredths of a millimetre under a
// prepended scale; see the .cpp for why.) One painter lives for one paint and
// is used on one thread.
//
// Speed (a large sheet is repainted on every wheel step): pens, brushes and
// fonts are made once per paint for each distinct colour, width and size and
// deleted with the painter; the font families are looked up once per process.
// What lies wholly outside the visible part of the graphics (its clip, or the
// bitmap) is not handed to GDI+ at all, and a text whose em height is below
// kMinTextPixels device pixels is left out: at that size it is an unreadable
// smudge, and text is by far the dearest thing GDI+ draws. A rectangle's
// outline is drawn as four sides, because GDI+ under Wine spends time on every
// pixel of a stroked shape's bounding box. With a PixelSurface, an opaque fill
// that covers the whole area being painted is written into the pixels directly.
//
// Opaque fills, and solid strokes thinner than a device pixel, of one colour
// are held back and drawn together, one path each, as soon as anything of
// another colour, a text or a clip change comes, or the painter ends (flush()
// draws them earlier): shapes of one opaque colour may be drawn in any order,
// and GDI+ spends most of a small shape's time on the call itself. The fills
// held are convex polygons, rectangles and ellipses, all turned the same way
// round and filled by winding, so that where two overlap their union is
// covered, as two fills of their own cover it. A stroke joins the others of its
// pen only while the box around them stays small (kJoinPixels). GDI+ under
// Wine does not antialias shapes, and there this draws exactly the pixels of
// the shapes drawn one by one; where GDI+ antialiases, two shapes of one colour
// that touch or overlap are drawn without the faint seam two calls leave.
// A text is measured only as far as its alignment needs, each text once per
// paint, and the height of one plain line once per font.
#pragma once

#include "painter.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vq {

/// Texts whose em height is below this many device pixels (capitals under about 1.7 px) are not
/// drawn.
constexpr double kMinTextPixels = 2.5;

/// A thin stroke joins the strokes held back with it when that grows the box around them (device
/// pixels) by at most this much beyond its own box.
constexpr double kJoinPixels = 600;

/// 32-bit ARGB of `c`: each channel × 255, rounded half away from zero, clamped to 0..255.
std::uint32_t argbFromColor(const Color& c);

/// The pixels under a graphics object, when its caller owns them: `width` × `height` 32-bit ARGB
/// values, rows `width` apart, top row first, the very memory the graphics draws into. The paint
/// changes only pixels of the rectangle [left, right) × [top, bottom), and the caller has clipped
/// the graphics to that rectangle.
struct PixelSurface {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class GdiPlusPainter : public Painter {
public:
    /// Draws on `g`, which must outlive the painter. `surface`, when given, describes the pixels
    /// under `g` (copied; the pixels must outlive the painter).
    explicit GdiPlusPainter(Gdiplus::GpGraphics* g, const PixelSurface* surface = nullptr);
    ~GdiPlusPainter() override;
    GdiPlusPainter(const GdiPlusPainter&) = delete;
    GdiPlusPainter& operator=(const GdiPlusPainter&) = delete;

    void setStroke(const Color& c, double width) override;
    void setFill(const Color& c) override;
    void noFill() override;
    void noStroke() override;
    void line(const Point& a, const Point& b) override;
    void polyline(const std::vector<Point>& pts, bool closed) override;
    void circle(const Point& centre, double radius) override;
    void rect(const Point& a, const Point& b) override;
    void text(const std::string& s, const Point& at, double size, double angleDeg, int hAlign, int vAlign,
              bool bold, const Color& colour) override;
    void setDashed(bool on) override;
    void pushClip(const BBox& r) override;
    void popClip() override;

    /// Draws what the painter holds back. Opaque fills and thin strokes of one colour are drawn
    /// together, before anything of another colour, a clip change or the painter's end; a caller
    /// that reads the pixels while the painter lives calls this first.
    void flush() { flushHeld(); }

private:
    enum class PenShape { Plain, RoundEnds, RoundEndsAndJoins };
    /// The paint's pen of the stroke colour, at least 0.02 mm wide, in world units, dashed when
    /// `dashable` and the dash flag is on. Owned by the painter; null when GDI+ cannot make it.
    Gdiplus::GpPen* pen(PenShape shape, bool dashable);
    /// The paint's solid brush of `argb`; owned by the painter, null when GDI+ cannot make it.
    Gdiplus::GpSolidFill* brush(std::uint32_t argb);
    /// The paint's font of `em` world units; owned by the painter, null when no family works.
    Gdiplus::GpFont* font(Gdiplus::REAL em, bool bold);
    /// The box GDI+ measures for `w` in font `f` (world units), as far as the caller needs it: only
    /// its height is sure to be set unless `needWidth`. Each text is measured once per paint.
    Gdiplus::RectF measure(const std::wstring& w, Gdiplus::GpFont* f, bool needWidth);
    /// True when the box (mm), grown by `pad` mm on every side, misses the visible area.
    bool outside(double minX, double minY, double maxX, double maxY, double pad) const;
    /// Writes an opaque fill of the box (mm) straight into the surface when it covers all of the
    /// area being painted and nothing else limits the drawing; false when it does not apply.
    bool fillSurface(double minX, double minY, double maxX, double maxY);

    enum class HeldShape { Polygons, Ellipses };
    /// The path collecting opaque fills of `argb` held back (the fills held of another colour are
    /// drawn first); null when GDI+ cannot make it.
    Gdiplus::GpPath* holdFill(std::uint32_t argb, HeldShape shape);
    struct HeldStroke {
        Gdiplus::GpPen* pen;
        Gdiplus::GpPath* path;
        BBox box;  ///< device pixels
    };
    /// The path collecting strokes of pen `p` held back, for a figure within the box (mm) drawn
    /// with the current stroke, when the stroke may be held (opaque, solid, thinner than a device
    /// pixel, the device axis-aligned); null when it must be drawn now. Either way, what is held
    /// of another colour has been drawn.
    Gdiplus::GpPath* holdStroke(Gdiplus::GpPen* p, bool dash, double minX, double minY, double maxX, double maxY);
    void drawHeldStroke(HeldStroke& h);
    /// Before drawing in `argb`: what is held back is drawn unless it is of that colour.
    void settle(std::uint32_t argb);
    /// Draws what is held back, if anything. Allocates nothing (the destructor calls it).
    void flushHeld();

    Gdiplus::GpGraphics* graphics;
    Color stroke;
    Color fill;
    bool hasStroke = false;
    bool hasFill = false;
    bool dashed = false;
    double strokeWidth = 0.15;
    std::vector<Gdiplus::GraphicsState> savedStates;  ///< one per open pushClip
    Gdiplus::GraphicsState baseState = 0;             ///< the caller's state, restored at the end

    PixelSurface surface;
    bool hasSurface = false;
    /// The caller's world transform, millimetres to device pixels: x' = m[0] x + m[2] y + m[4],
    /// y' = m[1] x + m[3] y + m[5].
    Gdiplus::REAL toDevice[6] = {1, 0, 0, 1, 0, 0};
    double pixelsPerMm = 1;     ///< the transform's linear scale
    BBox visible;               ///< the visible area in mm (within the clip and the device)
    std::vector<BBox> visibleStack;  ///< `visible` before each open pushClip

    /// What is held back: opaque fills and thin strokes, all of the colour `heldArgb`.
    bool held = false;
    std::uint32_t heldArgb = 0;
    Gdiplus::GpPath* fillPaths[2] = {nullptr, nullptr};  ///< by HeldShape, winding fill
    std::vector<HeldStroke> heldStrokes;  ///< one path for each pen

    std::map<std::tuple<std::uint32_t, Gdiplus::REAL, int>, Gdiplus::GpPen*> pens;
    std::map<std::uint32_t, Gdiplus::GpSolidFill*> brushes;
    std::map<std::pair<Gdiplus::REAL, bool>, Gdiplus::GpFont*> fonts;
    std::map<std::pair<Gdiplus::GpFont*, std::wstring>, Gdiplus::RectF> measured;
    std::map<Gdiplus::GpFont*, Gdiplus::REAL> lineHeights;  ///< of one plain line, by font
};

}  // namespace vq
