// JSON views of a loaded design for the command line and the assistant's tools:
// one pin, one component, one net, a list of rule-check findings, the whole design.
//
// Every builder only reads the model and returns a new value; keys come out sorted
// when written (the library's object type orders them). Counts are JSON unsigned
// integers, positions are arrays of two strings [x, y] made by formatNumber with
// two decimals ("101.6", "50"), flags such as "dnp" are written only when true.
// Write the values with jsonText (json_text.h) so that text that is not valid
// UTF-8 cannot make the writer throw.
#pragma once

#include "erc.h"
#include "model.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace vq {

/// Pin `pin` of component `component`, null when either index names nothing: "number",
/// "name", "type", "net" (the net's name, "" on no net), "net_pins" (pin count of its net)
/// when on a net, "no_connect"/"hidden" when set.
nlohmann::json pinJson(const Schematic& s, int component, int pin);

/// Component `component`, null when the index names nothing: "ref", "value", "kind",
/// "footprint", "sheet" (name), "pin_count", "library", "position_mm", "pins" (pin objects);
/// "description" and "datasheet" when given, "dnp"/"power_symbol" when set; "unit" when
/// above 1 or `full`; "properties" when `full`.
nlohmann::json componentJson(const Schematic& s, int component, bool full);

/// Net `net`, null when the index names nothing: "name", "power", "name_source", "pin_count",
/// "wire_segments", "sheets" (names), "pins" (pin-reference objects); "bus" when set,
/// "aliases" when any; "labels" when `full`.
nlohmann::json netJson(const Schematic& s, int net, bool full);

/// The findings as an array of objects with "severity", "code", "message", "sheet" (name),
/// "at_mm", and "ref"/"net" when the finding names a component/net.
nlohmann::json issuesJson(const Schematic& s, const std::vector<ErcIssue>& issues);

/// The whole design: title-block strings, "format", "path", "sheets" ({"name","file"}),
/// "components" and "nets" (full objects) and "warnings"; the title-block comment is left out.
nlohmann::json schematicJson(const Schematic& s);

}  // namespace vq
