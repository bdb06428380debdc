#include "sexpr.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vq::SExpr;
using vq::SExprTree;

// Renders an atom unambiguously: a quoted one in double quotes, and inside it the bytes \ " ( )
// and everything outside printable ASCII escaped.
std::string dumpAtom(std::string_view text, bool quoted) {
    std::string out = quoted ? "\"" : "";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x21 || c > 0x7e) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return quoted ? out + "\"" : out;
}

// Renders a tree: lists in parentheses, atoms as dumpAtom.
std::string dump(const SExpr& node) {
    if (node.isList) {
        std::string out = "(";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i) out += ' ';
            out += dump(node.children[i]);
        }
        return out + ")";
    }
    return dumpAtom(node.text, node.quoted);
}

// The message parseSExpr throws for text, or "ok: " + the dumped tree.
std::string parseResult(const std::string& text) {
    try {
        return "ok: " + dump(vq::parseSExpr(text));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

std::string nested(int lists, const std::string& inner = "", bool close = true) {
    return std::string(lists, '(') + inner + (close ? std::string(lists, ')') : "");
}

TEST(SExprParse, ReadsTrees) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"(a)", "ok: (a)"},
        {"()", "ok: ()"},
        // all six white-space bytes separate atoms and may lead the text
        {" \t\n\v\f\r(a \t\n\v\f\rb)", "ok: (a b)"},
        {"(kicad_sch (version 20231120) (uuid \"ab-12\"))", "ok: (kicad_sch (version 20231120) (uuid \"ab-12\"))"},
        // parentheses end bare atoms without white space
        {"(a(b)c)", "ok: (a (b) c)"},
        // only the first node is read; the rest is ignored, even unbalanced junk
        {"(a)(b)", "ok: (a)"},
        {"(a) junk ) ((", "ok: (a)"},
        // a quote inside a bare atom is an ordinary byte; a bare backslash too
        {"(a\"b c\\d)", "ok: (a\\\"b c\\\\d)"},
        // escapes: \n, \t, \\, \" and any other byte standing for itself
        {"(\"a\\nb\\tc\\\\d\\\"e\\qf\")", "ok: (\"a\\x0Ab\\x09c\\\\d\\\"eqf\")"},
        {"(\"\")", "ok: (\"\")"},
        // quoted strings end at their quote, whatever follows
        {"(\"a\"\"b\"c)", "ok: (\"a\" \"b\" c)"},
        {"(\"x y (z)\")", "ok: (\"x\\x20y\\x20\\(z\\)\")"},
        // bytes 0x80-0xFF are ordinary atom bytes, in bare and quoted atoms
        {"(\xC3\xA9\x80 \"\xFF\xFE\")", "ok: (\\xC3\\xA9\\x80 \"\\xFF\\xFE\")"},
        // a NUL byte is an ordinary byte, not white space and not the end
        {std::string("(a\0b \"c\0d\" \0)", 14), "ok: (a\\x00b \"c\\x00d\" \\x00)"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseResult(c.text), c.expected) << dumpAtom(c.text, false);
}

TEST(SExprParse, ReportsEachError) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", "unexpected end of file"},
        {" \t\r\n\v\f", "unexpected end of file"},
        {")", "expected a list at top level"},
        {") (a)", "expected a list at top level"},
        {"word (a)", "expected a list at top level"},
        {"\"string\" (a)", "expected a list at top level"},
        {"\"runs to the end", "expected a list at top level"},
        {"(", "unbalanced parenthesis"},
        {"(a (b)", "unbalanced parenthesis"},
        {"(a (b) ", "unbalanced parenthesis"},
        // the last string runs to the end of the text, taking the closing parentheses with it
        {"(a \"unterminated))", "unbalanced parenthesis"},
        {"(a \"ends in a backslash\\", "unbalanced parenthesis"},
        {"(a \\", "unbalanced parenthesis"},
        {std::string("(a\0", 3), "unbalanced parenthesis"},
        // depth is checked when a list opens, before the missing closing parentheses matter
        {nested(2002, "", false), "nesting too deep"},
        {nested(2001, "", false), "unbalanced parenthesis"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseResult(c.text), c.expected) << dumpAtom(c.text, false);
}

