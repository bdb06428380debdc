// The abstract drawing interface every sheet drawing goes through, and the
// small records that go with one drawing: the render context (settings and
// palette), the view (which sheet the canvas shows, and where) and the
// highlight state (what the user or the assistant has highlighted).
//
// Coordinates given to a painter are sheet millimetres, x to the right and y
// pointing down; sizes, radii and stroke widths are millimetres too. A painter
// keeps a stroke (colour, width, on/off), a fill (colour, on/off) and a dash
// flag, changed only by the state operations; callers set every state they use
// before drawing. A painter lives for one drawing. No operation fails: what a
// device cannot draw is left out.
#pragma once

#include "model.h"
#include "settings.h"
#include "theme.h"

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace vq {

class Painter {
public:
    virtual ~Painter() = default;

    /// Stroke colour and width (mm); stroke on.
    virtual void setStroke(const Color& c, double width) = 0;
    /// Fill colour; fill on.
    virtual void setFill(const Color& c) = 0;
    virtual void noFill() = 0;
    virtual void noStroke() = 0;
    /// A segment with the current stroke and dash state; the fill does not apply.
    virtual void line(const Point& a, const Point& b) = 0;
    /// A path through `pts`, closed back to the first point when `closed`; stroked and filled
    /// (also when open) with the current state. Fewer than two points draw nothing.
    virtual void polyline(const std::vector<Point>& pts, bool closed) = 0;
    /// A circle, stroked and filled with the current state.
    virtual void circle(const Point& centre, double radius) = 0;
    /// The axis-aligned rectangle with opposite corners a and b, in any order.
    virtual void rect(const Point& a, const Point& b) = 0;
    /// UTF-8 text of height `size` (mm), monospaced, in `colour` (stroke and fill do not apply),
    /// turned `angleDeg` counter-clockwise on screen about `at`. hAlign < 0 starts the text at
    /// `at`, 0 centres it, > 0 ends it there; vAlign < 0 sets the text above `at` (anchor at its
    /// foot), 0 centres it vertically, > 0 hangs it below `at`. An empty text draws nothing.
    virtual void text(const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
                      int vAlign, bool bold, const Color& colour) = 0;
    /// Dashed stroke for the following lines, polylines and rectangles (circles: painter's choice).
    virtual void setDashed(bool on) = 0;
    /// Restricts drawing to `r` until the matching popClip; does nothing unless overridden.
    virtual void pushClip(const BBox& r) { (void)r; }
    /// Undoes the latest pushClip; does nothing unless overridden.
    virtual void popClip() {}
};

/// What every drawing layer reads; owns nothing. Both pointers must outlive the drawing.
struct RenderContext {
    const Settings* settings = nullptr;            ///< null draws with the default settings
    const Theme* theme = &themeByName("dark");     ///< null draws with "dark"
};

/// Where the canvas shows a sheet. The renderer reads only `sheet`.
struct View {
    double originX = 0;  ///< sheet point at the canvas's top-left corner, mm
    double originY = 0;
    double scale = 4.0;  ///< pixels per millimetre
    int sheet = 0;
};

/// What is highlighted; owned by the windowed interface, read by the renderer.
struct HighlightState {
    std::set<int> nets;
    std::set<int> components;  ///< selected components
    std::set<int> pinKeys;     ///< single pins, each as pinKey(component, pin)
    bool dim = false;          ///< fade what lies outside the highlight
    std::string label;         ///< names the highlight for the user; the renderer ignores it

    /// The key of pin `pin` of component `component`: component × 100000 + pin. Components
    /// from index 21474 on have no key (-1): their keys would not fit in an int.
    static int pinKey(int component, int pin) {
        const long long key = static_cast<long long>(component) * 100000 + pin;
        return component < 0 || pin < 0 || key > INT_MAX ? -1 : static_cast<int>(key);
    }
    /// True when pin `pin` of component `component` is among `pinKeys`.
    bool hasPin(int component, int pin) const {
        const int key = pinKey(component, pin);
        return key >= 0 && pinKeys.count(key) > 0;
    }
};

}  // namespace vq
