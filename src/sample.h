// The built-in sample design: a 555 LED blinker as KiCad schematic text, compiled
// into the program so that it can be opened without any file.
#pragma once

#include "model.h"

#include <memory>

namespace vq {

/// The sample's KiCad text: a constant, zero-terminated, valid for the whole run.
const char* sampleSchematicText();

/// Loads the sample as the KiCad file 555_blinker.kicad_sch; the design's path is
/// "<built-in sample>". No file is read, whatever the current folder holds: each call returns a
/// new, identical schematic.
std::shared_ptr<Schematic> loadBuiltInSample();

}  // namespace vq
