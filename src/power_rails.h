// The power rails of a design: every power net with the pins that feed it and
// the pins that draw from it, largest rail first. Which nets are power nets
// was settled when the design was loaded (Net::power).
#pragma once

#include "model.h"

#include <string>
#include <vector>

namespace vq {

/// One power net with its sources and consumers.
struct PowerRail {
    int net = -1;                    ///< index into Schematic::nets
    std::string name;                ///< the net's name
    std::vector<PinRef> sources;     ///< pins that feed the rail, in the net's pin order
    std::vector<PinRef> consumers;   ///< "power_in" pins on the rail, in the net's pin order
    int pinCount = 0;                ///< pin references of the net, power symbols included
};

/// One rail per net that is a power net and not a bus, sorted by pinCount, largest first;
/// rails of equal pinCount keep net order. Power symbols are neither sources nor consumers.
/// A source is a "power_out" pin, or a pin of a voltage regulator whose name contains
/// "out" or "vo" (any case) and whose type is not "power_in". Empty without power nets.
std::vector<PowerRail> powerRails(const Schematic& s);

}  // namespace vq
