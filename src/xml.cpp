#include "xml.h"

#include "text_number.h"
#include "tree_arena.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vq {

static_assert(sizeof(XmlNode) == 48, "an element is four views of 12 bytes");
static_assert(std::is_trivially_copyable<XmlNode>::value, "elements are copied as plain bytes");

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

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

[[noreturn]] void failNamed(const char* prefix, std::string_view name) {
    throw std::runtime_error(prefix + std::string(name) + ">");
}

// A size that fits the 32 bits a view has for it (a text of 4 GiB or more cannot be read).
std::uint32_t checkedSize(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("XML text too large");
    return static_cast<std::uint32_t>(n);
}

// True when the text at `pos` starts with the n bytes of `lit`.
bool lookingAt(std::string_view t, std::size_t pos, const char* lit, std::size_t n) {
    return pos <= t.size() && t.size() - pos >= n && std::memcmp(t.data() + pos, lit, n) == 0;
}

// The position behind the next `needle` searched from `pos`, or the end of the text.
std::size_t skipPast(std::string_view t, std::size_t pos, const char* needle, std::size_t n) {
    const std::size_t at = t.find(std::string_view(needle, n), pos);
    return at == std::string_view::npos ? t.size() : at + n;
}

// skipXmlMisc on a plain view: the position behind a comment, processing instruction or document
// type declaration starting at `pos`, or `pos` itself when none starts there.
std::size_t skipMisc(std::string_view t, std::size_t pos) {
    if (lookingAt(t, pos, "<!--", 4)) return skipPast(t, pos, "-->", 3);
    if (lookingAt(t, pos, "<?", 2)) return skipPast(t, pos, "?>", 2);
    if (lookingAt(t, pos, "<!DOCTYPE", 9) || lookingAt(t, pos, "<!doctype", 9)) {
        // An internal subset in [...] may hold ">" of its own declarations.
        long long brackets = 0;
        for (std::size_t i = pos; i < t.size(); ++i) {
            if (t[i] == '[') {
                ++brackets;
            } else if (t[i] == ']') {
                --brackets;
            } else if (t[i] == '>' && brackets < 1) {
                return i + 1;
            }
        }
        return t.size();
    }
    return pos;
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

// True when [b, e) holds a byte that decoding could change.
inline bool needsDecoding(const char* b, const char* e) {
    return std::memchr(b, '&', static_cast<std::size_t>(e - b)) != nullptr;
}

constexpr std::uint32_t kTagBit = 0x80000000u;

// Reads the next attribute of a start tag that has been read once already (so it is known to be
// well formed), from p up to end (the "/" or ">" closing the tag). False at the end.
bool nextAttribute(const char*& p, const char* end, std::string_view& name, std::string_view& raw) {
    while (p != end && isSpaceByte(*p)) ++p;
    if (p == end) return false;
    const char* const n = p;
    while (p != end && isNameByte(*p)) ++p;
    name = std::string_view(n, static_cast<std::size_t>(p - n));
    const char* q = p;
    while (q != end && isSpaceByte(*q)) ++q;
    if (q == end || *q != '=') {  // a bare name: an empty value
        raw = std::string_view();
        return true;
    }
    ++q;
    while (isSpaceByte(*q)) ++q;
    const char quote = *q;
    const char* const v = ++q;
    while (*q != quote) ++q;
    raw = std::string_view(v, static_cast<std::size_t>(q - v));
    p = q + 1;
    return true;
}

}  // namespace

struct XmlDocument::Storage {
    std::string ownedText;  // the text the elements view, when the document owns it
    TreeArena arena;        // elements, attributes, decoded and joined texts
};

// Builds one document in a single pass over the text, without recursion. The elements still open
// and the children read so far of each wait on a stack (`pending_`); when an element closes, its
// children move as one run into the document's arena, where they stay. An element's text is a
// view of its one piece of character data when it has only one that needs no decoding; otherwise
// its pieces are joined on a second stack (`joined_`) and copied out when it closes.
class XmlBuilder {
public:
    XmlBuilder(std::string_view text, XmlDocument::Storage& storage) : t_(text), storage_(storage) {
        storage.arena.sizeFor(text.size());
    }

    // Reads the element at `pos`, which lies `depth` levels below the root; sets `pos` behind it.
    XmlNode read(std::size_t& pos, int depth) {
        if (depth > kMaxDepth) fail("XML nesting too deep");
        pos_ = pos;
        pending_.clear();
        open_.clear();
        joined_.clear();
        if (!startElement()) {
            while (!open_.empty()) step(depth);
        }
        pos = pos_;
        return pending_[0];
    }

