// Plain-text descriptions of one part or one net, as the inspector, the
// command line and the assistant show them.
//
// Levels: "minimal" gives a heading and counts, "verbose" adds hidden pins,
// per-pin net sizes, part values and properties; every other text, "standard"
// included, gives the standard form. The words are compared exactly.
#pragma once

#include "model.h"

#include <string>

namespace vq {

/// Text about component `component` of `s` at `level`: the heading line, then (not at
/// "minimal") footprint, description, datasheet, library/sheet line and one line per pin.
/// The "minimal" text ends without a line end; the others end with "\n". An index that
/// names no component gives "".
std::string componentDetails(const Schematic& s, int component, const std::string& level);

/// Text about net `net` of `s` at `level`: name and flags, counts, aliases, then (not at
/// "minimal") the name source and one line per connected pin. Every line ends with "\n".
/// An index that names no net gives "".
std::string netDetails(const Schematic& s, int net, const std::string& level);

}  // namespace vq
