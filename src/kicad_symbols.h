// KiCad library symbols: the `lib_symbols` section of a .kicad_sch file, read
// into LibSymbol records in symbol coordinates (millimetres, y up), and the
// small readers of KiCad sub-forms that the placed-symbol and sheet readers
// share (points, text effects, stroke and fill, the hidden flag, escaped text).
//
// Error policy: nothing here fails on odd content; a missing child gives the
// documented default and an unknown item is skipped. The one exception is a
// unit sub-symbol whose name does not end in two numbers (R_x_1):
// parseLibSymbols then throws std::runtime_error, which the reader entry turns
// into its "Parse error: …" message.
#pragma once

#include "model.h"
#include "sexpr.h"

#include <string>

namespace vq {

/// Appends every body item standing directly in `node` (children from index 1 on) to sym's
/// graphics and pins, each stamped with `unit` and `bodyStyle`: polyline, bezier (four control
/// points become 17 curve points), rectangle, circle, arc (flattened), text, text box and pin.
/// Other heads, and items marked private (the symbol editor's alone), are skipped; a polyline or
/// bezier with fewer than two points adds nothing. Lines, curves and arcs stay open Polylines
/// also when filled (their fill flags set). A text's angle is read in tenths of a degree, as
/// KiCad reads a symbol's text, and kept in degrees. A text box (`text_box`, or `textbox`) gives
/// its outline as a Polygon, unless the file draws it with neither border (a negative width) nor
/// fill, then its text as a Text with two points: the corners of the area inside the box's
/// margins (by default half the border plus three quarters of the text height), in which placing
/// the symbol anchors the text. A pin's name or number written at font size 0 is not shown.
void parseSymbolBody(const SExpr& node, int unit, int bodyStyle, LibSymbol& sym);

/// One item of parseSymbolBody: appends `item` to sym when it is a body item, else does nothing.
void parseSymbolBodyItem(const SExpr& item, int unit, int bodyStyle, LibSymbol& sym);

/// The first two numbers of node's child list `name`, as in (at x y) or (start x y); (0, 0)
/// when node is null or has no such child; a missing or unreadable number reads as 0.
Point childPoint(const SExpr* node, const char* name);

/// Applies an `effects` list to a text item: font size (height, else width, else 1.27), bold,
/// justification and hiding. Only what the effects say is changed; a null pointer changes nothing.
void parseEffects(const SExpr* effects, Graphic& g);

/// Applies the `stroke` width and `fill` type children of a drawing item to g
/// ("outline" sets fillOutline, "background" or "color" set fillBackground).
void parseStrokeFill(const SExpr& node, Graphic& g);

/// The hidden flag of a pin or property node: a bare `hide` word among its children, or a
/// `hide` child whose first word is not "no". False for a null node.
bool isHidden(const SExpr* node);

/// `s` with KiCad's escape words ({slash}, {colon}, {dblquote}, {bslash}, {space}, {lbrace},
/// {rbrace}) replaced, pair by pair in that order, until no word of the current pair is left.
std::string unescapeKicadText(std::string s);

/// Reads one `lib_symbols` section into sch.libSymbols and sch.libSymbolIndex (a name already
/// known, from this or an earlier sheet file, keeps its first definition), then runs one pass
/// over all library symbols collected so far that gives each empty derived symbol the items,
/// pin name and number flags and unit count of the symbol it extends, as KiCad's copy of the
/// parent does. A symbol's unit count is the highest unit of its sub-symbols' names (at least 1). Throws std::runtime_error when a unit sub-symbol's name does not end in
/// two numbers; symbols read before the failure stay in sch.
void parseLibSymbols(const SExpr& libSymbols, Schematic& sch);

}  // namespace vq
