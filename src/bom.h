// The two plain exports of a loaded design: the bill of materials (groups of the
// parts to be fitted, as rows or as CSV text) and the netlist text (every net with
// the part pins on it). All functions only read the model and never fail.
#pragma once

#include "model.h"

#include <string>
#include <vector>

namespace vq {

/// One group of the bill of materials: parts that share value, footprint and library id.
struct BomRow {
    std::string value;
    std::string footprint;
    std::string library;           ///< the common Component::libId
    std::string description;       ///< that of the last part counted in, in component order
    std::vector<std::string> refs; ///< distinct references, sorted in byte order (R1 R10 R2)
};

/// The groups of the parts to be fitted, sorted by their first reference (byte order).
/// Power symbols, parts out of the BOM, DNP parts and references beginning with "#" are
/// left out; a unit 2 or higher whose reference is already counted adds nothing. Rows
/// with equal first references keep the order of their (value, footprint, library) keys.
std::vector<BomRow> bomRows(const Schematic& s);

/// The bill of materials as CSV: the header "Qty,References,Value,Footprint,Library,Description"
/// and one line per row of bomRows, each ending in "\n"; the header alone when nothing is fitted.
std::string bomCsv(const Schematic& s);

/// `s` as one CSV field: in double quotes, with its quotes doubled, when it holds a comma,
/// a double quote, a line feed or a carriage return; otherwise (the empty text too) unchanged.
std::string csvQuote(const std::string& s);

/// The plain netlist: two comment lines with the title and the counts, an empty line, then
/// per net that is not a bus its name line and one line per pin of a part that is not a
/// power symbol (REF.number, name and raw type token).
std::string netlistText(const Schematic& s);

}  // namespace vq
