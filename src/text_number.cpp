#include "text_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vq {

namespace {

inline bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The fast path for the plain decimals that fill schematic files ("1.27", "254", "-0.508"): at
// most 15 digits with an optional point, followed by no exponent. The digits make an integer held
// exactly in a double, and dividing it by an exact power of ten rounds once, so the result is the
// correctly rounded value strtod and from_chars give. False sends every other text to the full
// reader.
bool readPlainDecimal(const char* p, const char* end, double& out) {
    static const double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point; -1 while no point was seen
    for (; p != end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    // An exponent, or "0x", is left to the full reader.
    if (p != end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')) return false;
    const double value = static_cast<double>(mantissa);
    out = fraction > 0 ? value / kPowersOfTen[fraction] : value;
    return true;
}

}  // namespace

bool readCNumber(std::string_view text, double& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own after ours, and no "0x" prefix.
    if (p == end || *p == '+' || *p == '-') return false;
    double fast = 0;
    if (readPlainDecimal(p, end, fast)) {
        out = negative ? -fast : fast;
        return true;
    }
    double value = 0;
    std::from_chars_result result{};
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* digits = p + 2;
        if (digits != end && *digits != '+' && *digits != '-')
            result = std::from_chars(digits, end, value, std::chars_format::hex);
        else
            result.ec = std::errc::invalid_argument;
        if (result.ec == std::errc::invalid_argument) {  // "0x" without hex digits reads as the 0
            value = 0;
            result.ec = std::errc();
        }
    } else {
        result = std::from_chars(p, end, value, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument) return false;
    }
    if (result.ec != std::errc()) return false;  // overflow, or underflow to zero
    // Subnormal results are the underflow range error of strtod; inf and nan are not coordinates.
    const int kind = std::fpclassify(value);
    if (kind == FP_SUBNORMAL || kind == FP_INFINITE || kind == FP_NAN) return false;
    out = negative ? -value : value;
    return true;
}


}  // namespace vq
