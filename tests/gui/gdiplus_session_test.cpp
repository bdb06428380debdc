// GDI+ shut down the way the windowed interface does it: after a paint has left
// the canvas's back buffer and the kept font families alive, none of them may be
// left when GDI+ goes, and painting works again in a later session.
#include "gui/gdiplus_session.h"

#include "gui/canvas.h"
#include "sample.h"
#include "sheet_view.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

/// Paints the canvas window's kept buffer as a paint message does: the sample at fit, then
/// nothing open (the invitation text) into a buffer of its own. Returns the kept buffer.
CanvasBitmap* paintLikeTheCanvas(App& app, int w, int h) {
    app.render = std::make_unique<RenderContext>();
    app.render->settings = &app.settings;
    app.schematic = loadBuiltInSample();
    if (!app.schematic) return nullptr;
    fitView(app.view, sheetViewBounds(*app.schematic, 0), w, h);
    CanvasBitmap* kept = canvasWindowFrame().update(app, w, h);
    App empty;
    empty.render = std::make_unique<RenderContext>();
    empty.render->settings = &empty.settings;
    EXPECT_TRUE(renderCanvasBitmap(empty, w, h));
    return kept;
}

TEST(GdiPlusSession, FreesOurKeptObjectsBeforeShuttingDown) {
    for (int round = 0; round < 2; ++round) {  // the second round paints in a new session
        GdiPlusSession session;
        ASSERT_TRUE(session.started());
        App app;
        CanvasBitmap* kept = paintLikeTheCanvas(app, 400, 300);
        ASSERT_TRUE(kept && kept->get()) << "round " << round;
        Gdiplus::ARGB corner = 0;
        Gdiplus::DllExports::GdipBitmapGetPixel(kept->get(), 0, 0, &corner);
        EXPECT_EQ(corner >> 24, 0xffu) << "round " << round << ": the buffer was painted";
        // The back buffer and at least one font family outlive the paint.
        EXPECT_GE(keptGdiPlusObjects(), 2) << "round " << round;

        session.shutdown();
        EXPECT_EQ(GdiPlusSession::keptAtLastShutdown(), 0) << "round " << round << ": alive at GdiplusShutdown";
        EXPECT_EQ(keptGdiPlusObjects(), 0) << "round " << round;
        session.shutdown();  // a second call does nothing
        EXPECT_EQ(GdiPlusSession::keptAtLastShutdown(), 0);
    }
}

}  // namespace
}  // namespace vq
