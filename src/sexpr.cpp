#include "sexpr.h"

#include "text_number.h"
#include "tree_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

static_assert(sizeof(SExpr) == 16, "a node is two words");
static_assert(std::is_trivially_copyable<SExpr>::value, "nodes are copied as plain bytes");
static_assert(std::is_trivially_destructible<SExpr>::value, "node blocks are freed without a walk");

namespace {

// Byte classes for the scanner, indexed by the unsigned byte value.
enum : unsigned char {
    kSpace = 1,     // blank, \t, \n, \v, \f, \r
    kParen = 2      // ( or )
};

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) set(c, kSpace);
        set('(', kParen);
        set(')', kParen);
    }
    constexpr void set(char c, unsigned char cls) { of[static_cast<unsigned char>(c)] = cls; }
};

// Constant-initialised, so the reader works even from other files' static initialisers.
constexpr ByteClasses kClasses;

inline unsigned char classOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return classOf(c) == kSpace; }
inline bool endsBareAtom(char c) { return (classOf(c) & (kSpace | kParen)) != 0; }

// The first byte at or after p that is not white space. Runs of white space (a line break and
// the indentation after it) are common enough to be stepped over sixteen bytes at a time.
inline const char* skipSpace(const char* p, const char* end) {
    // Mostly a single blank separates two atoms.
    if (p == end || !isSpace(*p)) return p;
    if (++p == end || !isSpace(*p)) return p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // White space is a blank, or a byte from \t (9) to \r (13): b - 9 is at most 4 unsigned.
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
        const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        const int space = _mm_movemask_epi8(_mm_or_si128(control, blank));
        const unsigned other = ~static_cast<unsigned>(space) & 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
        p += 16;
    }
#endif
    while (p != end && isSpace(*p)) ++p;
    return p;
}

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// A size that fits the 31 bits a node has for it; a longer atom, or a list of more children,
// cannot be held (it would take gigabytes of text).
std::uint32_t checkedSize(std::size_t n) {
    if (n >= sexpr_detail::kListBit) throw std::length_error("S-expression node too large");
    return static_cast<std::uint32_t>(n);
}

}  // namespace

struct SExprTree::Storage {
    std::string ownedText;  // the text the nodes view, when the tree owns it
    TreeArena arena;        // the nodes and the unescaped strings
};

// Builds one tree in a single pass over the text. The children of the lists still open wait on a
// stack (`pending`), the innermost list's last; when a list closes, its children move as one run
// into the tree's arena, where they stay. So every list's children lie side by side, no node is
// allocated on its own, and nothing is ever moved again once placed.
class SExprBuilder {
public:
    SExprBuilder(std::string_view text, SExprTree::Storage& storage) : text_(text), storage_(storage) {
        storage.arena.sizeFor(text.size());
    }

    // Reads the node at `pos` (known not to be white space and not the end) at nesting depth
    // `level`; returns it and sets `pos` behind it.
    SExpr read(std::size_t& pos, int level) {
        const char* p = text_.data() + pos;
        const char* const end = text_.data() + text_.size();
        SExpr node;
        if (*p != '(') {
            p = readAtom(p, end, node);
        } else {
            if (level > kSExprMaxDepth) fail("nesting too deep");
            p = readList(p, end, level, node);
        }
        pos = static_cast<std::size_t>(p - text_.data());
        return node;
    }

private:
    // Room for `count` nodes side by side; they stay where they are for the tree's life.
    SExpr* placeNodes(std::size_t count) { return storage_.arena.place<SExpr>(count); }

    static void setText(SExpr& node, const char* data, std::size_t size) {
        node.text.slot_ = {data, checkedSize(size)};
    }

    static void setChildren(SExpr& node, const SExpr* data, std::size_t count) {
        node.isList = true;
        node.children.slot_ = {data, checkedSize(count) | sexpr_detail::kListBit};
    }

    // Reads an atom at p (not white space, not the end) into node; returns the position behind it.
    const char* readAtom(const char* p, const char* end, SExpr& node) {
        if (*p != '"') {
            const char* run = p;
            while (p != end && !endsBareAtom(*p)) ++p;
            setText(node, run, static_cast<std::size_t>(p - run));
            return p;
        }
        // A quoted string ends at the next unescaped quote (stepped over) or at the end of the text.
        // Most strings hold no backslash: they are found with two fast searches.
        node.quoted = true;
        const char* const first = ++p;
        const std::size_t rest = static_cast<std::size_t>(end - first);
        const char* quote = static_cast<const char*>(std::memchr(first, '"', rest));
        if (!quote) quote = end;
        if (!std::memchr(first, '\\', static_cast<std::size_t>(quote - first))) {
            setText(node, first, static_cast<std::size_t>(quote - first));
            return quote == end ? end : quote + 1;
        }
        std::size_t length = 0;
        bool escapes = false;
        while (p != end && *p != '"') {
            if (*p == '\\' && p + 1 != end) {
                escapes = true;
                ++p;
            }
            ++p;
            ++length;
        }
        const char* const last = p;
        if (p != end) ++p;
        if (!escapes) {
            setText(node, first, length);
            return p;
        }
        char* w = storage_.arena.place<char>(length);
        setText(node, w, length);
        for (const char* r = first; r != last; ++r) {
            // A backslash escapes the next byte; only at the end of the text can it stand alone.
            if (*r == '\\' && r + 1 != last) {
                const char escaped = *++r;
                *w++ = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                *w++ = *r;
            }
        }
        return p;
    }

