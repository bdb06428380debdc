// S-expression reader: turns text made of parenthesised lists, bare atoms and
// double-quoted strings into a tree, and answers the few typed questions the
// KiCad reader asks of it. It knows nothing about KiCad itself.
//
// The tree is built to be cheap to make and to walk: the nodes sit in a few
// large blocks, the children of one list side by side, and an atom's text is a
// view into the file's text, which the tree keeps alive (only a quoted string
// with escapes gets bytes of its own, in the same tree). So a node is small and
// trivially copied: an SExpr is a view that lives as long as the SExprTree it
// came from, and an SExprTree (what the readers return) owns everything.
//
// Error policy: the readers throw std::runtime_error with exactly one of the
// messages "unexpected end of file", "nesting too deep", "unbalanced
// parenthesis" or "expected a list at top level" (std::bad_alloc aside), and
// never return a partial tree. The queries on a node never throw (again,
// std::bad_alloc aside): a missing child, a child of the wrong kind or a text
// that is not a number gives the caller's default.
//
// Reading, walking and destroying use no recursion, whatever the nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

struct SExpr;
class SExprTree;

namespace sexpr_detail {

/// The one word a node stores for its text or its children: a pointer and a 31-bit size, the top
/// bit of which marks a list. Packed to 12 bytes so that a whole node takes 16.
struct __attribute__((packed, aligned(4))) Slot {
    const void* data;
    std::uint32_t size;
};

constexpr std::uint32_t kListBit = 0x80000000u;

}  // namespace sexpr_detail

/// The text of an atom: a read-only view of bytes owned by the tree. Empty for a list. It compares
/// with and converts to std::string_view; str() makes a std::string of it.
class SExprText {
public:
    std::size_t size() const { return slot_.size & sexpr_detail::kListBit ? 0 : slot_.size; }
    std::size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    const char* data() const { return static_cast<const char*>(slot_.data); }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](std::size_t i) const { return data()[i]; }
    char front() const { return data()[0]; }
    char back() const { return data()[size() - 1]; }
    std::string_view view() const { return std::string_view(size() ? data() : "", size()); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const SExprText& a, const SExprText& b) { return a.view() == b.view(); }
    friend bool operator==(const SExprText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const SExprText& b) { return a == b.view(); }
    friend bool operator!=(const SExprText& a, const SExprText& b) { return a.view() != b.view(); }
    friend bool operator!=(const SExprText& a, std::string_view b) { return a.view() != b; }
    friend bool operator!=(std::string_view a, const SExprText& b) { return a != b.view(); }
    friend std::ostream& operator<<(std::ostream& out, const SExprText& t) { return out << t.view(); }

private:
    friend class SExprBuilder;
    sexpr_detail::Slot slot_;
};

/// The children of a list, side by side in the tree: a read-only span with size, indexing and
/// iteration in order. Empty for an atom.
class SExprChildren {
public:
    std::size_t size() const {
        return slot_.size & sexpr_detail::kListBit ? slot_.size & ~sexpr_detail::kListBit : 0;
    }
    bool empty() const { return size() == 0; }
    const SExpr* data() const { return static_cast<const SExpr*>(slot_.data); }
    const SExpr* begin() const { return data(); }
    inline const SExpr* end() const;
    inline const SExpr& operator[](std::size_t i) const;
    const SExpr& front() const { return *data(); }
    inline const SExpr& back() const;

private:
    friend class SExprBuilder;
    sexpr_detail::Slot slot_;
};

/// One node of an S-expression tree: a list or an atom. A view into its SExprTree: copies are
/// cheap and stay valid as long as that tree lives.
struct SExpr {
    union {
        /// An atom's text (a quoted string without its quotes, escapes resolved); empty for a list.
        SExprText text;
        /// The elements of a list in order; empty for an atom.
        SExprChildren children;
    };
    bool isList = false;  ///< the node is a list
    bool quoted = false;  ///< the atom was written as a double-quoted string

    /// An empty atom.
    SExpr() : text() {}
    /// A node view copied from a tree that is about to die would dangle: keep the SExprTree itself.
    SExpr(SExprTree&&) = delete;
    SExpr& operator=(SExprTree&&) = delete;

