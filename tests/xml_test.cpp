#include "xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The message of the error parseXml throws, or "(parsed)" when it succeeds.
std::string errorOf(const std::string& text) {
    try {
        vq::parseXml(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(parsed)";
}

std::string nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<e>";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
}

TEST(Xml, ErrorMessages) {
    struct Row { std::string text; const char* error; };
    const Row rows[] = {
        {"", "empty XML document"},
        {" \t\r\n", "empty XML document"},
        {"<?xml version=\"1.0\"?>\n<!-- only a comment -->\n", "empty XML document"},
        {"<!-- never closed <a/>", "empty XML document"},  // the comment swallows the rest
        {"<?xml version=\"1.0\"?>hello<a/>", "junk before root element"},
        {"<!DOCTYPE a [<!ENTITY e '>'>]>x<a/>", "junk before root element"},
        {"<!Doctype a><a/>", "bad element name"},  // only all-upper or all-lower is a doctype
        {"<>", "bad element name"},
        {"<a><", "bad element name"},
        {"<a", "unterminated tag"},
        {"<a x", "unterminated tag"},
        {"<a><b x='1'", "unterminated tag"},
        {"<a x=1/>", "unquoted attribute"},
        {"<a x=", "unquoted attribute"},
        {"<a x=\"1/>", "unterminated attribute"},
        {"<a x='1\"/>", "unterminated attribute"},  // the closing quote must match
        {"<a =\"1\"/>", "bad attribute in <a>"},
        {"<sheet x='1' &/>", "bad attribute in <sheet>"},
        // Name bytes are ASCII only: the name ends before the "ö".
        {"<Gr\xC3\xB6\xC3\x9F" "e/>", "bad attribute in <Gr>"},
        {"<a>text", "unterminated element <a>"},
        {"<a><b></a>", "unterminated element <a>"},  // </a> closes b
        {"<a><![CDATA[x</a>", "unterminated element <a>"},
        {"<a><!-- x</a>", "unterminated element <a>"},
        {"<a><!DOCTYPE [ ></a>", "unterminated element <a>"},
    };
    for (const Row& r : rows) EXPECT_EQ(errorOf(r.text), r.error) << r.text;
}

TEST(Xml, NestingLimit) {
    // The root and 500 levels below it are read; one more level fails.
    EXPECT_EQ(errorOf(nested(501)), "(parsed)");
    EXPECT_EQ(errorOf(nested(502)), "XML nesting too deep");

    vq::XmlDocument root = vq::parseXml(nested(501));
    int depth = 0;
    for (const vq::XmlNode* n = &root; !n->children.empty(); n = &n->children[0]) ++depth;
    EXPECT_EQ(depth, 500);

    std::string leaf = "<e/>";
    vq::XmlCursor at500{leaf, 0};
    EXPECT_EQ(vq::parseXmlElement(at500, 500).name, "e");
    vq::XmlCursor at501{leaf, 0};
    EXPECT_THROW(vq::parseXmlElement(at501, 501), std::runtime_error);
}

TEST(Xml, ElementAtCursor) {
    std::string text = "x <a k='v'/><b/>";
    vq::XmlCursor c{text, 0};
    try {
        vq::parseXmlElement(c, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "expected element");
    }
    c.pos = 2;
    vq::XmlDocument a = vq::parseXmlElement(c, 0);
    EXPECT_EQ(a.attr("k"), "v");
    EXPECT_EQ(c.pos, 12u);  // just behind "/>"

    vq::XmlCursor end{text, text.size()};
    EXPECT_THROW(vq::parseXmlElement(end, 0), std::runtime_error);
}

TEST(Xml, SkipMisc) {
    struct Row { std::string text; std::size_t from; bool skipped; std::size_t to; };
    const Row rows[] = {
        {"<!-- a -->x", 0, true, 10},
        {"<!-->x", 0, true, 5},  // "-->" is searched from the "<"
        {"<!-- open", 0, true, 9},
        {"ab<?pi x?>c", 2, true, 10},
        {"<?open", 0, true, 6},
        {"<!DOCTYPE a [<!ENTITY b '>'>]>x", 0, true, 30},  // ">" inside [...] does not end it
        {"<!doctype a>x", 0, true, 12},
        {"<!DOCTYPE a ]]>x", 0, true, 15},  // the count may go below zero
        {"<!DOCTYPE a [[]>", 0, true, 16},  // unbalanced: runs to the end
        {"<!DocType a>", 0, false, 0},
        {"<![CDATA[x]]>", 0, false, 0},
        {"<a>", 0, false, 0},
        {"<!-", 0, false, 0},
        {"", 0, false, 0},
    };
    for (const Row& r : rows) {
        vq::XmlCursor c{r.text, r.from};
        EXPECT_EQ(vq::skipXmlMisc(c), r.skipped) << r.text;
        EXPECT_EQ(c.pos, r.to) << r.text;
    }
}

TEST(Xml, DocumentTree) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE eagle SYSTEM \"eagle.dtd\" [ <!ENTITY x \"<y>\"> ]>\n"
        "<!-- prolog comment -->\n"
        "<eagle version='9.6'>\n"
        "<sheet n=\"1\"><x/></whatever>\n"  // closing names are never compared
        "<sheet n=\"2\"/>\n"
        "<part name=\"R1\"/>\n"
        "</eagle> trailing junk <<<";
    vq::XmlDocument root = vq::parseXml(text);
    EXPECT_EQ(root.name, "eagle");
    EXPECT_EQ(root.attr("version"), "9.6");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].name, "x");
    EXPECT_EQ(root.text, "\n\n\n\n");

    const vq::XmlNode* part = root.child("part");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->attr("name"), "R1");
    EXPECT_EQ(root.child("net"), nullptr);
    auto sheets = root.children("sheet");
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0]->attr("n"), "1");
    EXPECT_EQ(sheets[1]->attr("n"), "2");
    EXPECT_TRUE(root.children("net").empty());

    // An empty element has no children and no text.
    EXPECT_TRUE(sheets[1]->children.empty());
    EXPECT_EQ(sheets[1]->text, "");
}

