// KiCad placed symbols: one `symbol` item of a sheet becomes a Component with
// its fields, flags and reference, and with the body graphics and pins of its
// library symbol turned into sheet coordinates.
//
// The reference is the Reference property, replaced by the instance data of
// newer files when they give one (the path equal to the sheet instance being
// read, else the last path holding the root uuid, else the first path). A
// symbol without instance data of its own takes its reference, unit, value
// and footprint from the legacy table of root files that write
// `symbol_instances` (KiCad 6, and the 2022 versions whose symbols hold
// placeholder references such as "R") when the table names this use of it;
// otherwise the table only finishes a reference still missing or unfinished
// (empty, or ending in "?"). A sheet file used by several sheet symbols gives
// each use its own references and units: by its instance path in newer
// files, by its full table key in older ones.
//
// The jumper pins of the library symbol (KiCad 10: duplicate pin numbers that
// are jumpers, jumper pin groups) become the component's `jumpers`, the sets of
// its placed pins that the part joins inside itself.
//
// In a design whose root file is older than version 20230221, a global power
// symbol whose first pin is a hidden power input with a name joins its supply
// by that name (its supplyName), as such files name the net; its value stays
// the file's Value, which is what the drawing of such a file shows.
//
// Fields are drawn as KiCad draws them (kicad_symbol_text.h): turned and
// justified for the symbol's orientation, the reference of a unit of a symbol
// of several units with its unit letter (U3A; `reference` itself stays U3),
// and an empty field (or "~", in files that write empty fields so) not at all.
// Pins show their name and number unless the library symbol hides them.
//
// Nothing here throws on odd content: a library symbol that is not in the
// schematic's index is drawn as a 5.08 mm box without pins and noted in the
// schematic's warnings.
#pragma once

#include "kicad_context.h"
#include "model.h"
#include "sexpr.h"

namespace vq {

/// The orientation of a placed symbol: p in symbol coordinates (y up) maps to the sheet offset
/// (a·p.x + b·p.y, c·p.x + d·p.y) (y down). The default is the unrotated, unmirrored symbol.
struct SymbolMatrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = -1;
};

/// The matrix of a symbol placed at `angle` degrees: the angle is taken to the nearest whole
/// degree; 90, 180 and 270 (after bringing it into 0..359) rotate, every other value leaves the
/// symbol unrotated. mirrorX negates the second row, mirrorY the first.
SymbolMatrix orientationMatrix(double angle, bool mirrorX, bool mirrorY);

/// M·p, without the component position.
Point transformPoint(const SymbolMatrix& m, const Point& p);

/// Reads one placed `symbol` node of sheet `sheet` and appends the component to
/// context.schematic->components; appends a warning when its library symbol is missing.
/// Uses context.rootUuid, context.instancePath and context.symbolInstances to pick the
/// reference; context.schematic must not be null. Never throws (std::bad_alloc aside).
void parseSymbolInstance(KicadLoadContext& context, const SExpr& node, int sheet);

}  // namespace vq