    static XmlDocument finish(const XmlNode& root, std::shared_ptr<XmlDocument::Storage> storage) {
        XmlDocument doc;
        static_cast<XmlNode&>(doc) = root;
        doc.storage_ = std::move(storage);
        return doc;
    }

private:
    struct Open {
        std::size_t self;         // index of the element in pending_
        bool joining = false;     // its text is being joined on joined_, from joinedStart
        std::size_t joinedStart = 0;
    };

    bool atEnd() const { return pos_ >= t_.size(); }

    static XmlText textView(const char* data, std::size_t size) {
        XmlText v;
        v.data_ = data;
        v.size_ = checkedSize(size);
        return v;
    }

    // One step of an open element's content, at pos_.
    void step(int depth) {
        if (atEnd()) failNamed("unterminated element <", pending_[open_.back().self].name.view());
        const char* const base = t_.data();
        const char* const end = base + t_.size();
        const char* p = base + pos_;
        if (*p != '<') {
            // Character data up to the next "<"; most runs between elements are a line break.
            const char* const b = p;
            while (p != end && *p != '<') ++p;
            addText(b, p, true);
            pos_ = static_cast<std::size_t>(p - base);
            return;
        }
        const char next = end - p >= 2 ? p[1] : '\0';
        if (next == '/') {
            // The closing tag's name is not checked against the element's.
            const void* const gt = std::memchr(p, '>', static_cast<std::size_t>(end - p));
            pos_ = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) + 1 - base) : t_.size();
            closeElement();
        } else if (next == '!' && lookingAt(t_, pos_, "<![CDATA[", 9)) {
            // Without "]]>" the content runs to the end, and the next step reports the element.
            const std::size_t start = pos_ + 9;
            const std::size_t close = t_.find("]]>", start);
            const std::size_t stop = close == std::string_view::npos ? t_.size() : close;
            addText(base + start, base + stop, false);
            pos_ = close == std::string_view::npos ? t_.size() : close + 3;
        } else {
            if (next == '!' || next == '?') {
                const std::size_t after = skipMisc(t_, pos_);
                if (after != pos_) {
                    pos_ = after;
                    return;
                }
            }
            if (depth + static_cast<int>(open_.size()) > kMaxDepth) fail("XML nesting too deep");
            startElement();
        }
    }

    // Reads a start tag at pos_ and pushes its element; true when it is an empty element ("/>"),
    // which is then complete.
    bool startElement() {
        if (atEnd() || t_[pos_] != '<') fail("expected element");
        const std::size_t start = ++pos_;
        while (pos_ < t_.size() && isNameByte(t_[pos_])) ++pos_;
        if (pos_ == start) fail("bad element name");
        pending_.emplace_back();
        pending_.back().name = textView(t_.data() + start, pos_ - start);
        const bool empty = readAttributes();
        if (!empty) open_.push_back(Open{pending_.size() - 1});
        return empty;
    }

    // Reads the attributes after the element name up to the end of the start tag and checks them;
    // the element on top of pending_ keeps the tag's text to read them from, or, when a value
    // needs decoding, a run of decoded attributes. True for an empty element ("/>").
    bool readAttributes() {
        const char* const base = t_.data();
        const char* const end = base + t_.size();
        const char* p = base + pos_;
        const char* const first = p;
        const char* last = p;  // the end of the last attribute
        bool decode = false;
        bool empty = false;
        for (;;) {
            while (p != end && isSpaceByte(*p)) ++p;
            if (p == end) fail("unterminated tag");
            const char ch = *p;
            if (ch == '/' || ch == '>') {
                // "/" is taken as "/>" without looking at the second byte.
                empty = ch == '/';
                p = !empty ? p + 1 : end - p >= 2 ? p + 2 : end;
                break;
            }
            const char* const nameStart = p;
            while (p != end && isNameByte(*p)) ++p;
            if (p == nameStart) failNamed("bad attribute in <", pending_.back().name.view());
            last = p;
            while (p != end && isSpaceByte(*p)) ++p;
            if (p == end || *p != '=') continue;
            ++p;
            while (p != end && isSpaceByte(*p)) ++p;
            if (p == end || (*p != '"' && *p != '\'')) fail("unquoted attribute");
            const char quote = *p;
            const char* const value = ++p;
            while (p != end && *p != quote) ++p;
            if (p == end) fail("unterminated attribute");
            if (!decode && std::memchr(value, '&', static_cast<std::size_t>(p - value))) decode = true;
            last = ++p;
        }
        pos_ = static_cast<std::size_t>(p - base);
        if (last != first) keepAttributes(first, last, decode);
        return empty;
    }

    // Gives the element on top of pending_ its attributes, which lie in [first, last).
    void keepAttributes(const char* first, const char* last, bool decode) {
        XmlAttrs& out = pending_.back().attrs;
        if (!decode) {
            out.data_ = first;
            out.size_ = checkedSize(static_cast<std::size_t>(last - first));
            if (out.size_ & kTagBit) throw std::length_error("XML start tag too long");
            out.size_ |= kTagBit;
            return;
        }
        std::size_t count = 0;
        std::string_view name, raw;
        for (const char* p = first; nextAttribute(p, last, name, raw);) ++count;
        XmlAttr* placed = storage_.arena.place<XmlAttr>(count);
        std::size_t i = 0;
        for (const char* p = first; nextAttribute(p, last, name, raw); ++i) {
            std::string_view value = raw;
            if (!raw.empty() && std::memchr(raw.data(), '&', raw.size())) {
                std::string decoded;
                appendDecoded(decoded, raw.data(), raw.data() + raw.size());
                char* copy = storage_.arena.place<char>(decoded.size());
                std::memcpy(copy, decoded.data(), decoded.size());
                value = std::string_view(copy, decoded.size());
            }
            new (&placed[i]) XmlAttr(name, value);
        }
        out.data_ = placed;
        out.size_ = checkedSize(count);
        if (out.size_ & kTagBit) throw std::length_error("XML start tag too long");
    }

    // Appends character data [b, e) to the text of the innermost open element, decoded when
    // `decode` is set (CDATA content is taken as written).
    void addText(const char* b, const char* e, bool decode) {
        if (b == e) return;
        Open& o = open_.back();
        XmlText& text = pending_[o.self].text;
        const bool changes = decode && needsDecoding(b, e);
        if (!o.joining && text.empty() && !changes) {
            text = textView(b, static_cast<std::size_t>(e - b));
            return;
        }
        if (!o.joining) {
            o.joining = true;
            o.joinedStart = joined_.size();
            joined_.append(text.data(), text.size());
        }
        if (changes) appendDecoded(joined_, b, e);
        else joined_.append(b, e);
    }

    // Closes the innermost open element: its children and joined text move into the arena.
    void closeElement() {
        const Open o = open_.back();
        open_.pop_back();
        XmlNode& node = pending_[o.self];
        const std::size_t count = pending_.size() - o.self - 1;
        if (count) {
            XmlNode* placed = storage_.arena.place<XmlNode>(count);
            std::memcpy(static_cast<void*>(placed), &pending_[o.self + 1], count * sizeof(XmlNode));
            node.children.data_ = placed;
            node.children.size_ = checkedSize(count);
        }
        if (o.joining) {
            const std::size_t size = joined_.size() - o.joinedStart;
            char* copy = storage_.arena.place<char>(size);
            std::memcpy(copy, joined_.data() + o.joinedStart, size);
            node.text = textView(copy, size);
            joined_.resize(o.joinedStart);
        }
        pending_.resize(o.self + 1);
    }

    std::string_view t_;
    XmlDocument::Storage& storage_;
    std::size_t pos_ = 0;
    std::vector<XmlNode> pending_;      // open elements and the children read so far of each
    std::vector<Open> open_;            // the open elements, outermost first
    std::string joined_;                // texts being joined, outermost element's first
};