TEST(Xml, Attributes) {
    // A tag whose values need no decoding is read again from the text on each look-up; one with
    // an entity in a value keeps a decoded list. Both must look up and iterate like a map.
    const struct {
        const char* attr;
        const char* value;
    } ents[] = {{"ent=\"&lt;&#65;&amp;\"", "<A&"}, {"ent='<A&#x26;'", "<A&"}, {"ent='<A>'", "<A>"}};
    for (const auto& ent : ents) {
        const std::string text = std::string("<a bare x = \"1\" y='say \"hi\"' z=\"it's\" dup=\"1\" dup=\"2\" ") +
                                 ent.attr + "\n\t\r\v\fname=\"Gr\xC3\xB6\xC3\x9F" "e\"last/>";
        const std::string entValue = ent.value;
        SCOPED_TRACE(text);
        vq::XmlDocument n = vq::parseXml(text);
        const std::map<std::string, std::string> expected = {
            {"bare", ""},       {"x", "1"},
            {"y", "say \"hi\""}, {"z", "it's"},
            {"dup", "2"},        // a later attribute of the same name wins
            {"ent", entValue},  {"name", "Gr\xC3\xB6\xC3\x9F" "e"},  // UTF-8 passes through
            {"last", ""},
        };
        EXPECT_EQ(n.attrs.toMap(), expected);
        // The flat list iterates like the map: by name, each name once.
        std::vector<std::string> names;
        for (const vq::XmlAttr& a : n.attrs) names.emplace_back(a.name());
        EXPECT_EQ(names, (std::vector<std::string>{"bare", "dup", "ent", "last", "name", "x", "y", "z"}));
        EXPECT_EQ(n.attrs.size(), 8u);
        EXPECT_EQ(n.attrs.count("dup"), 1u);
        EXPECT_EQ(n.attrs.find("dup")->value(), "2");
        EXPECT_EQ(n.attrs.count("nothing"), 0u);
        EXPECT_TRUE(n.attrs.find("nothing") == n.attrs.end());
        EXPECT_EQ(n.attr("dup", "def"), "2");
        EXPECT_EQ(n.attr("missing", "def"), "def");
        EXPECT_EQ(n.attr("bare", "def"), "");
        EXPECT_EQ(n.attr("last", "def"), "");
    }
    const vq::XmlDocument n = vq::parseXml("<a x=\"1\"/>");
    EXPECT_TRUE(vq::parseXml("<a  />").attrs.empty());

    struct Row { const char* value; double number; };
    const Row rows[] = {
        {"12.5mm", 12.5}, {" -3", -3.0}, {"1e2", 100.0},
        {"word", 7.0},   // no number: the default
        {"", 7.0},       {"1e999", 7.0},  // out of range
        {"nan", 7.0},    {"-inf", 7.0},   // not finite
    };
    for (const Row& r : rows) {
        const vq::XmlDocument e = vq::parseXml(std::string("<e v=\"") + r.value + "\"/>");
        EXPECT_EQ(e.attrNumber("v", 7.0), r.number) << r.value;
    }
    EXPECT_EQ(n.attrNumber("missing", 7.0), 7.0);
    EXPECT_EQ(n.attrNumber("x", 7.0), 1.0);
}