TEST(SExprParse, NestingLimitIs2000LevelsBelowTheTopList) {
    // The top list is at level 0, so 2001 open parentheses reach level 2000 and are read.
    const SExprTree deepest = vq::parseSExpr(nested(2001, "leaf"));
    const SExpr* node = &deepest;
    for (int level = 0; level < 2000; ++level) {
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
        ASSERT_TRUE(node->isList);
    }
    EXPECT_EQ(node->head(), "leaf");

    EXPECT_EQ(parseResult(nested(2002, "leaf")), "nesting too deep");
    EXPECT_EQ(parseResult("(a " + nested(2000) + " b " + nested(2001) + ")"), "nesting too deep");
    // atoms do not count as levels
    EXPECT_EQ(parseResult(nested(2001, "a \"b\" c")), "ok: " + nested(2001, "a \"b\" c"));
}

TEST(SExprParse, NodeReaderStartsAtTheGivenDepth) {
    const std::string text = "(a (b))";
    vq::SExprCursor at1999{text, 0};
    EXPECT_EQ(dump(vq::parseSExprNode(at1999, 1999)), "(a (b))");
    vq::SExprCursor at2000{text, 0};
    EXPECT_THROW(vq::parseSExprNode(at2000, 2000), std::runtime_error);
    const std::string atom = "word";
    vq::SExprCursor deepAtom{atom, 0};
    EXPECT_EQ(dump(vq::parseSExprNode(deepAtom, 1000000)), "word");
    // a negative depth counts as 0 and cannot raise the limit
    const std::string deep = nested(2002, "x");
    vq::SExprCursor negative{deep, 0};
    EXPECT_THROW(vq::parseSExprNode(negative, -100), std::runtime_error);
}

TEST(SExprParse, CursorMovesBehindEachNode) {
    const std::string text = "  (a b) foo\"x\" \"q\\\"r\")(c";
    vq::SExprCursor cursor{text, 0};
    struct Step {
        std::string node;
        std::size_t pos;
    };
    const Step steps[] = {
        {"(a b)", 7},
        {"foo\\\"x\\\"", 14},  // a bare atom runs over quotes, up to white space
        {"\"q\\\"r\"", 21},     // a quoted atom ends behind its closing quote
        {"", 21},               // at a closing parenthesis: an empty bare atom, cursor unmoved
    };
    for (const Step& step : steps) {
        EXPECT_EQ(dump(vq::parseSExprNode(cursor, 0)), step.node);
        EXPECT_EQ(cursor.pos, step.pos);
    }
    cursor.pos = 22;
    try {
        vq::parseSExprNode(cursor, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unbalanced parenthesis");
    }
    EXPECT_EQ(cursor.pos, 22u);  // a failed read leaves the cursor where it was

    // a string may run to the end of the text; a final lone backslash is kept
    const std::string open = "\"abc\\";
    vq::SExprCursor toEnd{open, 0};
    EXPECT_EQ(dump(vq::parseSExprNode(toEnd, 0)), "\"abc\\\\\"");
    EXPECT_EQ(toEnd.pos, 5u);
    vq::SExprCursor pastEnd{open, 99};
    EXPECT_THROW(vq::parseSExprNode(pastEnd, 0), std::runtime_error);
}

TEST(SExprQueries, NumberAtReadsLikeStrtodButOnlyFiniteInRangeValues) {
    const double def = -99;
    const struct {
        std::string atom;
        double expected;
    } cases[] = {
        {"12", 12},
        {"-1.5", -1.5},
        {"+3", 3},
        {".5", 0.5},
        {"2.54abc", 2.54},  // the longest number prefix, rest ignored
        {"12mm", 12},
        {"1e", 1},
        {"1,5", 1},  // the decimal point is always '.'
        {" \t7", 7},
        {"0", 0},
        {"1e308", 1e308},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},  // smallest normal double
        {"0e-99999", 0},
        {"0x10", 16},  // strtod reads hexadecimal
        {"-0X1.8p1", -3},
        {"0x", 0},  // "0" is the longest number prefix
        {"0xg", 0},
        {"0x-1", 0},
        {std::string("1\0" "5", 3), 1},
        // no number, or a range error: the default
        {"", def},
        {"abc", def},
        {".", def},
        {"-", def},
        {"+-1", def},
        {"--1", def},
        {"\xFF" "1", def},
        {"1e400", def},
        {"-1e400", def},
        {"1e-400", def},
        {"1e-310", def},  // subnormal: strtod's underflow range error
        {"1e99999999999999999999", def},
        // non-finite values are refused so that no inf or nan reaches the geometry
        {"inf", def},
        {"-Infinity", def},
        {"nan", def},
        {"NAN(123)", def},
    };
    for (const auto& c : cases) {
        // Every atom as a quoted string, and as a bare word where it can be written as one.
        std::string quotedText = "(at \"";
        bool bare = !c.atom.empty();
        for (char ch : c.atom) {
            if (ch == '"' || ch == '\\') quotedText += '\\';
            quotedText += ch;
            if (std::string(" \t\n\v\f\r()\"", 9).find(ch) != std::string::npos) bare = false;
        }
        std::vector<std::string> texts{quotedText + "\")"};
        if (bare) texts.push_back("(at " + c.atom + ")");
        for (const std::string& text : texts) {
            const SExprTree list = vq::parseSExpr(text);
            ASSERT_EQ(list.children.size(), 2u) << text;
            EXPECT_EQ(list.numberAt(1, def), c.expected) << dump(list.children[1]);
        }
    }
}

