// Axis-aligned boxes of the model: one per component (body and pins) and one
// per sheet (Schematic::sheetBounds, defined with these). Both readers compute
// the component boxes after reading and the sheet boxes after the nets.
// Every box starts empty and grows point by point; an empty result means
// "nothing here" and callers must treat it so.
#pragma once

#include "model.h"

namespace vq {

/// The box of one component: its body graphics (a circle by its full extent, texts not at all)
/// and both ends of every pin; the position widened by 2.54 when there are none; then widened
/// by 0.3 on every side. The field texts never count.
BBox componentBounds(const Component& component);

/// Stores componentBounds of every component of `sch` into its `bounds`.
void computeComponentBounds(Schematic& sch);

}  // namespace vq
