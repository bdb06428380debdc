// The items of a KiCad sheet that carry texts: net labels, sheet pins, free texts, text boxes and
// the name and file fields of sheet boxes. Each is read together with the place where KiCad draws
// its text, so that the model holds it turned and justified as it is to be drawn, in sheet
// coordinates (Label::drawn; a Text's angle, justification and line pitch; a sheet box's
// nameField and fileField). A label's own position and angle stay those of the file: they are
// its connection point.
//
// How KiCad places these texts:
//   * Every text is read with the file's justification, centred where its effects name none
//     (only an item without effects keeps the justification its kind gives it), and is drawn
//     level or reading upward: an angle from 135 up to 225 degrees is drawn at 0, from 225 up to
//     315 at 90 (the justification is the file's, which already says which end sits on the
//     anchor: a KiCad 6 text at 180 is stored right-justified and is drawn level, ending there).
//   * A label runs from its anchor the way its angle and justification say (right, up, left or
//     down). A local label's text stands off its wire by the text offset ratio of the project
//     (0.15 by default) times its height plus its pen width: above a level wire, left of an
//     upright one. A global label's text sits past its outline (the label size ratio, 0.375 by
//     default, times its height, plus three quarters of its height for the pointed shapes), a
//     hierarchical label's and a sheet pin's past their flag (the offset plus one text width).
//   * A sheet pin's text runs from the edge it sits on into the box.
//   * A sheet's name and file fields are drawn at their own position, angle and size, and not
//     at all when hidden; a field turned past 90 degrees is drawn turned back, justified at its
//     other end, where it covers the same place.
//   * The lines of a text lie 1.61 text heights apart (KiCad's stroke font), times the line
//     spacing its font gives.
//   * A text box's text stands inside the box, its margins away from the edges it is justified
//     to (the file's margins, else half the border width plus three quarters of the text height).
//
// Nothing here throws on odd content: a missing child gives KiCad's default.
#pragma once

#include "model.h"
#include "sexpr.h"

namespace vq {

/// The project's drawing settings that place label texts (the project file's "schematic" /
/// "drawing" section); the defaults are those of a project that sets none.
struct KicadTextSettings {
    double textOffsetRatio = 0.15;  ///< a label text's distance from its wire, in text heights
    double labelSizeRatio = 0.375;  ///< room around a global label's text, in text heights
};

/// Baseline pitch of KiCad's stroke font for a text of several lines, in text heights.
constexpr double kKicadLinePitch = 1.68 * 0.9583;

/// Appends the `label`, `global_label` or `hierarchical_label` item as a Label of `kind` on
/// `sheet`, with the place its text is drawn.
void readKicadLabel(Schematic& sch, const SExpr& item, int sheet, LabelKind kind,
                    const KicadTextSettings& settings);

/// The `pin` item of a sheet box as a Label of kind SheetPin on `sheet`, belonging to the sheet
/// box of index `sheetSymbol`, with the place its text is drawn (not appended).
Label readKicadSheetPin(const SExpr& pin, int sheet, int sheetSymbol, const KicadTextSettings& settings);

/// Appends the `text` item (`box` false) or `text_box` item (`box` true) to sch.texts; a text box
/// first appends its frame to sch.drawings when it has a size. A text box's text stands at the
/// point inside its frame where it is drawn.
void readKicadText(Schematic& sch, const SExpr& item, int sheet, bool box);

/// A sheet box's name or file `property` as drawn: kind Text, its value as text, points[0] its
/// position when the property has one (no points otherwise), upright angle, justification, size,
/// bold and hidden flags.
Graphic readKicadSheetField(const SExpr& property);

}  // namespace vq
