// S-expression reader: turns text made of parenthesised lists, bare atoms and
// double-quoted strings into a tree, and answers the few typed questions the
// KiCad reader asks of it. It knows nothing about KiCad itself.
//
// Error policy: the readers throw std::runtime_error with exactly one of the
// messages "unexpected end of file", "nesting too deep", "unbalanced
// parenthesis" or "expected a list at top level" (std::bad_alloc aside), and
// never return a partial tree. The queries on a node never throw (again,
// std::bad_alloc aside): a missing child, a child of the wrong kind or a text
// that is not a number gives the caller's default.
//
// Reading uses no recursion. Copying or destroying a tree recurses once per
// level; the nesting limit bounds that too (at 2001 levels, an unoptimised
// MinGW build needs under 0.5 MB of stack to destroy and about 1.2 MB to copy).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vq {

/// One node of an S-expression tree: a list or an atom, held by value in its parent's children.
struct SExpr {
    bool isList = false;          ///< the node is a list
    std::string text;             ///< an atom's text (a quoted string without its quotes, escapes resolved); empty for a list
    bool quoted = false;          ///< the atom was written as a double-quoted string
    std::vector<SExpr> children;  ///< the elements of a list in order; empty for an atom

    /// Child i as a number, read like strtod in the C locale (leading white space skipped, the
    /// longest number prefix read, the rest ignored, so "12mm" gives 12). Returns def when this is
    /// not a list, child i is missing or is a list, no number can be read, the value is out of
    /// range (overflow, or underflow below the smallest normal double), or it is not finite
    /// (inf, nan): a non-finite coordinate would poison every geometric computation after it.
    double numberAt(std::size_t i, double def) const;

    /// The text of child i when this is a list and child i is an atom (bare or quoted); else def.
    std::string textAt(std::size_t i, const std::string& def) const;

    /// The text of child 0 when this is a list and child 0 is an atom; else a reference to one
    /// shared empty string that lives as long as the program.
    const std::string& head() const;
    /// The text of child i when the node is a list and child i is an atom, without a copy; else a
    /// reference to one shared, permanently empty text.
    const std::string& atomAt(std::size_t i) const;

    /// The first child at index 1 or later that is a list whose head() equals name exactly;
    /// null when there is none or name is null. The pointer lives as long as this node is unchanged.
    const SExpr* findChild(const char* name) const;

    /// Every child that findChild(name) would consider a match, in order; empty when none.
    std::vector<const SExpr*> findChildren(const char* name) const;

    /// findChild(name)->textAt(i, def), or def when there is no such child.
    std::string childText(const char* name, std::size_t i, const std::string& def) const;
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
/// kSExprMaxDepth + 1 levels.
/// Throws "unexpected end of file" when only white space is left, "unbalanced parenthesis" when the
/// text ends inside a list, "nesting too deep" when a list would open at a depth above
/// kSExprMaxDepth; the cursor is then left where it was.
SExpr parseSExprNode(SExprCursor& cursor, int depth);

/// Reads the first node of text at depth 0 and returns it when it is a list; whatever follows that
/// list is ignored. Throws the errors of parseSExprNode, and "expected a list at top level" when the
/// first node is an atom (the text starts with a bare word, a string or a closing parenthesis).
SExpr parseSExpr(const std::string& text);

}  // namespace vq
