// Off-screen GDI+ for the tests of the windowed interface: GDI+ started once
// per test process, and a bitmap with its graphics object whose pixels the
// tests read back. No window and no display are needed.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

namespace vqtest {

/// Starts GDI+ on the first call; it stays up until the process ends.
inline void ensureGdiPlus() {
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    (void)started;
}

/// A w × h 32-bit ARGB bitmap cleared to `background`, with an antialiased graphics object whose
/// world transform maps millimetres to pixels at `scale` (px/mm), origin at the top-left corner.
class OffscreenCanvas {
public:
    OffscreenCanvas(int w, int h, double scale, std::uint32_t background = 0xffffffff) : w_(w), h_(h) {
        using namespace Gdiplus::DllExports;
        ensureGdiPlus();
        GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &bitmap_);
        if (bitmap_) GdipGetImageGraphicsContext(bitmap_, &graphics_);
        if (graphics_) {
            GdipSetSmoothingMode(graphics_, Gdiplus::SmoothingModeAntiAlias);
            GdipGraphicsClear(graphics_, background);
            GdipScaleWorldTransform(graphics_, static_cast<Gdiplus::REAL>(scale),
                                    static_cast<Gdiplus::REAL>(scale), Gdiplus::MatrixOrderAppend);
        }
    }
    ~OffscreenCanvas() {
        if (graphics_) Gdiplus::DllExports::GdipDeleteGraphics(graphics_);
        if (bitmap_) Gdiplus::DllExports::GdipDisposeImage(bitmap_);
    }
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    bool ok() const { return graphics_ != nullptr; }
    Gdiplus::GpGraphics* graphics() const { return graphics_; }

    /// The pixel at (x, y) as 0xAARRGGBB; drawing is flushed first.
    std::uint32_t pixel(int x, int y) const {
        Gdiplus::DllExports::GdipFlush(graphics_, Gdiplus::FlushIntentionSync);
        Gdiplus::ARGB c = 0;
        Gdiplus::DllExports::GdipBitmapGetPixel(bitmap_, x, y, &c);
        return c;
    }
    /// How many pixels of the box [x0, x1) × [y0, y1) differ from `background`.
    int countInk(int x0, int y0, int x1, int y1, std::uint32_t background = 0xffffffff) const {
        Gdiplus::DllExports::GdipFlush(graphics_, Gdiplus::FlushIntentionSync);
        int n = 0;
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < h_; ++y) {
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < w_; ++x) {
                Gdiplus::ARGB c = 0;
                Gdiplus::DllExports::GdipBitmapGetPixel(bitmap_, x, y, &c);
                n += c != background;
            }
        }
        return n;
    }

private:
    int w_;
    int h_;
    Gdiplus::GpBitmap* bitmap_ = nullptr;
    Gdiplus::GpGraphics* graphics_ = nullptr;
};

inline int alphaOf(std::uint32_t c) { return static_cast<int>(c >> 24 & 0xff); }
inline int redOf(std::uint32_t c) { return static_cast<int>(c >> 16 & 0xff); }
inline int greenOf(std::uint32_t c) { return static_cast<int>(c >> 8 & 0xff); }
inline int blueOf(std::uint32_t c) { return static_cast<int>(c & 0xff); }

}  // namespace vqtest