namespace {

// Reads the element at `pos` of a text already held by (or borrowed for) `storage`.
XmlDocument readDocument(std::shared_ptr<XmlDocument::Storage> storage, std::string_view text,
                         std::size_t& pos, int depth) {
    XmlBuilder builder(text, *storage);
    const XmlNode root = builder.read(pos, depth);
    return XmlBuilder::finish(root, std::move(storage));
}

XmlDocument readWhole(std::shared_ptr<XmlDocument::Storage> storage, std::string_view text) {
    std::size_t pos = lookingAt(text, 0, "\xEF\xBB\xBF", 3) ? 3 : 0;  // UTF-8 byte order mark
    for (;;) {
        while (pos < text.size() && isSpaceByte(text[pos])) ++pos;
        if (pos >= text.size()) fail("empty XML document");
        const std::size_t after = skipMisc(text, pos);
        if (after == pos) break;
        pos = after;
    }
    if (text[pos] != '<') fail("junk before root element");
    return readDocument(std::move(storage), text, pos, 0);
}

}  // namespace

XmlDocument parseXml(const std::string& text) { return parseXml(std::string(text)); }

XmlDocument parseXml(std::string&& text) {
    auto storage = std::make_shared<XmlDocument::Storage>();
    storage->ownedText = std::move(text);
    const std::string_view view = storage->ownedText;
    return readWhole(std::move(storage), view);
}

