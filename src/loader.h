// The front door of design loading: a path or a text in memory goes in, a complete
// schematic or a null pointer with one message comes out. The format is chosen
// from the first 512 bytes of the text, never from the file name.
#pragma once

#include "model.h"

#include <memory>
#include <string>

namespace vq {

/// Only this many leading bytes of a text are looked at to tell its format.
constexpr size_t kFormatProbeBytes = 512;

/// The message of a load (or a command) that ran out of memory at any stage.
constexpr const char* kOutOfMemory = "out of memory";

/// Reads the file at the UTF-8 `path` and loads it. Returns null with "Cannot read file: " + path
/// in *err when it cannot be opened; a folder, device or pipe adds " (not a regular file)" and a
/// file over 512 MB " (larger than 512 MB)", neither being read. Otherwise as
/// loadSchematicFromText. Running out of memory gives kOutOfMemory. err may be null; on success
/// *err is left untouched. Never throws.
std::shared_ptr<Schematic> loadSchematicFile(const std::string& path, std::string* err);

/// Tells the format from the first 512 bytes of `text` and hands it to that reader: "(kicad_sch"
/// to the KiCad reader, else "<eagle" or "<?xml" to the Eagle reader; a KiCad 5 file and anything
/// else are refused with one message in *err. `path` is the name the design is known by and where
/// files beside it are looked for; an empty path says the text is no file's, and no project file
/// is read for it. err may be null; on success *err is left untouched. Never throws.
std::shared_ptr<Schematic> loadSchematicFromText(const std::string& text, const std::string& path,
                                                 std::string* err);

}  // namespace vq
