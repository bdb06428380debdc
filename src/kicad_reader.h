// The KiCad 6+ reader: turns the text of a .kicad_sch root file, and the
// sub-sheet files it names, into one complete Schematic with its component
// boxes, nets and sheet boxes.
//
// Sub-sheet files are looked for next to the sheet file that names them, then
// next to the root file, down to 12 levels below the root and at most 1000
// sheets in all. A backslash in a sheet's file name is a folder separator on
// every system, as KiCad reads it (sub\a.kicad_sch opens sub/a.kicad_sch); the
// name is kept and shown as written. Only regular files up to 512 MB are read.
// A sheet whose file is already being read higher up its own branch (the file
// itself, or A -> B -> A) would contain itself: it is not loaded again, with
// one warning naming the loop; a file used side by side loads once per use.
// Problems with a sub-sheet (missing, refused, unreadable, not a KiCad
// schematic, a loop) never fail the load: they become warnings of the
// schematic.
#pragma once

#include "kicad_context.h"
#include "model.h"

#include <memory>
#include <string>

namespace vq {

/// Sub-sheets are loaded down to this many levels below the root.
constexpr int kKicadMaxSheetDepth = 12;
/// No further sub-sheet is loaded once the design holds this many sheets.
constexpr int kKicadMaxSheets = 1000;

/// Reads a whole KiCad design from the root file's text; `path` names the root file (sub-sheets
/// are looked up relative to it, and the project file beside it, "x.kicad_pro" for
/// "x.kicad_sch", adds bus aliases). An empty path names no file: nothing beside it is read.
/// Returns the complete schematic, or null with one message in *err ("Parse error: …", "Not a
/// KiCad schematic (expected (kicad_sch ...))", or "out of memory" when memory ran out at any
/// stage); err may be null, and is left untouched on success. Never throws.
std::shared_ptr<Schematic> loadKicadFromText(const std::string& text, const std::string& path,
                                             std::string* err);

/// As loadKicadFromText for a text that is no file's content (the built-in sample): `name` names
/// the design and its root sheet's file, but no project file is read beside it and no file on
/// disk is taken for the root. Sub-sheets would still be looked up relative to `name`.
std::shared_ptr<Schematic> loadKicadTextWithoutFile(const std::string& text, const std::string& name,
                                                    std::string* err);

/// Reads one sheet file's text into sheet `sheet` of context.schematic, loading its sub-sheets.
/// Text that is not S-expressions or not a kicad_sch list leaves the sheet empty and adds a
/// warning naming `path`. Failures inside well-formed sheets (such as a library sub-symbol whose
/// unit is not a number) throw, to be reported by the caller.
void parseKicadSheet(KicadLoadContext& context, const std::string& text, const std::string& path,
                     int sheet);

/// The whole content of the file at the UTF-8 `path`, byte for byte. `ok` is false and the text
/// empty when the file cannot be opened or read, is not a regular file (a folder, device or pipe
/// is never read) or is larger than 512 MB; an empty file gives ok true.
std::string readFile(const std::string& path, bool& ok);

/// The prefix of `path` up to and including its last slash or backslash; empty when it has neither.
std::string directoryOf(const std::string& path);

}  // namespace vq
