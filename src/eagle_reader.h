// The Eagle XML reader: turns the text of an Eagle schematic (.sch) into a complete Schematic.
//
// The file's libraries give each placed gate its drawing and pins; its nets, busses and pin
// references give the connectivity directly, so the connectivity builder of KiCad designs is
// not used. Every gate instance becomes one Component (all gates of a part share the part's
// name as reference); every pin that no net of the file mentions gets a net of its own named
// "Net-(" + reference + "-Pad" + pad + ")". The file's y-up frame is flipped to the model's
// y-down frame once, at the end of the load.
//
// Error policy: problems that stop the load are thrown inside the reader and turned into one
// message at its entry: "Not an Eagle file (root element is <NAME>)", "This Eagle file has no
// <schematic> (is it a board or library?)", "Eagle schematic has no sheets", or "XML parse
// error: " + the reason for malformed XML and any other failure on the way. Problems that
// leave a usable design (an instance of an unknown part, a symbol that cannot be found) become
// entries of Schematic::warnings. Nothing throws once the schematic is returned.
#pragma once

#include "model.h"

#include <memory>
#include <string>

namespace vq {

/// Reads an Eagle design from its XML text; `path` is the name the design is known by (its last
/// component becomes the title and every sheet's file). Returns the complete schematic, or null
/// with one message in *err (err may be null; untouched on success). Never throws.
std::shared_ptr<Schematic> loadEagleFromText(const std::string& text, const std::string& path,
                                             std::string* err);

}  // namespace vq
