#include "sexpr.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vq {

namespace {

// Byte classes for the scanner, indexed by the unsigned byte value.
enum : unsigned char {
    kSpace = 1,     // blank, \t, \n, \v, \f, \r
    kParen = 2      // ( or )
};

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[' '] = of['\t'] = of['\n'] = of['\v'] = of['\f'] = of['\r'] = kSpace;
        of['('] = of[')'] = kParen;
    }
};

// Constant-initialised, so the reader works even from other files' static initialisers.
constexpr ByteClasses kClasses;

inline unsigned char classOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return classOf(c) == kSpace; }
inline bool endsBareAtom(char c) { return (classOf(c) & (kSpace | kParen)) != 0; }

// The text as a plain byte range; p is the read position and never passes end.
struct Scanner {
    const char* begin;
    const char* p;
    const char* end;

    void skipSpace() {
        while (p != end && isSpace(*p)) ++p;
    }
};

// Reads a quoted string; p stands on the opening quote. The string ends at the next unescaped
// quote (stepped over) or at the end of the text. It is measured first, so that its text is
// allocated once at its exact size (assign and reserve may round a capacity up to twice the old).
void readQuoted(Scanner& s, std::string& out) {
    const char* const first = ++s.p;
    const char* last = first;  // the closing quote, or the end of the text
    std::size_t length = 0;
    bool escapes = false;
    while (last != s.end && *last != '"') {
        if (*last == '\\' && last + 1 != s.end) {
            escapes = true;
            ++last;
        }
        ++last;
        ++length;
    }
    s.p = last == s.end ? last : last + 1;
    if (!escapes) {
        out = std::string(first, length);
        return;
    }
    std::string text(length, '\0');
    char* w = &text[0];
    for (const char* r = first; r != last; ++r) {
        // A backslash escapes the next byte; only at the end of the text can it stand alone.
        if (*r == '\\' && r + 1 != last) {
            const char escaped = *++r;
            *w++ = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            *w++ = *r;
        }
    }
    out = std::move(text);
}

// Reads one atom at p (which is not at the end and not on white space) into node.
void readAtom(Scanner& s, SExpr& node) {
    if (*s.p == '"') {
        node.quoted = true;
        readQuoted(s, node.text);
        return;
    }
    const char* run = s.p;
    while (s.p != s.end && !endsBareAtom(*s.p)) ++s.p;
    node.text = std::string(run, static_cast<std::size_t>(s.p - run));
}

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// strtod in the C locale, for a whole atom text; false when no finite, in-range number can be read.
bool readNumber(const std::string& text, double& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && isSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own after ours, and no "0x" prefix.
    if (p == end || *p == '+' || *p == '-') return false;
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

// Steps over a quoted string (p on its opening quote) the way readQuoted reads it.
void skipQuoted(Scanner& s) {
    for (++s.p; s.p != s.end; ++s.p) {
        if (*s.p == '"') {
            ++s.p;
            return;
        }
        if (*s.p == '\\' && ++s.p == s.end) return;
    }
}

// First pass over the list opening at p: finds the errors, in reading order, and counts the
// children of every list in the order the lists open, so that the second pass can give each list
// a vector of exactly the right size.
std::vector<std::uint32_t> checkAndCount(Scanner s, int level) {
    std::vector<std::uint32_t> counts{0};
    std::vector<std::size_t> open{0};  // indices into counts of the lists not yet closed
    ++s.p;
    for (;;) {
        s.skipSpace();
        if (s.p == s.end) fail("unbalanced parenthesis");
        const char c = *s.p;
        if (c == ')') {
            ++s.p;
            open.pop_back();
            if (open.empty()) return counts;
            --level;
            continue;
        }
        std::uint32_t& count = counts[open.back()];
        if (count != UINT32_MAX) ++count;  // only a capacity hint, so saturating is harmless
        if (c == '(') {
            if (level >= kSExprMaxDepth) fail("nesting too deep");
            ++level;
            ++s.p;
            open.push_back(counts.size());
            counts.push_back(0);
        } else if (c == '"') {
            skipQuoted(s);
        } else {
            while (s.p != s.end && !endsBareAtom(*s.p)) ++s.p;
        }
    }
}

}  // namespace

