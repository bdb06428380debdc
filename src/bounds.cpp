/*
 * Computes bounding boxes: each part's box from its graphics and pin ends plus a margin, and each
 * sheet's box from the stored part boxes and the wires, labels, texts, drawings and sheet symbols
 * on it. computeComponentBounds must run first, since sheetBounds reads Component::bounds instead
 * of recomputing them.
 */
#include "bounds.h"

namespace vq {

BBox componentBounds(const Component& component) {
    BBox box;
    for (const Graphic& g : component.graphics) {
        // Text graphics never widen a part's box.
        if (g.kind == GraphicKind::Text) continue;
        // Centre (10,5) with radius 2 adds the corners (8,3) and (12,7).
        if (g.kind == GraphicKind::Circle) {
            if (g.points.empty()) continue;
            const Point& c = g.points[0];
            box.add(c.x - g.radius, c.y - g.radius);
            box.add(c.x + g.radius, c.y + g.radius);
            continue;
        }
        for (const Point& p : g.points) box.add(p.x, p.y);
    }
    for (const Pin& pin : component.pins) {
        box.add(pin.x, pin.y);
        box.add(pin.x2, pin.y2);
    }
    // A part with nothing drawn gets a 5.08-wide square around its origin, so its box is never
    // empty.
    if (box.empty()) {
        box.add(component.x - 2.54, component.y - 2.54);
        box.add(component.x + 2.54, component.y + 2.54);
    }
    box.minX -= 0.3;
    box.minY -= 0.3;
    box.maxX += 0.3;
    box.maxY += 0.3;
    return box;
}

void computeComponentBounds(Schematic& sch) {
    for (Component& c : sch.components) c.bounds = componentBounds(c);
}

BBox Schematic::sheetBounds(int sheet) const {
    BBox box;
    // An out-of-range sheet index gives an empty box.
    if (sheet < 0 || sheet >= static_cast<int>(sheets.size())) return box;
    for (const Component& c : components)
        if (c.sheet == sheet) box.add(c.bounds);
    for (const Wire& w : wires) {
        if (w.sheet != sheet) continue;
        box.add(w.x1, w.y1);
        box.add(w.x2, w.y2);
    }
    for (const Label& l : labels)
        if (l.sheet == sheet) box.add(l.x, l.y);
    for (const Text& t : texts)
        if (t.sheet == sheet) box.add(t.x, t.y);
    for (const Graphic& g : drawings) {
        // Drawings carry their sheet index in `unit`.
        if (g.unit != sheet) continue;
        for (const Point& p : g.points) box.add(p.x, p.y);  // a circle's one point is its centre
    }
    for (const SheetSymbol& s : sheetSymbols) {
        if (s.sheet != sheet) continue;
        box.add(s.x, s.y);
        box.add(s.x + s.width, s.y + s.height);
    }
    return box;
}

}  // namespace vq
