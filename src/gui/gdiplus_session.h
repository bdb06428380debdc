// GDI+ for the windowed interface: started once by guiMain and shut down only
// after every GDI+ object of ours that outlives one paint has been freed.
//
// Most GDI+ objects live within one paint (the painter's pens, brushes and
// fonts). Two kinds live longer: the canvas window's kept back buffer, and the
// font families looked up once (a look-up by name walks the installed fonts).
// Each is counted while it lives, so a shutdown can make sure none is left:
// an object freed after GdiplusShutdown is freed by a library that has gone.
//
// UI thread only (the canvas and the painter run there).
#pragma once

#include <windows.h>
#include <gdiplus.h>

namespace vq {

/// The font families kept from their first use until GDI+ shuts down.
enum class KeptFamily { Consolas, CourierNew, GenericMonospace, GenericSansSerif, Count };

/// The family, looked up on first use since the last release; null when the system has none.
/// A failed look-up is not repeated until the next release.
Gdiplus::GpFontFamily* keptFontFamily(KeptFamily which);

/// Counts one more (+1) or one fewer (-1) live GDI+ object of ours that may outlive a paint.
void countKeptGdiPlusObject(int delta);
/// How many such objects are alive now.
int keptGdiPlusObjects();

/// Frees every GDI+ object of ours that outlives a paint: the canvas window's back buffer and
/// the kept font families. Safe to call again; later paints make them anew.
void releaseKeptGdiPlusObjects();

/// GDI+ from construction to shutdown() or destruction, whichever comes first. Shutting down
/// first frees our kept objects (releaseKeptGdiPlusObjects), so that every road out of the
/// windowed interface (a normal close, a failed start, an exception) frees them in time.
class GdiPlusSession {
public:
    GdiPlusSession();
    ~GdiPlusSession() { shutdown(); }
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;

    /// True when GDI+ started.
    bool started() const { return token_ != 0; }
    /// Frees our kept objects, then shuts GDI+ down. Does nothing the second time.
    void shutdown() noexcept;

    /// How many of our kept objects were still alive when GDI+ was last shut down through a
    /// session (0 unless something escaped the release); -1 before any shutdown.
    static int keptAtLastShutdown();

private:
    ULONG_PTR token_ = 0;
};

}  // namespace vq
