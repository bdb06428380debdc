// The vocabulary the reports use for parts and pins: the letter prefix of a
// reference designator, the kind word of a placed part and the display label
// of an electrical pin type. All three are pure functions of their argument,
// never fail and are safe to call from any thread.
#pragma once

#include "model.h"

#include <string>

namespace vq {

/// The characters of `ref` before its first ASCII digit, case kept; "" when `ref` is empty
/// or starts with a digit, the whole text when it has no digit.
std::string refPrefix(const std::string& ref);

/// The kind word of a part ("resistor", "voltage regulator", "power symbol", ... or
/// "component" when nothing fits), chosen from its power flag, reference prefix (exact case),
/// value and library id.
std::string classifyComponent(const Component& c);

/// The display label of a pin type token ("power_in" gives "Power input"); any other text,
/// the empty one included, is returned unchanged (the match is case-sensitive).
std::string pinTypeLabel(const std::string& type);

}  // namespace vq
