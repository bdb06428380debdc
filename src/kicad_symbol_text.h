// The texts of a placed KiCad symbol as KiCad draws them: its fields, the texts and text boxes of
// its library symbol, and the unit letters of its reference.
//
// A field or a symbol text is written in the symbol's own frame: its angle and justification are
// those of the unturned, unmirrored symbol. KiCad builds the text's box there (from the anchor,
// as the justification says), puts the box through the symbol's turn and mirror and draws the
// text centred in it, across or upward, never upside down. The box reaches from the anchor in a
// direction that the symbol's matrix turns without needing the text's width, so the same drawing
// is had by keeping the anchor and justifying the text towards where its box lies.
//
// Nothing here fails; every function only rewrites the texts it is given.
#pragma once

#include "kicad_placed.h"
#include "model.h"

#include <string>

namespace vq {

/// Turns `text` (kind Text; angle in degrees counter-clockwise, taken to the nearest quarter
/// turn, and justification as written in the frame of the symbol placed by `m`) into the text as
/// drawn on the sheet: its anchor stays; its angle becomes 0 (across) or 90 (reading upward);
/// hjust and vjust are negated where the symbol's turn and mirror take the text's box to the
/// other side of the anchor, so that the text lies where KiCad draws it. Centred stays centred.
void orientSymbolText(const SymbolMatrix& m, Graphic& text);

/// Anchors the text of a symbol's text box in its placed box as KiCad plots it. `text` holds two
/// points, the placed corners of the area inside the box's margins, its angle in degrees and its
/// justification as written; afterwards it holds one point, the anchor: its angle is the written
/// one (across or upward), toggled when the symbol is turned a quarter, and its justification is
/// kept and picks the edge (or middle) of the area the anchor lies on. With other than two
/// points the text is left as it is.
void anchorTextBoxText(const SymbolMatrix& m, Graphic& text);

/// KiCad's letters for unit `unit` of a symbol of several units: 1 is "A", 26 "Z", 27 "AA", 28
/// "AB", 53 "BA". Empty for a unit below 1.
std::string unitLetters(int unit);

}  // namespace vq
