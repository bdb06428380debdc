// A small, non-validating XML reader for Eagle schematics. It reads elements,
// attributes in single or double quotes, character data with the five
// predefined entities and numeric character references, CDATA sections, and
// skips comments, processing instructions and a document type declaration. It
// knows no namespaces and does not compare closing-tag names with opening ones.
//
// The tree is built to be cheap to make and to walk: elements sit in a few
// large blocks, the children of one element side by side, each element's
// attributes in one flat run as written, and names, values and texts are
// views into the document's text (which the document keeps alive); only a
// value or text that needed decoding or joining gets bytes of its own. An
// XmlNode is a view that lives as long as the XmlDocument it came from.
//
// Error policy: the parse functions throw std::runtime_error with a short
// message ("expected element", "unterminated element <sheet>", ...) and never
// return a partial tree. Once a tree exists, reading it never throws: a missing
// child is a null pointer, a missing attribute gives the default the caller names.
//
// Depth: elements nest at most 500 levels below the root. Reading, walking and
// freeing a tree use no recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

struct XmlNode;
class XmlDocument;

/// Read-only text held by an XmlDocument: an element name or an element's character data. It
/// compares with and converts to std::string_view; str() makes a std::string of it.
class XmlText {
public:
    std::size_t size() const { return size_; }
    std::size_t length() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    char operator[](std::size_t i) const { return data_[i]; }
    std::string_view view() const { return std::string_view(size_ ? data_ : "", size_); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const XmlText& a, const XmlText& b) { return a.view() == b.view(); }
    friend bool operator==(const XmlText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const XmlText& b) { return a == b.view(); }
    friend bool operator!=(const XmlText& a, const XmlText& b) { return a.view() != b.view(); }
    friend bool operator!=(const XmlText& a, std::string_view b) { return a.view() != b; }
    friend bool operator!=(std::string_view a, const XmlText& b) { return a != b.view(); }
    friend std::ostream& operator<<(std::ostream& out, const XmlText& t) { return out << t.view(); }

private:
    friend class XmlBuilder;
    const char* data_ = nullptr;
    std::uint32_t size_ = 0;
} __attribute__((packed, aligned(4)));

/// One attribute: its name and its value with entities decoded, both views into the document.
class XmlAttr {
public:
    XmlAttr() = default;
    XmlAttr(std::string_view name, std::string_view value) : name_(name), value_(value) {}
    std::string_view name() const { return name_; }
    std::string_view value() const { return value_; }

private:
    std::string_view name_;
    std::string_view value_;
};

/// The attributes of one element. It looks up and iterates like the std::map<std::string,
/// std::string> it replaces: a repeated name counts once with its last value, and iteration
/// visits the names in byte order. It stores no list of its own when it can help it: it reads
/// the start tag in the document text again on each look-up (a start tag is short, and most
/// attributes are never asked for). Only a tag with a value that needs decoding gets a flat run
/// of decoded attributes in the document.
class XmlAttrs {
public:
    /// Walks the attributes by name, each name once (its last occurrence).
    class const_iterator {
    public:
        const XmlAttr& operator*() const { return current_; }
        const XmlAttr* operator->() const { return &current_; }
        const_iterator& operator++() {
            atEnd_ = !owner_->after(current_.name(), true, current_);
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.atEnd_ == b.atEnd_ && (a.atEnd_ || a.current_.name().data() == b.current_.name().data());
        }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

    private:
        friend class XmlAttrs;
        const XmlAttrs* owner_ = nullptr;
        XmlAttr current_;
        bool atEnd_ = true;
    };

    /// The number of distinct names.
    std::size_t size() const;
    bool empty() const { return size_ == 0; }
    const_iterator begin() const;
    const_iterator end() const { return const_iterator(); }
    /// The attribute named `name` (its last occurrence), or end().
    const_iterator find(std::string_view name) const;
    /// 1 when the element has an attribute named `name`, else 0.
    std::size_t count(std::string_view name) const;
    /// The value of the attribute named `name` (its last occurrence): true and `value` set, or
    /// false when there is none.
    bool lookup(std::string_view name, std::string_view& value) const;
    /// Every attribute as a name → value map.
    std::map<std::string, std::string> toMap() const;

private:
    friend class XmlBuilder;
    /// The attribute whose name is the least above `prev` (or at least `prev` when `strict` is
    /// false), its last occurrence; false when there is none.
    bool after(std::string_view prev, bool strict, XmlAttr& out) const;
    template <typename Visit>
    void forEach(Visit visit) const;

