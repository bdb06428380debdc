// A small, non-validating XML reader for Eagle schematics. It reads elements,
// attributes in single or double quotes, character data with the five
// predefined entities and numeric character references, CDATA sections, and
// skips comments, processing instructions and a document type declaration. It
// knows no namespaces and does not compare closing-tag names with opening ones.
//
// Error policy: the parse functions throw std::runtime_error with a short
// message ("expected element", "unterminated element <sheet>", ...) and never
// return a partial tree. Once a tree exists, reading it never throws: a missing
// child is a null pointer, a missing attribute gives the default the caller names.
//
// Depth: elements nest at most 500 levels below the root. Each level costs one
// small stack frame, so the limit is safe on a 1 MB thread stack.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vq {

struct XmlNode;

/// The child elements of an XmlNode in document order. It is a plain vector of
/// nodes; calling it with a tag name lists the children of that name.
struct XmlChildren : std::vector<XmlNode> {
    /// Pointers to every child named `tag`, in document order; empty when none.
    /// The pointers live as long as the parent node is neither changed nor moved.
    std::vector<const XmlNode*> operator()(const char* tag) const;
};

/// One XML element, holding its child elements by value.
struct XmlNode {
    std::string name;
    /// Attribute name -> value, entities decoded; a repeated name keeps its last value.
    std::map<std::string, std::string> attrs;
    /// Child elements in document order; `children("tag")` lists those of one name.
    XmlChildren children;
    /// All character data directly inside the element, in order and untrimmed:
    /// white space between child elements included, entities decoded, CDATA as written.
    std::string text;

    /// The attribute's value, or `def` when the element has no such attribute.
    std::string attr(const char* name, const std::string& def = std::string()) const;
    /// The attribute read as a number (leading white space skipped, the longest
    /// number prefix read, the rest ignored, so "12.5mm" gives 12.5); `def` when the
    /// attribute is absent, starts with no number, is out of the double range, or is
    /// not finite ("nan", "inf").
    double attrNumber(const char* name, double def = 0.0) const;
    /// The first child element named `tag`, or null; valid while this node is unchanged.
    const XmlNode* child(const char* tag) const;
};

/// A read position: the whole text and a byte offset into it. The text must
/// outlive the cursor. `pos` may equal the text size (the text has ended).
struct XmlCursor {
    const std::string& text;
    std::size_t pos = 0;
};

/// Parses a whole document and returns its root element. Leading white space,
/// an optional UTF-8 byte order mark, comments, processing instructions and a
/// document type declaration before the root are skipped; anything after the
/// root element is ignored. Throws std::runtime_error: "empty XML document"
/// when no element follows the prolog, "junk before root element" when other
/// text does, or any error of parseXmlElement.
XmlNode parseXml(const std::string& text);

/// Reads the element starting at the cursor, `depth` levels below the root (0
/// for the root), and leaves the cursor just behind it. Throws
/// std::runtime_error: "XML nesting too deep" (depth above 500), "expected
/// element", "bad element name", "bad attribute in <NAME>", "unquoted
/// attribute", "unterminated attribute", "unterminated tag" or "unterminated
/// element <NAME>", where NAME is the element's name. On a throw the cursor
/// position is unspecified.
XmlNode parseXmlElement(XmlCursor& cursor, int depth);

/// Skips one comment, processing instruction or document type declaration
/// ("<!DOCTYPE" or "<!doctype") starting exactly at the cursor; an
/// unterminated one runs to the end of the text. Returns false, with the cursor
/// unchanged, when none starts there. Never throws.
bool skipXmlMisc(XmlCursor& cursor);

/// Resolves &lt; &gt; &amp; &quot; &apos; and numeric references (&#65; &#x41;,
/// written out as UTF-8). A numeric reference that reads no number, or whose
/// value is not a Unicode scalar value (negative, a surrogate, above 0x10FFFF),
/// becomes "?". Any other reference, and an "&" with no ";" within the next 10
/// bytes, is copied unchanged. Never throws.
std::string decodeXmlEntities(const std::string& s);

}  // namespace vq
