#include "text_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// strtod as the C library reads the text (the tests run in the C locale), with its range errors
// and non-finite values turned into "no number", which is what readCNumber promises.
bool referenceNumber(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The plain decimals of schematic files take a fast path of their own; it must give the very
// bits strtod gives, on many random decimals of every length around its 15-digit limit.
TEST(TextNumber, DecimalsMatchStrtodBitForBit) {
    std::uint32_t seed = 2024;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const char* const tails[] = {"", "", "", "mm", "e", "e3", "E-2", ")", " 5", "x1", ".", "abc"};
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const unsigned shape = next() % 4;
        if (shape == 0) text += next() % 2 ? "-" : "+";
        const int digits = 1 + static_cast<int>(next() % 19);
        const int point = static_cast<int>(next() % (digits + 2)) - 1;  // -1: no point
        for (int i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + next() % 10);
        }
        if (point == digits) text += '.';
        text += tails[next() % (sizeof tails / sizeof tails[0])];

        double expected = -7, actual = -7;
        const bool expectedOk = referenceNumber(text, expected);
        const bool actualOk = vq::readCNumber(text, actual);
        ASSERT_EQ(actualOk, expectedOk) << text;
        if (!expectedOk) continue;
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << text;
        ASSERT_EQ(actual, expected) << text;
    }
}

}  // namespace
