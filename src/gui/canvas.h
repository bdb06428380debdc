// The canvas: the child window that shows one sheet of the open schematic.
// It paints double-buffered through GdiPlusPainter and the scene renderer,
// zooms with the wheel about the cursor, pans by dragging (right or middle
// button, or Shift with the left), rings the pin or wire under the mouse, and
// turns a left click into a highlight with a status text.
//
// Screen and sheet: view.scale is pixels per millimetre, and canvas pixel
// (x, y) shows sheet point (x / scale + originX, y / scale + originY). The wheel
// keeps the scale within 0.15..80, fitting within 0.2..60.
//
// The arithmetic and the drawing are separate functions of a View or an App so
// that they can be used without a window (off-screen tests, benchmarks). All of
// it runs on the UI thread; nothing here fails: without a schematic the canvas
// shows an invitation to open one.
#pragma once

#include "app.h"
#include "gdiplus_painter.h"

#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

namespace vq {

constexpr double kWheelMinScale = 0.15;
constexpr double kWheelMaxScale = 80;
constexpr double kFitMinScale = 0.2;
constexpr double kFitMaxScale = 60;
constexpr double kWheelStep = 1.15;

LRESULT CALLBACK canvasWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

class CanvasFrame;
/// The canvas window's back buffer, kept from one paint to the next (there is one canvas window).
CanvasFrame& canvasWindowFrame();

/// Frees the canvas window's kept back buffer (memory ran out, or the design was closed); the
/// next paint makes a new one.
void releaseCanvasBuffer();

/// The sheet point (mm) shown at canvas pixel (x, y).
Point screenToWorld(const View& v, int x, int y);
Point screenToWorld(const App& app, int x, int y);

/// Places the whole of `bounds` centred in a w × h pixel canvas (each side taken as at least
/// 100 px; a side of the bounds not above 1 mm is divided as if 1 mm). Sets scale and origin.
void fitView(View& v, const BBox& bounds, int w, int h);
/// Fits the current sheet into the canvas window; nothing without a schematic. No repaint.
void fitToWindow(App& app);

/// One wheel notch at canvas pixel (x, y): ×1.15 when `up`, else ÷1.15, clamped to
/// 0.15..80, keeping the sheet point under (x, y) in place.
void zoomAt(View& v, int x, int y, bool up);

/// The hit radius in mm for a scale: 2.2 pixels plus half a millimetre.
inline double hitRadius(double scale) { return 2.2 / scale + 0.5; }

/// The highlight a left click on `hit` gives: a net for a pin, wire or junction with a net,
/// a component for a component, nothing otherwise. Its `label` is the status text ("Net: …",
/// "Unconnected pin", "Component: …" or ""); `dim` is the caller's.
HighlightState clickHighlight(const Schematic& s, const HitResult& hit, bool dim);

/// True when `now` names another item than `before` (kind, index or pin differ).
bool hoverChanged(const HitResult& before, const HitResult& now);

/// A back buffer: a w × h 32-bit ARGB bitmap over pixels this object owns, which GDI+ draws into
/// in place.
class CanvasBitmap {
public:
    /// Every pixel starts as `fill`. get() is null when GDI+ cannot make the bitmap.
    CanvasBitmap(int w, int h, Gdiplus::ARGB fill);
    ~CanvasBitmap();
    CanvasBitmap(const CanvasBitmap&) = delete;
    CanvasBitmap& operator=(const CanvasBitmap&) = delete;
    Gdiplus::GpBitmap* get() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// Sets the pixels of [left, right) × [top, bottom), cut to the bitmap, to `argb`.
    void fill(int left, int top, int right, int bottom, Gdiplus::ARGB argb);
    /// Moves the picture dx pixels right and dy down; what it uncovers keeps its old pixels.
    void shift(int dx, int dy);
    /// The pixels under the graphics, for the painter's direct fills of [left, right) × [top, bottom).
    PixelSurface surface(int left, int top, int right, int bottom);

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<Gdiplus::ARGB[]> pixels_;
    Gdiplus::GpBitmap* bitmap_ = nullptr;
};

/// The canvas's background of a theme as ARGB: opaque, each channel × 255 truncated.
Gdiplus::ARGB canvasBackground(const Theme& theme);

/// Draws the canvas content onto `g`, the graphics of a w × h pixel buffer already filled with
/// canvasBackground: the sheet under the view's transform with the highlight and the hover
/// ring, or the invitation text without a schematic. Leaves the world transform reset.
/// `surface`, when given, describes the buffer's pixels and the part of them being painted.
void paintCanvas(Gdiplus::GpGraphics* g, const App& app, int w, int h, const PixelSurface* surface = nullptr);

/// A back buffer holding the whole paint of a w × h pixel canvas; null for an empty area or
/// when GDI+ cannot make the buffer.
std::unique_ptr<CanvasBitmap> renderCanvasBitmap(const App& app, int w, int h);

/// The canvas's back buffer kept from one paint to the next. A paint normally draws it whole;
/// while the user drags the view, only the view's origin changes between two paints, so the
/// picture already drawn is moved by whole pixels and only the strips it uncovers are drawn.
/// Drawing a sheet whole takes tens of milliseconds under Wine, a strip a few. UI thread only.
class CanvasFrame {
public:
    /// The buffer brought up to date for a w × h canvas showing `app`; null for an empty area or
    /// when GDI+ cannot make it. The picture is moved rather than redrawn only when scrollNext was
    /// called since the last update, a drag is under way, the schematic, sheet, scale, theme,
    /// highlight and hover are those of the last update, and the origin moved by a whole number
    /// of pixels; anything else draws it whole. The buffer lives until the next update.
    CanvasBitmap* update(const App& app, int w, int h);
    /// Allows the next update to move the picture (a drag move asks for it).
    void scrollNext() { scrollable_ = true; }
    /// True when the last update moved the picture instead of drawing it whole.
    bool lastScrolled() const { return lastScrolled_; }
    /// Frees the buffer; the next update draws a new one whole.
    void release() { bitmap_.reset(); }

private:
    void drawPart(const App& app, int left, int top, int right, int bottom);
    bool sameContent(const App& app) const;

    std::unique_ptr<CanvasBitmap> bitmap_;
    bool scrollable_ = false;
    bool lastScrolled_ = false;
    // What the buffer shows.
    const Schematic* schematic_ = nullptr;
    View view_;
    std::string theme_;
    HighlightState highlight_;
    HitResult hover_;
};

}  // namespace vq
