#include "xml.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The recursive element reader keeps its own frame small so that 500 levels fit
// comfortably on a 1 MB stack; the work with larger locals lives in helpers that
// must not be folded back into it.
#if defined(__GNUC__) || defined(__clang__)
#define VQ_XML_NOINLINE __attribute__((noinline))
#else
#define VQ_XML_NOINLINE
#endif

namespace vq {

// Growing a vector of nodes must move the nodes, never copy whole subtrees.
static_assert(std::is_nothrow_move_constructible<XmlNode>::value,
              "XmlNode must move without copying its subtree");

namespace {

constexpr int kMaxDepth = 500;

enum : unsigned char { kNameByte = 1, kSpaceByte = 2 };

struct ByteClasses {
    unsigned char of[256];
};

constexpr ByteClasses makeByteClasses() {
    ByteClasses t{};
    for (int c = 0; c < 256; ++c) {
        bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == ':' || c == '_';
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        t.of[c] = static_cast<unsigned char>((name ? kNameByte : 0) | (space ? kSpaceByte : 0));
    }
    return t;
}

constexpr ByteClasses kBytes = makeByteClasses();

inline bool isNameByte(char c) { return kBytes.of[static_cast<unsigned char>(c)] & kNameByte; }
inline bool isSpaceByte(char c) { return kBytes.of[static_cast<unsigned char>(c)] & kSpaceByte; }

[[noreturn]] VQ_XML_NOINLINE void fail(const char* message) { throw std::runtime_error(message); }

[[noreturn]] VQ_XML_NOINLINE void failNamed(const char* prefix, const std::string& name) {
    throw std::runtime_error(prefix + name + ">");
}

bool atEnd(const XmlCursor& c) { return c.pos >= c.text.size(); }

// True when the text at the cursor starts with the n bytes of `lit`.
bool lookingAt(const XmlCursor& c, const char* lit, std::size_t n) {
    return c.pos <= c.text.size() && c.text.size() - c.pos >= n &&
           std::memcmp(c.text.data() + c.pos, lit, n) == 0;
}

void skipSpace(XmlCursor& c) {
    while (c.pos < c.text.size() && isSpaceByte(c.text[c.pos])) ++c.pos;
}

// Moves the cursor behind the next `needle` (searched from the cursor), or to
// the end of the text when there is none.
void skipPast(XmlCursor& c, const char* needle, std::size_t n) {
    std::size_t at = c.text.find(needle, c.pos, n);
    c.pos = at == std::string::npos ? c.text.size() : at + n;
}

void appendUtf8(std::string& out, unsigned long v) {
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v > 0xFFFF) {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

// A numeric character reference: `digits` is everything after "&#" (at most
// nine bytes). Values that are not Unicode scalar values become "?", so the
// output stays valid UTF-8.
void appendCharRef(std::string& out, const char* digits, std::size_t n) {
    char buf[16];
    std::memcpy(buf, digits, n);
    buf[n] = '\0';
    int base = 10;
    const char* start = buf;
    if (buf[0] == 'x' || buf[0] == 'X') {
        base = 16;
        ++start;
    }
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, base);
    if (end == start || errno == ERANGE || v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        out += '?';
        return;
    }
    appendUtf8(out, static_cast<unsigned long>(v));
}

// Appends the bytes [b, e) to `out` with entity and character references resolved.
void appendDecoded(std::string& out, const char* b, const char* e) {
    while (b < e) {
        const char* amp = static_cast<const char*>(std::memchr(b, '&', static_cast<std::size_t>(e - b)));
        if (!amp) {
            out.append(b, e);
            return;
        }
        out.append(b, amp);
        // A reference name has at most nine bytes: the ";" is at most 10 bytes on.
        std::size_t window = std::min<std::size_t>(10, static_cast<std::size_t>(e - amp - 1));
        const char* semi = static_cast<const char*>(std::memchr(amp + 1, ';', window));
        if (!semi) {
            out += '&';
            b = amp + 1;
            continue;
        }
        const char* name = amp + 1;
        std::size_t n = static_cast<std::size_t>(semi - name);
        if (n == 2 && name[0] == 'l' && name[1] == 't') {
            out += '<';
        } else if (n == 2 && name[0] == 'g' && name[1] == 't') {
            out += '>';
        } else if (n == 3 && std::memcmp(name, "amp", 3) == 0) {
            out += '&';
        } else if (n == 4 && std::memcmp(name, "quot", 4) == 0) {
            out += '"';
        } else if (n == 4 && std::memcmp(name, "apos", 4) == 0) {
            out += '\'';
        } else if (n > 0 && name[0] == '#') {
            appendCharRef(out, name + 1, n - 1);
        } else {
            out.append(amp, semi + 1);
        }
        b = semi + 1;
    }
}

// Reads the attributes after the element name up to the end of the start tag.
// Returns true for an empty element ("/>"), false when content follows.
VQ_XML_NOINLINE bool readAttributes(XmlCursor& c, XmlNode& node) {
    const std::string& t = c.text;
    for (;;) {
        skipSpace(c);
        if (atEnd(c)) fail("unterminated tag");
        char ch = t[c.pos];
        if (ch == '/') {
            // Taken as "/>" without looking at the second byte.
            c.pos = std::min(c.pos + 2, t.size());
            return true;
        }
        if (ch == '>') {
            ++c.pos;
            return false;
        }
        std::size_t start = c.pos;
        while (c.pos < t.size() && isNameByte(t[c.pos])) ++c.pos;
        if (c.pos == start) failNamed("bad attribute in <", node.name);
        std::string key(t, start, c.pos - start);
        skipSpace(c);
        if (atEnd(c) || t[c.pos] != '=') {
            node.attrs.insert_or_assign(std::move(key), std::string());
            continue;
        }
        ++c.pos;
        skipSpace(c);
        if (atEnd(c) || (t[c.pos] != '"' && t[c.pos] != '\'')) fail("unquoted attribute");
        std::size_t close = t.find(t[c.pos], c.pos + 1);
        if (close == std::string::npos) fail("unterminated attribute");
        std::string value;
        appendDecoded(value, t.data() + c.pos + 1, t.data() + close);
        node.attrs.insert_or_assign(std::move(key), std::move(value));
        c.pos = close + 1;
    }
}

// Appends the character data at the cursor, up to the next "<", to `text`.
VQ_XML_NOINLINE void readCharData(XmlCursor& c, std::string& text) {
    const char* b = c.text.data() + c.pos;
    const char* end = c.text.data() + c.text.size();
    const char* lt = static_cast<const char*>(std::memchr(b, '<', static_cast<std::size_t>(end - b)));
    if (!lt) lt = end;
    appendDecoded(text, b, lt);
    c.pos = static_cast<std::size_t>(lt - c.text.data());
}

// Appends a CDATA section's content unchanged; without "]]>" it runs to the end.
VQ_XML_NOINLINE void readCData(XmlCursor& c, std::string& text) {
    std::size_t start = c.pos + 9;
    std::size_t close = c.text.find("]]>", start, 3);
    if (close == std::string::npos) {
        text.append(c.text, start, std::string::npos);
        c.pos = c.text.size();
    } else {
        text.append(c.text, start, close - start);
        c.pos = close + 3;
    }
}

// Reads one element into `node`. Children are built in place inside the
// parent's vector, so no subtree is ever copied or moved while parsing.
void readElement(XmlCursor& c, int depth, XmlNode& node) {
    if (depth > kMaxDepth) fail("XML nesting too deep");
    const std::string& t = c.text;
    if (atEnd(c) || t[c.pos] != '<') fail("expected element");
    std::size_t start = ++c.pos;
    while (c.pos < t.size() && isNameByte(t[c.pos])) ++c.pos;
    if (c.pos == start) fail("bad element name");
    node.name.assign(t, start, c.pos - start);
    if (readAttributes(c, node)) return;

    for (;;) {
        if (atEnd(c)) failNamed("unterminated element <", node.name);
        if (t[c.pos] != '<') {
            readCharData(c, node.text);
        } else if (lookingAt(c, "</", 2)) {
            // The closing tag's name is not checked against the element's.
            skipPast(c, ">", 1);
            return;
        } else if (lookingAt(c, "<![CDATA[", 9)) {
            readCData(c, node.text);
        } else if (!skipXmlMisc(c)) {
            node.children.emplace_back();
            readElement(c, depth + 1, node.children.back());
        }
    }
}

}  // namespace

XmlNode parseXml(const std::string& text) {
    XmlCursor c{text, 0};
    if (lookingAt(c, "\xEF\xBB\xBF", 3)) c.pos = 3;  // UTF-8 byte order mark
    for (;;) {
        skipSpace(c);
        if (atEnd(c)) fail("empty XML document");
        if (!skipXmlMisc(c)) break;
    }
    if (text[c.pos] != '<') fail("junk before root element");
    return parseXmlElement(c, 0);
}

XmlNode parseXmlElement(XmlCursor& cursor, int depth) {
    XmlNode node;
    readElement(cursor, depth, node);
    return node;
}

bool skipXmlMisc(XmlCursor& c) {
    if (lookingAt(c, "<!--", 4)) {
        skipPast(c, "-->", 3);
        return true;
    }
    if (lookingAt(c, "<?", 2)) {
        skipPast(c, "?>", 2);
        return true;
    }
    if (lookingAt(c, "<!DOCTYPE", 9) || lookingAt(c, "<!doctype", 9)) {
        // An internal subset in [...] may hold ">" of its own declarations.
        long long brackets = 0;
        const std::string& t = c.text;
        for (std::size_t i = c.pos; i < t.size(); ++i) {
            if (t[i] == '[') {
                ++brackets;
            } else if (t[i] == ']') {
                --brackets;
            } else if (t[i] == '>' && brackets < 1) {
                c.pos = i + 1;
                return true;
            }
        }
        c.pos = t.size();
        return true;
    }
    return false;
}

std::string decodeXmlEntities(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    appendDecoded(out, s.data(), s.data() + s.size());
    return out;
}

std::string XmlNode::attr(const char* attrName, const std::string& def) const {
    auto it = attrs.find(attrName);
    return it == attrs.end() ? def : it->second;
}

double XmlNode::attrNumber(const char* attrName, double def) const {
    auto it = attrs.find(attrName);
    if (it == attrs.end()) return def;
    const char* s = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s, &end);
    if (end == s || errno == ERANGE || !std::isfinite(v)) return def;
    return v;
}

const XmlNode* XmlNode::child(const char* tag) const {
    for (const XmlNode& c : children)
        if (c.name == tag) return &c;
    return nullptr;
}

std::vector<const XmlNode*> XmlChildren::operator()(const char* tag) const {
    std::vector<const XmlNode*> out;
    for (const XmlNode& c : *this)
        if (c.name == tag) out.push_back(&c);
    return out;
}

}  // namespace vq