XmlDocument parseXmlBorrowed(std::string_view text) {
    return readWhole(std::make_shared<XmlDocument::Storage>(), text);
}

XmlDocument parseXmlElement(XmlCursor& cursor, int depth) {
    auto storage = std::make_shared<XmlDocument::Storage>();
    storage->ownedText = cursor.text;
    const std::string_view view = storage->ownedText;
    std::size_t pos = std::min(cursor.pos, view.size());
    XmlDocument doc = readDocument(std::move(storage), view, pos, depth);
    cursor.pos = pos;
    return doc;
}

std::size_t XmlDocument::structureBytes() const { return storage_ ? storage_->arena.bytes() : 0; }

bool skipXmlMisc(XmlCursor& c) {
    const std::size_t after = skipMisc(c.text, c.pos);
    if (after == c.pos) return false;
    c.pos = after;
    return true;
}

std::string decodeXmlEntities(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    appendDecoded(out, s.data(), s.data() + s.size());
    return out;
}

template <typename Visit>
void XmlAttrs::forEach(Visit visit) const {
    if (size_ & kTagBit) {
        const char* p = static_cast<const char*>(data_);
        const char* const end = p + (size_ & ~kTagBit);
        std::string_view name, raw;
        while (nextAttribute(p, end, name, raw)) visit(name, raw);
    } else {
        const XmlAttr* a = static_cast<const XmlAttr*>(data_);
        for (std::uint32_t i = 0; i < size_; ++i) visit(a[i].name(), a[i].value());
    }
}

bool XmlAttrs::lookup(std::string_view attrName, std::string_view& value) const {
    // A later attribute of the same name wins, so every one is looked at.
    bool found = false;
    forEach([&](std::string_view name, std::string_view v) {
        if (name == attrName) {
            value = v;
            found = true;
        }
    });
    return found;
}

bool XmlAttrs::after(std::string_view prev, bool strict, XmlAttr& out) const {
    bool found = false;
    forEach([&](std::string_view name, std::string_view v) {
        if (strict ? name <= prev : name < prev) return;
        if (!found || name <= out.name()) out = XmlAttr(name, v);  // "<=": the last of equal names
        found = true;
    });
    return found;
}

XmlAttrs::const_iterator XmlAttrs::begin() const {
    const_iterator it;
    it.owner_ = this;
    it.atEnd_ = !after(std::string_view(), false, it.current_);
    return it;
}

XmlAttrs::const_iterator XmlAttrs::find(std::string_view attrName) const {
    const_iterator it;
    it.owner_ = this;
    std::string_view value;
    if (lookup(attrName, value)) {
        // The iterator's position is the attribute's name: the last occurrence, as after() picks.
        it.atEnd_ = !after(attrName, false, it.current_);
    }
    return it;
}

std::size_t XmlAttrs::count(std::string_view attrName) const {
    std::string_view value;
    return lookup(attrName, value) ? 1 : 0;
}

std::size_t XmlAttrs::size() const {
    std::size_t n = 0;
    for (const_iterator it = begin(); it != end(); ++it) ++n;
    return n;
}

std::map<std::string, std::string> XmlAttrs::toMap() const {
    std::map<std::string, std::string> out;
    for (const XmlAttr& a : *this) out.emplace_hint(out.end(), a.name(), a.value());
    return out;
}

std::string XmlNode::attr(const char* attrName, const std::string& def) const {
    std::string_view value;
    return attrs.lookup(attrName, value) ? std::string(value) : def;
}

double XmlNode::attrNumber(const char* attrName, double def) const {
    std::string_view raw;
    double value = def;
    return attrs.lookup(attrName, raw) && readCNumber(raw, value) ? value : def;
}

const XmlNode* XmlNode::child(const char* tag) const {
    const std::string_view want(tag);
    for (const XmlNode& c : children)
        if (c.name == want) return &c;
    return nullptr;
}

std::vector<const XmlNode*> XmlChildren::operator()(const char* tag) const {
    std::vector<const XmlNode*> out;
    const std::string_view want(tag);
    for (const XmlNode& c : *this)
        if (c.name == want) out.push_back(&c);
    return out;
}

}  // namespace vq
