// The scene renderer: draws one sheet of a loaded schematic through a Painter,
// layer by layer, back to front:
//
//   1. background   a filled rectangle over the whole view
//   2. grid         2.54 mm lines, only when the settings' show_grid is set
//   3. graphics     the sheet's free drawings (never dimmed or highlighted)
//   4. sheet boxes  sub-sheet boxes with their name, file and pin names
//   5. wires        wires and bus segments; highlighted ones get a glow first
//   6. junctions    junction dots, then no-connect crosses, then bus entries
//   7. components   bodies, pins, pin numbers and names, fields, selection box
//   8. labels       net labels (global and hierarchical with a stub), then free texts
//
// Each layer draws only the items of the sheet asked for, in the order of the
// schematic's vectors, and sets every painter state it uses. Colours come from
// the context's theme; every text size is multiplied by the settings' font_scale.
// With a highlight state whose `dim` is set and whose `nets` is not empty, what
// lies outside the highlighted nets (and outside the selected or touched parts)
// is faded. The renderer only reads the schematic and keeps nothing between
// calls; an item without the points it needs is skipped.
#pragma once

#include "model.h"
#include "painter.h"

namespace vq {

/// Draws sheet `view.sheet` of `s`; `viewRect` is the part of the sheet (mm) the output shows.
/// `hl` may be null (nothing highlighted). A sheet index that names no sheet draws the background
/// (and the grid) only.
void renderSheet(const RenderContext& ctx, Painter& p, const Schematic& s, const View& view,
                 const BBox& viewRect, const HighlightState* hl);

/// True when `hl` fades items: it is given, `dim` is set, `nets` is not empty, and `net` is
/// negative or not among `nets`. `ctx` is not read.
bool shouldDim(const RenderContext& ctx, const HighlightState* hl, int net);
/// True when `hl` is given and holds `net` (which is not negative). `ctx` is not read.
bool isHighlighted(const RenderContext& ctx, const HighlightState* hl, int net);

/// The components layer: every component of `sheet`, deciding for each whether it is selected
/// (in hl->components) or faded (dim set, nets highlighted, and none of its pins touched).
void drawComponents(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
                    const HighlightState* hl);
/// One component `index`: body items, pins with their numbers and names, fields, and the dashed
/// selection box when `selected`. `dim` fades it to alpha 0.25; `hl` may be null.
void drawComponent(const RenderContext& ctx, Painter& p, const Schematic& s, int index, bool dim,
                   bool selected, const HighlightState* hl);

/// The settings a context draws with: its own, or the defaults when it has none.
const Settings& renderSettings(const RenderContext& ctx);
/// The palette a context draws with: its own, or "dark" when it has none.
const Theme& renderTheme(const RenderContext& ctx);

/// Draws text `s` as the painter's `text` does, one painter text per line: a "\n" ends a line (a
/// "\r" before it is dropped), the lines lie `spacing` × `size` apart across the text's
/// direction, and the block of lines stands on, centres on or hangs from `at` as `vAlign` says
/// for one line (the last line on the anchor, the middle one, or the first). A text of one line
/// is one painter call with the same arguments.
void drawText(Painter& p, const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
              int vAlign, bool bold, const Color& colour, double spacing);
/// The painter's vertical alignment for a text justified `vjust` in the model (-1 top, 0 centre,
/// 1 bottom): a top-justified text hangs below its anchor, a bottom-justified one stands on it.
inline int vAlignOfJustify(int vjust) { return vjust < 0 ? 1 : (vjust > 0 ? -1 : 0); }

}  // namespace vq
