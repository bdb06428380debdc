/*
 * Keeps a table of font families, each looked up on its first request, and a running count of the
 * GDI+ objects that outlive a paint, and brackets GDI+ startup and shutdown. keptFontFamily fills
 * a slot once and adds one to the count when the look-up succeeds. releaseKeptGdiPlusObjects frees
 * the canvas buffer and every family and resets the table, so later requests look up again.
 * shutdown releases first, records what the count still shows, then shuts GDI+ down.
 */
#include "gdiplus_session.h"

#include "canvas.h"

namespace vq {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kFamilies = static_cast<int>(KeptFamily::Count);

struct KeptFamilies {
    GpFontFamily* family[kFamilies] = {};
    // Marks a slot as tried even when the look-up failed, so a missing family is not searched for
    // again until the next release.
    bool looked[kFamilies] = {};
};

KeptFamilies& keptFamilies() {
    static KeptFamilies kept;
    return kept;
}

int& keptCount() {
    static int count = 0;
    return count;
}

int& keptAtShutdown() {
    // -1 means no shutdown through a session has happened yet, which keeps it apart from a
    // shutdown that left none.
    static int count = -1;
    return count;
}

GpFontFamily* lookUp(KeptFamily which) {
    GpFontFamily* f = nullptr;
    // Starts as a failure so the Count case, which makes no call, returns null.
    GpStatus status = GenericError;
    switch (which) {
    case KeptFamily::Consolas:
        status = GdipCreateFontFamilyFromName(L"Consolas", nullptr, &f);
        break;
    case KeptFamily::CourierNew:
        status = GdipCreateFontFamilyFromName(L"Courier New", nullptr, &f);
        break;
    case KeptFamily::GenericMonospace:
        status = GdipGetGenericFontFamilyMonospace(&f);
        break;
    case KeptFamily::GenericSansSerif:
        status = GdipGetGenericFontFamilySansSerif(&f);
        break;
    case KeptFamily::Count:
        break;
    }
    if (status != Ok) return nullptr;
    return f;
}

}  // namespace

GpFontFamily* keptFontFamily(KeptFamily which) {
    const int i = static_cast<int>(which);
    if (i < 0 || i >= kFamilies) return nullptr;
    KeptFamilies& kept = keptFamilies();
    if (!kept.looked[i]) {
        kept.looked[i] = true;
        kept.family[i] = lookUp(which);
        if (kept.family[i]) countKeptGdiPlusObject(1);
    }
    return kept.family[i];
}

void countKeptGdiPlusObject(int delta) { keptCount() += delta; }

int keptGdiPlusObjects() { return keptCount(); }

void releaseKeptGdiPlusObjects() {
    releaseCanvasBuffer();
    KeptFamilies& kept = keptFamilies();
    for (int i = 0; i < kFamilies; ++i) {
        if (kept.family[i]) {
            GdipDeleteFontFamily(kept.family[i]);
            countKeptGdiPlusObject(-1);
        }
        kept.family[i] = nullptr;
        kept.looked[i] = false;
    }
}

GdiPlusSession::GdiPlusSession() {
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // A failed start leaves token_ at 0, so started() is false and shutdown does nothing.
    if (GdiplusStartup(&token, &input, nullptr) == Ok) token_ = token;
}

void GdiPlusSession::shutdown() noexcept {
    if (!token_) return;
    releaseKeptGdiPlusObjects();
    // Recorded after the release but before GdiplusShutdown, so a nonzero value means an object
    // was still counted when the library went.
    keptAtShutdown() = keptGdiPlusObjects();
    GdiplusShutdown(token_);
    token_ = 0;
}

int GdiPlusSession::keptAtLastShutdown() { return keptAtShutdown(); }

}  // namespace vq