    /// Child i as a number, read like strtod in the C locale (leading white space skipped, the
    /// longest number prefix read, the rest ignored, so "12mm" gives 12). Returns def when this is
    /// not a list, child i is missing or is a list, no number can be read, the value is out of
    /// range (overflow, or underflow below the smallest normal double), or it is not finite
    /// (inf, nan): a non-finite coordinate would poison every geometric computation after it.
    double numberAt(std::size_t i, double def) const;

    /// The text of child i when this is a list and child i is an atom (bare or quoted); else def.
    std::string textAt(std::size_t i, const std::string& def) const;

    /// The text of child 0 when this is a list and child 0 is an atom; else an empty view. The view
    /// lives as long as the tree.
    std::string_view head() const { return atomAt(0); }
    /// The text of child i when the node is a list and child i is an atom, without a copy; else an
    /// empty view. The view lives as long as the tree.
    std::string_view atomAt(std::size_t i) const {
        const std::size_t n = children.size();
        return i < n && !children[i].isList ? children[i].text.view() : std::string_view();
    }

    /// The first child at index 1 or later that is a list whose head() equals name exactly;
    /// null when there is none or name is null. The pointer lives as long as the tree.
    const SExpr* findChild(const char* name) const;

    /// Every child that findChild(name) would consider a match, in order; empty when none.
    std::vector<const SExpr*> findChildren(const char* name) const;

    /// findChild(name)->textAt(i, def), or def when there is no such child.
    std::string childText(const char* name, std::size_t i, const std::string& def) const;
};

inline const SExpr* SExprChildren::end() const { return data() + size(); }
inline const SExpr& SExprChildren::operator[](std::size_t i) const { return data()[i]; }
inline const SExpr& SExprChildren::back() const { return data()[size() - 1]; }

/// A whole tree: the root node (the SExpr this object is) together with everything its nodes
/// point to. Copies share the tree; moving or copying it never moves a node, so node pointers and
/// text views taken from it stay valid as long as one copy lives. A default tree is an empty atom.
class SExprTree : public SExpr {
public:
    SExprTree() = default;

    /// Heap bytes the tree holds beyond the text it reads from (nodes, unescaped strings).
    std::size_t structureBytes() const;

    struct Storage;

private:
    friend class SExprBuilder;
    std::shared_ptr<const Storage> storage_;
};

/// A read position: the whole text and a byte offset into it (an offset past the end counts as the end).
struct SExprCursor {
    const std::string& text;  ///< the text being read; must outlive the cursor
    std::size_t pos = 0;      ///< byte offset of the next byte to read
};

/// Lists may open at nesting depths 0 to this value; a list opening deeper fails.
constexpr int kSExprMaxDepth = 2000;

/// Reads one node at the cursor, the node itself being at nesting depth `depth`, and on success
/// leaves the cursor just behind it. White space (blank, \t, \n, \v, \f, \r) before the node is
/// skipped. A list is read up to its matching closing parenthesis. A quoted string runs to its
/// closing quote or to the end of the text; \n and \t in it are a line feed and a tab, a backslash
/// before any other byte stands for that byte, and a backslash ending the text is kept. Any other
/// run of bytes up to white space or a parenthesis is a bare atom, which is empty when the cursor
/// stands on a closing parenthesis. A negative depth counts as 0, so no tree is ever deeper than
/// kSExprMaxDepth + 1 levels. The tree keeps a copy of the node's text.
/// Throws "unexpected end of file" when only white space is left, "unbalanced parenthesis" when the
/// text ends inside a list, "nesting too deep" when a list would open at a depth above
/// kSExprMaxDepth; the cursor is then left where it was.
SExprTree parseSExprNode(SExprCursor& cursor, int depth);

/// Reads the first node of text at depth 0 and returns it when it is a list; whatever follows that
/// list is ignored. Throws the errors of parseSExprNode, and "expected a list at top level" when the
/// first node is an atom (the text starts with a bare word, a string or a closing parenthesis).
/// The tree keeps a copy of the text; the overload for an rvalue takes the text over instead.
SExprTree parseSExpr(const std::string& text);
SExprTree parseSExpr(std::string&& text);

/// parseSExpr without a copy: the tree's texts are views into `text`, which the caller keeps
/// alive and unchanged for as long as the tree or any node of it is used.
SExprTree parseSExprBorrowed(std::string_view text);

}  // namespace vq
