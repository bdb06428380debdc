// The XML reader on any bytes: a document or a std::runtime_error, never anything else. Every
// element of a document is then walked and asked the questions the Eagle reader asks.
#include "xml.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// Visits every element without recursion and asks it each question the Eagle reader asks.
std::size_t walk(const vq::XmlNode& root) {
    std::size_t sum = 0;
    std::vector<const vq::XmlNode*> todo{&root};
    while (!todo.empty()) {
        const vq::XmlNode* node = todo.back();
        todo.pop_back();
        sum += node->name.size() + node->text.size() + node->attrs.size() + node->attrs.count("name");
        for (const vq::XmlAttr& a : node->attrs) sum += a.name().size() + a.value().size();
        sum += node->attr("name").size() + node->attr("value", "-").size();
        sum += node->attrNumber("x") > 0 ? 1 : 0;
        sum += node->children("part").size();
        if (node->child("sheet")) ++sum;
        for (const vq::XmlNode& child : node->children) todo.push_back(&child);
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const vq::XmlDocument doc = vq::parseXml(text);
        walk(doc);
        doc.attrs.toMap();
    } catch (const std::runtime_error&) {
    }
    vq::decodeXmlEntities(text.substr(0, 4096));
    vq::XmlCursor cursor{text, 0};
    while (vq::skipXmlMisc(cursor)) {
    }
    return 0;
}
