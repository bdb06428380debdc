// Whether a net name reads like a supply or ground rail.
//
// Used for the power flag of nets whose name did not come from a power symbol:
// the connectivity builder applies it to every net it names, the Eagle reader
// to every net of the file not yet flagged.
#pragma once

#include <string>

namespace vq {

/// True when `name`, trimmed and compared without regard to ASCII case, looks like
/// a power or ground net: a leading '+' or '-', a known rail name (GND, VCC, 3V3, ...),
/// a voltage such as 1.8v (digits and points with exactly one 'v'), or a rail prefix
/// with a suffix (VCC_IO, vdd-core, IO_VCC, VCC1). False for the empty name.
/// Pure: keeps no state and never fails.
bool looksLikePowerNet(const std::string& name);

}  // namespace vq
