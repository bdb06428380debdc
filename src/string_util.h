// Byte-wise text helpers used everywhere. They work on UTF-8 text but change
// only ASCII characters: bytes 0x80 and above are never white space and never
// change case. None of them fails.
#pragma once

#include <string>

namespace vq {

/// Copy of `s` with A-Z lowered; every other byte unchanged.
std::string toLower(std::string s);
/// `s` without leading and trailing blank, tab, LF, VT, FF and CR.
std::string trim(const std::string& s);
/// `value` printed with `decimals` decimals ("%.*f", point separator), then trailing
/// zeros and a trailing point removed; "-0" becomes "0".
std::string formatNumber(double value, int decimals);
/// True when both texts are equal after lowering ASCII letters.
bool iequals(const std::string& a, const std::string& b);
/// True when `part` is empty or occurs in `text`, ignoring ASCII case.
bool icontains(const std::string& text, const std::string& part);

}  // namespace vq
