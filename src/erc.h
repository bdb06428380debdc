// The electrical rule check: fifteen rules over a loaded design, each finding
// a vq::ErcIssue with a severity, a rule code, a message and a place.
//
// The check only reads the model. It relies on the nets, pin references and
// no-connect flags that loading left there (the connectivity builder for KiCad
// designs, the file's own nets for Eagle) and never rebuilds connectivity.
//
// Six passes run in a fixed order, each only for the rules whose switch in
// vq::ErcSettings is on:
//   1. nets:       NET_SINGLE_PIN, POWER_NOT_DRIVEN, OUTPUT_CONFLICT,
//                  POWER_OUT_CONFLICT, POWER_SYMBOL_FLOATING, LABEL_FLOATING,
//                  LABEL_SINGLE (per net, in that order; bus nets are skipped)
//   2. pins:       PIN_UNCONNECTED over all pins, then NC_CONNECTED
//   3. wire ends:  WIRE_DANGLING
//   4. references: REF_UNANNOTATED per component, then REF_DUPLICATE
//   5. net names:  NET_NAME_CASE
//   6. hierarchy:  SHEET_PIN_UNMATCHED, HIER_LABEL_UNMATCHED per sheet symbol
// The list is then sorted stably by severity: "error", "warning", then the
// rest ("info"), so findings of one severity keep pass order and loop order.
#pragma once

#include "model.h"
#include "settings.h"

#include <string>
#include <vector>

namespace vq {

/// One finding of the rule check; `sheet` is always a valid sheet index (0 when a rule
/// knows no better), `component` and `net` are indices or -1.
struct ErcIssue {
    std::string severity;  ///< "error", "warning" or "info"
    std::string code;      ///< rule code, e.g. "WIRE_DANGLING"
    std::string message;   ///< UTF-8 text for people
    Point at;              ///< where, in millimetres on `sheet`
    int sheet = 0;
    int component = -1;
    int net = -1;
};

/// Every finding of the rules switched on in `erc`, errors first, then warnings, then
/// infos, each group in pass order. Reads `sch` only, keeps no state, never reports an
/// error of its own; an empty design or all switches off give an empty list. Indices in
/// the model that point nowhere are passed over rather than followed. Safe to call from
/// several threads on one schematic.
std::vector<ErcIssue> runErc(const Schematic& sch, const ErcSettings& erc);

}  // namespace vq