TEST(SExprQueries, NumberAtAndTextAtFallBackToTheDefault) {
    const SExprTree node = vq::parseSExpr("(at 1.5 \"2\" (x 3))");
    EXPECT_EQ(node.numberAt(1, 0), 1.5);
    EXPECT_EQ(node.numberAt(2, 0), 2);
    EXPECT_EQ(node.numberAt(3, -1), -1);  // a list
    EXPECT_EQ(node.numberAt(4, -1), -1);  // no such child
    EXPECT_EQ(node.numberAt(0, -1), -1);  // "at" is no number
    EXPECT_EQ(node.children[1].numberAt(0, -1), -1);  // an atom has no children

    EXPECT_EQ(node.textAt(0, "d"), "at");
    EXPECT_EQ(node.textAt(2, "d"), "2");
    EXPECT_EQ(node.textAt(3, "d"), "d");
    EXPECT_EQ(node.textAt(4, "d"), "d");
    EXPECT_EQ(node.children[1].textAt(0, "d"), "d");
}

TEST(SExprQueries, NumberAtIgnoresTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool commaLocale = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name)) {
            commaLocale = true;
            break;
        }
    }
    const SExprTree node = vq::parseSExpr("(at 2.54 1,5)");
    const double dot = node.numberAt(1, 0);
    const double comma = node.numberAt(2, 0);
    std::setlocale(LC_ALL, saved.c_str());
    if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(dot, 2.54);
    EXPECT_EQ(comma, 1);
}

TEST(SExprQueries, HeadIsTheLeadingAtomOrEmpty) {
    const SExprTree node = vq::parseSExpr("(sym (\"quoted\" 1) () ((inner) x) atom)");
    EXPECT_EQ(node.head(), "sym");
    EXPECT_EQ(node.children[1].head(), "quoted");
    EXPECT_EQ(node.children[2].head(), "");
    EXPECT_EQ(node.children[3].head(), "");
    EXPECT_EQ(node.children[4].head(), "");
    // atomAt reads any index the same way, as a view of the atom's own text
    EXPECT_EQ(node.atomAt(4), "atom");
    EXPECT_EQ(node.atomAt(4).data(), node.children[4].text.data());
    EXPECT_EQ(node.atomAt(1), "");  // a list child
    EXPECT_EQ(node.children[1].atomAt(1), "1");
    EXPECT_EQ(node.atomAt(9), "");
}

