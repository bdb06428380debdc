// The on-screen painter: every painter operation becomes calls of the GDI+
// flat interface on a graphics object whose world transform the caller has
// already set to map sheet millimetres to pixels (the canvas does so), so
// every coordinate, width and text size passed on is in millimetres.
//
// The painter draws onto the caller's graphics object and owns nothing of it.
// Pens, brushes, fonts and matrices live for one operation; only the font
// families (by name and the two generic ones) are looked up once per process
// and kept. GDI+ status
// codes are not acted on: a failed call leaves its part of the drawing out.
// Each pushClip saves the graphics state; popClip restores it, and the
// destructor restores the state the painter found, so the caller gets its
// graphics back with the transform and clip it had whatever a drawing left
// open. (Internally the painter draws in hundredths of a millimetre under a
// prepended scale; see the .cpp for why.) One painter lives for one
// paint and is used on one thread.
#pragma once

#include "painter.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <vector>

namespace vq {

/// 32-bit ARGB of `c`: each channel × 255, rounded half away from zero, clamped to 0..255.
std::uint32_t argbFromColor(const Color& c);

class GdiPlusPainter : public Painter {
public:
    /// Draws on `g`, which must outlive the painter.
    explicit GdiPlusPainter(Gdiplus::GpGraphics* g);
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

private:
    /// A pen of the stroke colour, at least 0.02 mm wide, in world units; the caller deletes it.
    Gdiplus::GpPen* makePen(bool dashable) const;

    Gdiplus::GpGraphics* graphics;
    Color stroke;
    Color fill;
    bool hasStroke = false;
    bool hasFill = false;
    bool dashed = false;
    double strokeWidth = 0.15;
    std::vector<Gdiplus::GraphicsState> savedStates;  ///< one per open pushClip
    Gdiplus::GraphicsState baseState = 0;             ///< the caller's state, restored at the end
};

}  // namespace vq