    // Reads the list opening at p, which lies at depth `level` (at most the limit), into node.
    const char* readList(const char* p, const char* end, int level, SExpr& node) {
        pending_.clear();
        open_.clear();
        pending_.emplace_back();  // the list itself, at the bottom
        setChildren(pending_.back(), nullptr, 0);
        open_.push_back(0);
        ++p;
        for (;;) {
            p = skipSpace(p, end);
            if (p == end) fail("unbalanced parenthesis");
            const char c = *p;
            if (c == ')') {
                ++p;
                const std::size_t self = open_.back();
                open_.pop_back();
                const std::size_t count = pending_.size() - self - 1;
                SExpr* placed = count ? placeNodes(count) : nullptr;
                if (count)
                    std::memcpy(static_cast<void*>(placed), &pending_[self + 1], count * sizeof(SExpr));
                pending_.resize(self + 1);
                setChildren(pending_[self], placed, count);
                if (open_.empty()) break;
                continue;
            }
            if (c == '(') {
                // The new list lies one level below the innermost open one.
                if (level + static_cast<int>(open_.size()) > kSExprMaxDepth) fail("nesting too deep");
                ++p;
                open_.push_back(pending_.size());
                pending_.emplace_back();
                setChildren(pending_.back(), nullptr, 0);
                continue;
            }
            pending_.emplace_back();
            p = readAtom(p, end, pending_.back());
        }
        node = pending_[0];
        return p;
    }

    std::string_view text_;
    SExprTree::Storage& storage_;
    std::vector<SExpr> pending_;     // the open lists and the children read so far of each
    std::vector<std::size_t> open_;  // index in pending_ of each open list, outermost first

public:
    // Reads one node of `text` at `pos` into a tree over `storage` (which already holds the text
    // when the tree owns it); `pos` moves behind the node only on success.
    static SExprTree readTree(std::shared_ptr<SExprTree::Storage> storage, std::string_view text,
                              std::size_t& pos, int depth) {
        std::size_t at = pos < text.size() ? pos : text.size();
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at == text.size()) fail("unexpected end of file");
        SExprBuilder builder(text, *storage);
        const SExpr root = builder.read(at, depth < 0 ? 0 : depth);
        SExprTree tree;
        static_cast<SExpr&>(tree) = root;
        tree.storage_ = std::move(storage);
        pos = at;
        return tree;
    }
};

namespace {

SExprTree readTopList(std::shared_ptr<SExprTree::Storage> storage, std::string_view text) {
    std::size_t pos = 0;
    SExprTree tree = SExprBuilder::readTree(std::move(storage), text, pos, 0);
    if (!tree.isList) fail("expected a list at top level");
    return tree;
}

}  // namespace

SExprTree parseSExprNode(SExprCursor& cursor, int depth) {
    auto storage = std::make_shared<SExprTree::Storage>();
    storage->ownedText = cursor.text;
    const std::string_view text = storage->ownedText;
    return SExprBuilder::readTree(std::move(storage), text, cursor.pos, depth);
}

SExprTree parseSExpr(const std::string& text) { return parseSExpr(std::string(text)); }

SExprTree parseSExpr(std::string&& text) {
    auto storage = std::make_shared<SExprTree::Storage>();
    storage->ownedText = std::move(text);
    const std::string_view view = storage->ownedText;
    return readTopList(std::move(storage), view);
}

SExprTree parseSExprBorrowed(std::string_view text) {
    return readTopList(std::make_shared<SExprTree::Storage>(), text);
}

std::size_t SExprTree::structureBytes() const {
    return storage_ ? storage_->arena.bytes() : 0;
}

double SExpr::numberAt(std::size_t i, double def) const {
    if (i >= children.size() || children[i].isList) return def;
    double value = def;
    return readCNumber(children[i].text.view(), value) ? value : def;
}

std::string SExpr::textAt(std::size_t i, const std::string& def) const {
    if (i >= children.size() || children[i].isList) return def;
    return children[i].text.str();
}

namespace {

// True when `node` is a list whose first child is an atom of exactly the n bytes at name.
inline bool headIs(const SExpr& node, const char* name, std::size_t n) {
    if (!node.isList || node.children.empty()) return false;
    const SExpr& first = node.children[0];
    return !first.isList && first.text.size() == n &&
           (n == 0 || std::memcmp(first.text.data(), name, n) == 0);
}

}  // namespace

const SExpr* SExpr::findChild(const char* name) const {
    if (!name) return nullptr;
    const std::size_t n = std::strlen(name);
    const std::size_t count = children.size();
    for (std::size_t i = 1; i < count; ++i)
        if (headIs(children[i], name, n)) return &children[i];
    return nullptr;
}

std::vector<const SExpr*> SExpr::findChildren(const char* name) const {
    std::vector<const SExpr*> found;
    if (!name) return found;
    const std::size_t n = std::strlen(name);
    const std::size_t count = children.size();
    for (std::size_t i = 1; i < count; ++i)
        if (headIs(children[i], name, n)) found.push_back(&children[i]);
    return found;
}

std::string SExpr::childText(const char* name, std::size_t i, const std::string& def) const {
    const SExpr* child = findChild(name);
    return child ? child->textAt(i, def) : def;
}

}  // namespace vq