// Lists are read in two passes without recursion: the first checks the text and counts children,
// the second builds the tree with an explicit stack of the open lists. A list only receives
// children while it is the innermost open one, so no vector of an outer open list grows while
// the stack points into it.
SExpr parseSExprNode(SExprCursor& cursor, int depth) {
    const std::string& text = cursor.text;
    const std::size_t start = cursor.pos < text.size() ? cursor.pos : text.size();
    Scanner s{text.data(), text.data() + start, text.data() + text.size()};

    s.skipSpace();
    if (s.p == s.end) fail("unexpected end of file");
    SExpr node;
    if (*s.p != '(') {
        readAtom(s, node);
        cursor.pos = static_cast<std::size_t>(s.p - s.begin);
        return node;
    }

    // A negative depth counts as 0: the tree then never grows deeper than the limit allows, which
    // keeps its (recursive) copy and destruction within a small, known stack.
    const int level = depth < 0 ? 0 : depth;
    if (level > kSExprMaxDepth) fail("nesting too deep");
    const std::vector<std::uint32_t> counts = checkAndCount(s, level);

    node.isList = true;
    node.children.reserve(counts[0]);
    std::vector<SExpr*> open{&node};
    std::size_t nextList = 1;
    ++s.p;
    for (;;) {
        s.skipSpace();
        if (s.p == s.end) fail("unbalanced parenthesis");  // ruled out by the first pass
        const char c = *s.p;
        if (c == ')') {
            ++s.p;
            open.pop_back();
            if (open.empty()) break;
            continue;
        }
        SExpr& child = open.back()->children.emplace_back();
        if (c == '(') {
            ++s.p;
            child.isList = true;
            child.children.reserve(counts[nextList++]);
            open.push_back(&child);
        } else {
            readAtom(s, child);
        }
    }
    cursor.pos = static_cast<std::size_t>(s.p - s.begin);
    return node;
}

SExpr parseSExpr(const std::string& text) {
    SExprCursor cursor{text, 0};
    SExpr node = parseSExprNode(cursor, 0);
    if (!node.isList) fail("expected a list at top level");
    return node;
}

double SExpr::numberAt(std::size_t i, double def) const {
    if (!isList || i >= children.size() || children[i].isList) return def;
    double value = def;
    return readNumber(children[i].text, value) ? value : def;
}

std::string SExpr::textAt(std::size_t i, const std::string& def) const {
    if (!isList || i >= children.size() || children[i].isList) return def;
    return children[i].text;
}

namespace {
const std::string& sharedEmptyText() {
    static const std::string empty;
    return empty;
}
}  // namespace

const std::string& SExpr::head() const { return atomAt(0); }

const std::string& SExpr::atomAt(std::size_t i) const {
    if (!isList || i >= children.size() || children[i].isList) return sharedEmptyText();
    return children[i].text;
}

const SExpr* SExpr::findChild(const char* name) const {
    if (!name || !isList) return nullptr;
    for (std::size_t i = 1; i < children.size(); ++i) {
        const SExpr& child = children[i];
        if (child.isList && child.head() == name) return &child;
    }
    return nullptr;
}

std::vector<const SExpr*> SExpr::findChildren(const char* name) const {
    std::vector<const SExpr*> found;
    if (!name || !isList) return found;
    for (std::size_t i = 1; i < children.size(); ++i) {
        const SExpr& child = children[i];
        if (child.isList && child.head() == name) found.push_back(&child);
    }
    return found;
}

std::string SExpr::childText(const char* name, std::size_t i, const std::string& def) const {
    const SExpr* child = findChild(name);
    return child ? child->textAt(i, def) : def;
}

}  // namespace vq
