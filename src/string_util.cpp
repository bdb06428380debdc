/*
 * Provides ASCII-only case folding, white-space trimming and a number formatter. lowerByte and
 * isSpace decide which bytes count, so the bytes of UTF-8 sequences pass through untouched.
 */
#include "string_util.h"

#include <algorithm>
#include <cstdio>

namespace vq {

namespace {

char lowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string toLower(std::string s) {
    for (char& c : s) c = lowerByte(c);
    return s;
}

std::string trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isSpace(s[begin])) ++begin;
    while (end > begin && isSpace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

std::string formatNumber(double value, int decimals) {
    char buf[64];
    // snprintf always uses the C locale's point here: the program never calls setlocale.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string out(buf);
    // Zeros are stripped only when there is a point, so "100" keeps its zeros. Example: 1.5 with 3
    // decimals prints "1.500" and becomes "1.5"; -0.001 with 2 decimals goes from "-0.00" to "-0."
    // to "-0", which is caught below.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    if (out == "-0") out = "0";
    return out;
}

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerByte(a[i]) != lowerByte(b[i])) return false;
    return true;
}

bool icontains(const std::string& text, const std::string& part) {
    // This check is needed: for an empty text, std::search would return end and report false.
    if (part.empty()) return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return lowerByte(a) == lowerByte(b); });
    return it != text.end();
}

}  // namespace vq
