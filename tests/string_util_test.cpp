#include "string_util.h"

#include <gtest/gtest.h>


namespace {

TEST(StringUtil, ToLowerChangesAsciiOnly) {
    EXPECT_EQ(vq::toLower("VCC_3V3"), "vcc_3v3");
    // "GRÖSSE" keeps its multi-byte Ö untouched.
    EXPECT_EQ(vq::toLower("GR\xC3\x96SSE"), "gr\xC3\x96sse");
    EXPECT_EQ(vq::toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(StringUtil, TrimRemovesOuterWhiteSpaceOnly) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},          // inner white space stays
        {"\xA0x\xA0", "\xA0x\xA0"},  // a high byte is never white space
    };
    for (const Row& r : rows) EXPECT_EQ(vq::trim(r.in), r.out) << '"' << r.in << '"';
}

TEST(StringUtil, FormatNumber) {
    struct Row { double v; int decimals; const char* out; };
    const Row rows[] = {
        {1.5, 3, "1.5"},
        {2.0, 2, "2"},
        {100.0, 0, "100"},          // no point: trailing zeros stay
        {-0.0001, 2, "0"},          // "-0.00" shortens to "-0", printed as "0"
        {-0.4, 0, "0"},
        {12.3456, 2, "12.35"},
        {-2.54, 2, "-2.54"},
        {0.5, -1, "0.5"},           // negative precision acts as six decimals
    };
    for (const Row& r : rows)
        EXPECT_EQ(vq::formatNumber(r.v, r.decimals), r.out) << r.v << " " << r.decimals;
    // A value wider than the buffer is cut at 63 characters.
    EXPECT_EQ(vq::formatNumber(1e300, 2).size(), 63u);
}

TEST(StringUtil, CaseInsensitiveCompare) {
    EXPECT_TRUE(vq::iequals("VCC", "vcc"));
    EXPECT_FALSE(vq::iequals("VCC ", "vcc"));  // no trimming
    EXPECT_FALSE(vq::iequals("\xC3\x96", "\xC3\xB6"));

    EXPECT_TRUE(vq::icontains("", ""));
    EXPECT_TRUE(vq::icontains("abc", ""));
    EXPECT_FALSE(vq::icontains("", "a"));
    EXPECT_TRUE(vq::icontains("Net-(R1-Pad2)", "r1-pad"));
    EXPECT_FALSE(vq::icontains("R1", "R10"));
}

}  // namespace
