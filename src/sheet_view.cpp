/*
 * Answers two geometric questions about one sheet: which rectangle to show, and what lies under a
 * point. sheetViewBounds pads the schematic's own sheet bounds and falls back to a fixed square
 * when those bounds are not a proper box. hitTest scans the schematic's vectors in a fixed
 * priority order, skipping items of other sheets, and returns at the first kind that hits. So a
 * pin always wins over a junction, wire, label, component or sheet box at the same spot.
 */
#include "sheet_view.h"

#include <algorithm>
#include <cmath>

namespace vq {

namespace {

double distance(const Point& a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

// Distance from p to the segment (x1, y1)-(x2, y2); a segment shorter than a nanometre is its
// first end point.
double segmentDistance(const Point& p, const Wire& w) {
    const double dx = w.x2 - w.x1, dy = w.y2 - w.y1;
    const double len2 = dx * dx + dy * dy;
    // The guard also keeps the projection below from dividing by zero.
    if (len2 < 1e-12) return distance(p, w.x1, w.y1);
    // The point is projected as t = ((p - start)·d) / |d|², clamped to [0, 1] so that a point
    // beyond an end measures to that end. Example: for (0,0)-(10,0) and p = (15,3), t = 1.5 clamps
    // to 1, giving hypot(5, 3).
    const double t = std::clamp(((p.x - w.x1) * dx + (p.y - w.y1) * dy) / len2, 0.0, 1.0);
    return distance(p, w.x1 + t * dx, w.y1 + t * dy);
}

// Inclusive on all four sides, so a point on the border counts as inside.
bool contains(double minX, double minY, double maxX, double maxY, const Point& p) {
    return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
}

HitResult hit(const char* kind, int index, int sub, int net, const Point& pos) {
    HitResult r;
    r.kind = kind;
    r.index = index;
    r.sub = sub;
    r.net = net;
    r.pos = pos;
    return r;
}

}  // namespace

BBox sheetViewBounds(const Schematic& s, int sheet) {
    BBox b = s.sheetBounds(sheet);
    if (!(b.maxX >= b.minX && b.maxY >= b.minY)) {
        // Written so that a NaN side gives way to the default square as well.
        b.minX = b.minX < 0 ? b.minX : 0;
        b.minY = b.minY < 0 ? b.minY : 0;
        b.maxX = b.maxX > 100 ? b.maxX : 100;
        b.maxY = b.maxY > 100 ? b.maxY : 100;
    }
    // Example: a box (0,0)-(200,100) has a larger side of 200, so m = 12 and the result is
    // (-12,-12)-(212,112). For a 50 mm box, 6 % is only 3, so the 5 mm floor applies.
    const double m = std::max(5.0, 0.06 * std::max(b.maxX - b.minX, b.maxY - b.minY));
    return {b.minX - m, b.minY - m, b.maxX + m, b.maxY + m};
}

HitResult hitTest(const RenderContext&, const Schematic& s, int sheet, const Point& p, double radius) {
    // limit shrinks to each closer pin found. When no pin hit, it still equals radius for the
    // junction scan. The strict < keeps the first item on ties.
    double limit = radius;
    int best = -1, bestPin = -1;
    for (size_t i = 0; i < s.components.size(); ++i) {
        const Component& c = s.components[i];
        if (c.sheet != sheet) continue;
        for (size_t k = 0; k < c.pins.size(); ++k) {
            const double d = distance(p, c.pins[k].x, c.pins[k].y);
            if (d < limit) {
                limit = d;
                best = static_cast<int>(i);
                bestPin = static_cast<int>(k);
            }
        }
    }
    if (best >= 0) {
        const Pin& pin = s.components[best].pins[bestPin];
        return hit("pin", best, bestPin, pin.net, {pin.x, pin.y});
    }

    for (size_t i = 0; i < s.junctions.size(); ++i) {
        const Junction& j = s.junctions[i];
        if (j.sheet != sheet) continue;
        const double d = distance(p, j.x, j.y);
        if (d < limit) {
            limit = d;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) {
        const Junction& j = s.junctions[best];
        return hit("junction", best, -1, j.net, {j.x, j.y});
    }

    // Both earlier scans missed, so best is -1 again here. A wire hit reports p itself, not a
    // point on the wire.
    double nearest = radius;
    for (size_t i = 0; i < s.wires.size(); ++i) {
        if (s.wires[i].sheet != sheet) continue;
        const double d = segmentDistance(p, s.wires[i]);
        if (d < nearest) {
            nearest = d;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return hit("wire", best, -1, s.wires[best].net, p);

    for (size_t i = 0; i < s.labels.size(); ++i) {
        const Label& l = s.labels[i];
        if (l.sheet == sheet && distance(p, l.x, l.y) < 1.5 * radius)
            return hit("label", static_cast<int>(i), -1, l.net, {l.x, l.y});
    }

    // best is -1 here. The first component whose bounds hold p is taken, and then only a strictly
    // smaller area replaces it, so a symbol nested inside another wins.
    double smallest = 0;
    for (size_t i = 0; i < s.components.size(); ++i) {
        const Component& c = s.components[i];
        const BBox& b = c.bounds;
        if (c.sheet != sheet || !contains(b.minX, b.minY, b.maxX, b.maxY, p)) continue;
        const double area = (b.maxX - b.minX) * (b.maxY - b.minY);
        if (best < 0 || area < smallest) {
            smallest = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return hit("component", best, -1, -1, {s.components[best].x, s.components[best].y});

    for (size_t i = 0; i < s.sheetSymbols.size(); ++i) {
        const SheetSymbol& b = s.sheetSymbols[i];
        if (b.sheet == sheet && contains(b.x, b.y, b.x + b.width, b.y + b.height, p))
            return hit("sheet_symbol", static_cast<int>(i), -1, -1, {b.x, b.y});
    }
    return HitResult{};
}

}  // namespace vq