    // Nothing (size_ 0) when the tag has no attribute; else either the start tag's attribute
    // text in the document (its length, with the top bit of size_ set), or a run of size_
    // XmlAttr records in document order, holding decoded values.
    const void* data_ = nullptr;
    std::uint32_t size_ = 0;
} __attribute__((packed, aligned(4)));

/// The child elements of an XmlNode in document order, side by side in the document. Calling it
/// with a tag name lists the children of that name.
class XmlChildren {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const XmlNode* data() const { return data_; }
    const XmlNode* begin() const { return data_; }
    inline const XmlNode* end() const;
    inline const XmlNode& operator[](std::size_t i) const;
    const XmlNode& front() const { return *data_; }
    inline const XmlNode& back() const;
    /// Pointers to every child named `tag`, in document order; empty when none.
    /// The pointers live as long as the document.
    std::vector<const XmlNode*> operator()(const char* tag) const;

private:
    friend class XmlBuilder;
    const XmlNode* data_ = nullptr;
    std::uint32_t size_ = 0;
} __attribute__((packed, aligned(4)));

/// One XML element: a view into its XmlDocument, cheap to copy, valid as long as the document.
struct XmlNode {
    XmlText name;
    /// Attribute name -> value, entities decoded; a repeated name keeps its last value.
    XmlAttrs attrs;
    /// Child elements in document order; `children("tag")` lists those of one name.
    XmlChildren children;
    /// All character data directly inside the element, in order and untrimmed:
    /// white space between child elements included, entities decoded, CDATA as written.
    XmlText text;

    XmlNode() = default;
    /// A view copied from a document that is about to die would dangle: keep the XmlDocument.
    XmlNode(XmlDocument&&) = delete;
    XmlNode& operator=(XmlDocument&&) = delete;

    /// The attribute's value, or `def` when the element has no such attribute.
    std::string attr(const char* name, const std::string& def = std::string()) const;
    /// The attribute read as a number (leading white space skipped, the longest
    /// number prefix read, the rest ignored, so "12.5mm" gives 12.5); `def` when the
    /// attribute is absent, starts with no number, is out of the double range, or is
    /// not finite ("nan", "inf").
    double attrNumber(const char* name, double def = 0.0) const;
    /// The first child element named `tag`, or null; valid as long as the document.
    const XmlNode* child(const char* tag) const;
};

inline const XmlNode* XmlChildren::end() const { return data_ + size_; }
inline const XmlNode& XmlChildren::operator[](std::size_t i) const { return data_[i]; }
inline const XmlNode& XmlChildren::back() const { return data_[size_ - 1]; }

/// A whole parsed document: its root element (the XmlNode this object is) together with
/// everything the elements point to. Copies share the document; moving or copying it never moves
/// an element, so pointers and views taken from it stay valid as long as one copy lives. A
/// default document is an element without name, attributes, children or text.
class XmlDocument : public XmlNode {
public:
    XmlDocument() = default;

    /// Heap bytes the document holds beyond the text it reads from.
    std::size_t structureBytes() const;

    struct Storage;

private:
    friend class XmlBuilder;
    std::shared_ptr<const Storage> storage_;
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
/// text does, or any error of parseXmlElement. The document keeps a copy of the
/// text; the overload for an rvalue takes the text over instead.
XmlDocument parseXml(const std::string& text);
XmlDocument parseXml(std::string&& text);

/// parseXml without a copy: the document's views point into `text`, which the caller keeps alive
/// and unchanged for as long as the document or any element of it is used.
XmlDocument parseXmlBorrowed(std::string_view text);

/// Reads the element starting at the cursor, `depth` levels below the root (0
/// for the root), and leaves the cursor just behind it. Throws
/// std::runtime_error: "XML nesting too deep" (depth above 500), "expected
/// element", "bad element name", "bad attribute in <NAME>", "unquoted
/// attribute", "unterminated attribute", "unterminated tag" or "unterminated
/// element <NAME>", where NAME is the element's name. On a throw the cursor
/// position is unspecified. The document keeps a copy of the cursor's text.
XmlDocument parseXmlElement(XmlCursor& cursor, int depth);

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
