// Two geometric questions about one sheet of a loaded schematic: which
// rectangle of it is worth showing (the SVG export sizes its document by it,
// the canvas fits the window to it), and what lies under a point (clicks and
// hover on the canvas). Both only read the schematic and never fail.
#pragma once

#include "model.h"
#include "painter.h"

#include <string>

namespace vq {

/// What hitTest found under a point.
struct HitResult {
    std::string kind = "none";  ///< "none", "pin", "junction", "wire", "label", "component", "sheet_symbol"
    int index = -1;             ///< the item's index in its vector; for a pin its component
    int sub = -1;               ///< the pin's index within its component, else -1
    int net = -1;               ///< the net of a pin, junction, wire or label, else -1
    Point pos;                  ///< the point standing for the hit; (0, 0) for "none"
};

/// The sheet's bounds with a margin of 6 % of their larger side (at least 5 mm) on every side.
/// A sheet with nothing on it, or an index that names no sheet, is taken as (0, 0)-(100, 100),
/// giving (-6, -6)-(106, 106); a box that is not proper is widened to include that square.
BBox sheetViewBounds(const Schematic& s, int sheet);

/// The item of `sheet` under `p` (sheet mm), looked for kind by kind until one hits: pins, then
/// junctions, then wires (each the nearest closer than `radius`, the first on ties), labels (the
/// first whose anchor is closer than 1.5 × radius), components (the smallest bounds holding `p`),
/// sheet boxes (the first holding `p`); else kind "none". `ctx` is not read.
HitResult hitTest(const RenderContext& ctx, const Schematic& s, int sheet, const Point& p, double radius);

}  // namespace vq
