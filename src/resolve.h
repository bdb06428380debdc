// Turning a short target text into nets: what users, the command line and the
// assistant type to name a place in the design.
//
// Forms, in order of precedence:
//   net:NAME          the nets that carry NAME exactly (prefix in any case)
//   REF<sep>PIN       one pin of a part; sep is tried as ".", "/", ":", " pin ", " "
//                     (R5.2, R5/2, R5:2, R5 pin 2, R5 2, U1.VCC); REF in its exact case,
//                     PIN an exact pin number or a pin name in any case
//   REF               every net a pin of the part lies on (exact case first, then any case)
//   NAME              the nets that carry NAME exactly; failing that, the nets that carry
//                     the first net name equal to it in any case, in that spelling
// A net carries its name, the name it had before a sheet path was added to make it unique
// ("BIAS_IN" of "/ch7/BIAS_IN") and its aliases. A name that several nets carry stands for
// all of them, in net order; a name with its sheet path reaches that one net. A part wins
// over a net of the same name; such a net is reached with "net:".
#pragma once

#include "model.h"

#include <string>
#include <vector>

namespace vq {

/// The first component whose reference equals `ref` exactly; failing that, the first that
/// equals it ignoring ASCII case; else -1.
int findComponentAnyCase(const Schematic& s, const std::string& ref);

/// Resolves `target` in `s`. `nets` is always emptied first. On success returns true,
/// fills `nets` with one or more distinct net indices and sets `label` ("net GND", "R5",
/// "U1.3 (VCC)", "net BIAS_IN (12 nets)"). On failure returns false, writes one message
/// into `*err` when `err` is not null, and leaves `label` unchanged except for a part with
/// no connected pin, where it already names the part. Never throws; reads the model only.
bool resolveTarget(const Schematic& s, const std::string& target, std::vector<int>& nets,
                   std::string& label, std::string* err);

}  // namespace vq