TEST(Xml, CharacterData) {
    vq::XmlDocument n = vq::parseXml(
        "<a> one <b/>&amp;<!-- dropped --><?pi dropped?>two<![CDATA[&lt;<c>]]>"
        "Gr\xC3\xB6\xC3\x9F" "e&#233;\n<d>inner</d> </x>");
    EXPECT_EQ(n.text, " one &two&lt;<c>Gr\xC3\xB6\xC3\x9F" "e\xC3\xA9\n ");
    ASSERT_EQ(n.children.size(), 2u);
    EXPECT_EQ(n.children[1].text, "inner");
}

TEST(Xml, Entities) {
    struct Row { const char* in; std::string out; };
    const Row rows[] = {
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&amp;lt;", "&lt;"},  // decoded once only
        {"&#x41;&#X41;&#65;", "AAA"},
        {"&#65abc;", "A"},  // trailing non-digits are ignored
        {"&#x7F;", "\x7F"},
        {"&#233;", "\xC3\xA9"},
        {"&#x7FF;", "\xDF\xBF"},
        {"&#x800;", "\xE0\xA0\x80"},
        {"&#xFFFF;", "\xEF\xBF\xBF"},
        {"&#x10000;", "\xF0\x90\x80\x80"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#xZZ;", "?"},
        {"&#;&#x;", "??"},
        // Values that are not Unicode scalar values would give invalid UTF-8.
        {"&#x110000;", "?"},
        {"&#xD800;", "?"},
        {"&#-65;", "?"},
        {"&#99999999;", "?"},
        {"&nbsp;&LT;&;", "&nbsp;&LT;&;"},
        {"a & b", "a & b"},
        {"&#00000065;", "A"},         // nine-byte name: ";" 10 bytes on
        {"&#000000065;", "&#000000065;"},  // ten-byte name is not a reference
        {"x&", "x&"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(vq::decodeXmlEntities(r.in), r.out) << r.in;
}

// Bad input must end in a value or a std::runtime_error, never a crash.
TEST(Xml, DamagedInputNeverCrashes) {
    const std::string doc =
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a 'b'>]><e a='1' b=\"&#x41;&amp;\" c>"
        "t&lt;<![CDATA[x]]><!--c--><f/><g h='&#233;'>Gr\xC3\xB6\xC3\x9F" "e</g></e>";
    auto attempt = [](const std::string& s) {
        try {
            vq::parseXml(s);
        } catch (const std::runtime_error&) {
        }
    };
    for (std::size_t len = 0; len <= doc.size(); ++len) attempt(doc.substr(0, len));
    for (char bad : {'\0', '\x80', '\xFF', '<', '&', '/'}) {
        for (std::size_t i = 0; i < doc.size(); ++i) {
            std::string s = doc;
            s[i] = bad;
            attempt(s);
            attempt(s.substr(0, i + 1));
        }
    }
    // Random soup of the bytes that steer the reader.
    const char alphabet[] = "<>/='\"&;#xX![]-?CDATA a\0\x80\xFF";
    std::uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        int len = static_cast<int>(seed % 40);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        seed = seed * 1664525u + 1013904223u;
        attempt(s);
        attempt("<r>" + s);
        vq::decodeXmlEntities(s);
    }
}

}  // namespace
