// SVG output: a painter that writes one SVG element per drawing call, and the
// export of one whole sheet as an SVG document.
//
// Numbers are written as a default-formatted stream writes doubles (at most 6
// significant digits, "%g"), except the opacities and stroke widths (fixed
// "%.3f" and "%.4f") and the rotation centre and angle (up to 2 decimals).
// Texts are escaped for XML; bytes that are not valid UTF-8, and control
// characters XML does not allow, are written as U+FFFD, so the document is
// always well-formed whatever the design's texts hold. Nothing here fails.
#pragma once

#include "model.h"
#include "painter.h"
#include "settings.h"

#include <sstream>
#include <string>
#include <vector>

namespace vq {

/// "#rrggbb" of a colour (lower-case hex; each channel clamped to 0..1, then 255 × c + 0.5 cut).
std::string svgColor(const Color& c);

/// A painter collecting SVG elements, one line each, mapping sheet (x, y) to
/// ((x - originX) × scale, (y - originY) × scale). pushClip and popClip do nothing.
class SvgPainter : public Painter {
public:
    SvgPainter(double scale, double originX, double originY);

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

    /// The elements written so far, in drawing order.
    std::string elements() const { return body.str(); }

    /// The fill attributes of the current state: a colour and opacity, or fill="none".
    std::string fillAttr() const;
    /// The stroke attributes of the current state (width at least 0.05 output units), or stroke="none".
    std::string strokeAttr() const;

private:
    double X(double x) const { return (x - originX) * scale; }
    double Y(double y) const { return (y - originY) * scale; }

    double scale;
    double originX;
    double originY;
    Color strokeColor;
    Color fillColor;
    bool hasStroke = false;
    bool hasFill = false;
    bool dashed = false;
    double strokeWidth = 0.15;
    std::ostringstream body;
};

/// The SVG document of `sheet` at `widthPx` output units wide, the height following the sheet's
/// view bounds (sheetViewBounds), drawn by renderSheet in the palette settings.theme names; `hl`
/// may be null. A sheet without items, or an index naming none, gives the background alone.
std::string exportSvg(const Schematic& s, int sheet, const Settings& settings, const HighlightState* hl,
                      int widthPx);

}  // namespace vq