TEST(SExprQueries, FindChildMatchesListHeadsAfterIndexZero) {
    const SExprTree node = vq::parseSExpr("((pin 0) (pin 1) pin (pins 9) (Pin 8) (\"pin\" 2) ((pin) 7))");
    const SExpr* first = node.findChild("pin");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dump(*first), "(pin 1)");
    std::vector<std::string> all;
    for (const SExpr* child : node.findChildren("pin")) all.push_back(dump(*child));
    EXPECT_EQ(all, (std::vector<std::string>{"(pin 1)", "(\"pin\" 2)"}));

    EXPECT_EQ(node.findChild("pi"), nullptr);
    EXPECT_EQ(node.findChild(nullptr), nullptr);
    EXPECT_TRUE(node.findChildren(nullptr).empty());
    EXPECT_EQ(node.children[2].findChild("pin"), nullptr);  // an atom
    // a head holding a NUL byte does not match its prefix
    EXPECT_EQ(vq::parseSExpr(std::string("(s (a\0b 1))", 11)).findChild("a"), nullptr);
}

TEST(SExprQueries, ChildTextReadsTheNamedChild) {
    const SExprTree node = vq::parseSExpr("(symbol (uuid \"u-1\") (at 1 2) (uuid \"u-2\"))");
    EXPECT_EQ(node.childText("uuid", 1, "d"), "u-1");
    EXPECT_EQ(node.childText("at", 2, "d"), "2");
    EXPECT_EQ(node.childText("at", 3, "d"), "d");
    EXPECT_EQ(node.childText("none", 1, "d"), "d");
}

// The reader follows its grammar literally here, with recursion, to check the stack-free reader
// on many small random texts: same tree (as dump renders it), same cursor, same message.
std::string referenceNode(const std::string& t, std::size_t& pos, int depth) {
    auto space = [&](std::size_t i) { return i < t.size() && std::string(" \t\n\v\f\r").find(t[i]) != std::string::npos; };
    while (space(pos)) ++pos;
    if (pos >= t.size()) throw std::runtime_error("unexpected end of file");
    if (t[pos] == '(') {
        if (depth > 2000) throw std::runtime_error("nesting too deep");
        std::string list = "(";
        for (++pos;;) {
            while (space(pos)) ++pos;
            if (pos >= t.size()) throw std::runtime_error("unbalanced parenthesis");
            if (t[pos] == ')') {
                ++pos;
                return list + ")";
            }
            if (list.size() > 1) list += ' ';
            list += referenceNode(t, pos, depth + 1);
        }
    }
    std::string text;
    if (t[pos] == '"') {
        for (++pos; pos < t.size() && t[pos] != '"'; ++pos) {
            if (t[pos] == '\\' && pos + 1 < t.size()) {
                const char e = t[++pos];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += t[pos];
            }
        }
        if (pos < t.size()) ++pos;
        return dumpAtom(text, true);
    }
    while (pos < t.size() && !space(pos) && t[pos] != '(' && t[pos] != ')') text += t[pos++];
    return dumpAtom(text, false);
}

TEST(SExprParse, MatchesTheGrammarOnRandomTexts) {
    const char alphabet[] = {'(', '(', ')', ')', '"', '\\', ' ', '\n', 'a', 'n', 't', '1', '\0', '\x80', '\xFF'};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 20000; ++round) {
        std::string text(next() % 24, ' ');
        for (char& c : text) c = alphabet[next() % sizeof alphabet];
        const int depth = next() % 2 ? 0 : 1996 + static_cast<int>(next() % 6);
        const std::size_t start = next() % 4;

        std::string expected;
        std::size_t expectedPos = start;
        try {
            expected = "ok: " + referenceNode(text, expectedPos, depth);
        } catch (const std::runtime_error& e) {
            expected = e.what();
            expectedPos = start;
        }
        vq::SExprCursor cursor{text, start};
        std::string actual;
        try {
            actual = "ok: " + dump(vq::parseSExprNode(cursor, depth));
        } catch (const std::runtime_error& e) {
            actual = e.what();
        }
        const std::string why = dumpAtom(text, false) + " at depth " + std::to_string(depth);
        ASSERT_EQ(actual, expected) << why;
        ASSERT_EQ(cursor.pos, expectedPos) << why;
    }
}

}  // namespace
