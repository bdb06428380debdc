// Numbers in file texts (S-expression atoms, XML attribute values), read the way strtod reads
// them in the C locale, whatever the process locale is.
#pragma once

#include <string_view>

namespace vq {

/// Reads the number at the start of `text` like strtod in the C locale: leading white space
/// (blank, \t, \n, \v, \f, \r) skipped, an optional sign, then the longest decimal or "0x"
/// hexadecimal number prefix, the rest ignored ("12mm" gives 12). Returns false, leaving `out`
/// unchanged, when no number can be read, the value is out of range (overflow, or underflow below
/// the smallest normal double: strtod's range errors), or it is not finite (inf, nan).
bool readCNumber(std::string_view text, double& out);

}  // namespace vq
