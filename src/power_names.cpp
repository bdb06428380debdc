#include "power_names.h"

#include <cstddef>
#include <string_view>

namespace vq {

namespace {

// Rail names matched whole, without regard to case.
constexpr std::string_view kPowerNames[] = {
    "GND",  "VCC",  "VDD",  "VSS",  "VEE",  "VBUS",  "VBAT",  "VIN",   "VOUT",  "3V3",   "3.3V",
    "5V",   "12V",  "1V8",  "AGND", "DGND", "PGND",  "VREF",  "AVCC",  "AVDD",  "VPP",   "V+",
    "V-",   "PWR",  "VSYS", "VCORE", "VIO", "VDDA",  "VSSA",  "VDDIO", "VCCIO", "EARTH", "CHASSIS",
};

// Rail prefixes, in lower case; a name built on one of them with a separator
// or a short numeric suffix is a rail too.
constexpr std::string_view kPowerPrefixes[] = {
    "vcc", "vdd", "vss", "vee", "gnd", "vbus", "vbat", "vref", "avcc", "avdd",
};

char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The same white space as vq::trim.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The name trimmed, read with ASCII letters lowered. Every net of a design is
// tested, so the name is looked at in place instead of being copied.
class LoweredName {
public:
    explicit LoweredName(const std::string& s) {
        size_t begin = 0, end = s.size();
        while (begin < end && isSpace(s[begin])) ++begin;
        while (end > begin && isSpace(s[end - 1])) --end;
        text_ = std::string_view(s).substr(begin, end - begin);
    }

    size_t size() const { return text_.size(); }
    char operator[](size_t i) const { return lowerByte(text_[i]); }

    // Whether the characters from `pos` equal `t` lowered.
    bool matchesAt(size_t pos, std::string_view t) const {
        if (pos > size() || size() - pos < t.size()) return false;
        for (size_t i = 0; i < t.size(); ++i)
            if ((*this)[pos + i] != lowerByte(t[i])) return false;
        return true;
    }
    bool equals(std::string_view t) const { return size() == t.size() && matchesAt(0, t); }

private:
    std::string_view text_;
};

// Digits and points with exactly one 'v': 3v3, 1.8v, 24v, 0v, and a lone v.
bool isVoltage(const LoweredName& n) {
    int vs = 0;
    for (size_t i = 0; i < n.size(); ++i) {
        const char c = n[i];
        if (c == 'v')
            ++vs;
        else if (!isDigit(c) && c != '.')
            return false;
    }
    return vs == 1;
}

// The four prefix rules for one prefix p: p followed by '_' or '-'; '_' + p at the
// end with something before it; p plus at most two characters ending in a digit.
bool matchesPrefixRule(const LoweredName& n, std::string_view p) {
    const size_t k = p.size();
    if (n.matchesAt(0, p)) {
        if (n.size() > k && (n[k] == '_' || n[k] == '-')) return true;
        if (n.size() <= k + 2 && isDigit(n[n.size() - 1])) return true;
    }
    return n.size() > k + 1 && n[n.size() - k - 1] == '_' && n.matchesAt(n.size() - k, p);
}

}  // namespace

bool looksLikePowerNet(const std::string& name) {
    const LoweredName n(name);
    if (n.size() == 0) return false;
    if (n[0] == '+' || n[0] == '-') return true;
    for (std::string_view known : kPowerNames)
        if (n.equals(known)) return true;
    if (isVoltage(n)) return true;
    for (std::string_view prefix : kPowerPrefixes)
        if (matchesPrefixRule(n, prefix)) return true;
    return false;
}

}  // namespace vq
