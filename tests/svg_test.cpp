// The SVG painter's element texts, number formats and escaping, the document
// frame of exportSvg, and whole drawings of the sample, of small fixtures and
// of every corpus design's root sheet: well-formed, and holding what the
// design holds.
#include "svg.h"

#include "loader.h"
#include "render.h"
#include "sample.h"
#include "sheet_view.h"
#include "xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace vq {
namespace {

// Where a document breaks XML: not UTF-8, a character XML forbids, a stray "&", or what the
// parser refuses. Empty when well-formed.
std::string xmlProblem(const std::string& doc) {
    for (size_t i = 0; i < doc.size();) {
        const unsigned char c = static_cast<unsigned char>(doc[i]);
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > doc.size()) return "bad UTF-8 at byte " + std::to_string(i);
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(doc[i + k]) & 0xC0) != 0x80) return "bad UTF-8 at " + std::to_string(i);
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') return "control character at " + std::to_string(i);
        if (c == '&') {
            static const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
            bool known = false;
            for (const char* e : entities) known = known || doc.compare(i, std::strlen(e), e) == 0;
            if (!known) return "stray & at " + std::to_string(i);
        }
        i += len;
    }
    try {
        XmlNode root = parseXml(doc);
        if (root.name != "svg") return "root is " + root.name;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(SvgPainter, ElementTexts) {
    struct Row {
        void (*draw)(SvgPainter&);
        const char* expected;
        const char* why;
    };
    const Row rows[] = {
        {[](SvgPainter& p) { p.line({1, 2}, {3, 4}); },
         "<line x1=\"2\" y1=\"4\" x2=\"6\" y2=\"8\" stroke=\"none\"/>\n", "start state: no stroke; no fill attribute"},
        {[](SvgPainter& p) {
             p.setStroke({1, 0.8, 0, 0.5}, 0.15);
             p.line({0, 0}, {1, 0});
         },
         "<line x1=\"0\" y1=\"0\" x2=\"2\" y2=\"0\" stroke=\"#ffcc00\" stroke-opacity=\"0.500\" stroke-width=\"0.3000\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n",
         "stroke attributes; width times scale"},
        {[](SvgPainter& p) {
             p.setStroke({}, 0.01);
             p.setDashed(true);
             p.line({0, 0}, {1, 0});
         },
         "<line x1=\"0\" y1=\"0\" x2=\"2\" y2=\"0\" stroke=\"#000000\" stroke-opacity=\"1.000\" stroke-width=\"0.0500\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-dasharray=\"4,3\"/>\n",
         "0.01 mm at scale 2 is floored at 0.05; dashed"},
        {[](SvgPainter& p) {
             p.setFill({0, 0, 1, 0.25});
             p.polyline({{0, 0}, {1, 0}, {1, 1}}, false);
         },
         "<polyline points=\"0,0 2,0 2,2 \" stroke=\"none\" fill=\"#0000ff\" fill-opacity=\"0.250\"/>\n",
         "an open path is filled too; a blank after every pair"},
        {[](SvgPainter& p) { p.polyline({{0, 0}, {1, 0}, {1, 1}}, true); },
         "<polygon points=\"0,0 2,0 2,2 \" stroke=\"none\" fill=\"none\"/>\n", "closed: a polygon"},
        {[](SvgPainter& p) { p.polyline({{0, 0}}, true); }, "", "one point: nothing"},
        {[](SvgPainter& p) { p.polyline({}, false); }, "", "no point: nothing"},
        {[](SvgPainter& p) {
             p.setFill({});
             p.noFill();
             p.circle({1, 1}, 0.5);
         },
         "<circle cx=\"2\" cy=\"2\" r=\"1\" stroke=\"none\" fill=\"none\"/>\n", "noFill turns the fill off again"},
        {[](SvgPainter& p) { p.rect({3, 4}, {1, 1}); },
         "<rect x=\"2\" y=\"2\" width=\"4\" height=\"6\" stroke=\"none\" fill=\"none\"/>\n",
         "corners in any order: the same rectangle"},
        {[](SvgPainter& p) { p.line({61.7283945, 500000}, {-0.0001, 0}); },
         "<line x1=\"123.457\" y1=\"1e+06\" x2=\"-0.0002\" y2=\"0\" stroke=\"none\"/>\n",
         "6 significant digits; a million in exponent form"},
        {[](SvgPainter& p) { p.text("", {1, 1}, 1, 0, 0, 0, false, {}); }, "", "empty text: nothing"},
        {[](SvgPainter& p) { p.text("R1", {1, 1}, 1, 0, -1, -1, false, {1, 0, 0, 1}); },
         "<text x=\"2\" y=\"1.5\" font-size=\"2\" fill=\"#ff0000\" fill-opacity=\"1\" text-anchor=\"start\" "
         "font-family=\"monospace\">R1</text>\n",
         "vAlign -1: the foot at the anchor (dy -0.25 h)"},
        {[](SvgPainter& p) { p.text("A", {1, 1}, 1, 0, 0, 0, true, {0, 0, 0, 0.25}); },
         "<text x=\"2\" y=\"2.66\" font-size=\"2\" fill=\"#000000\" fill-opacity=\"0.25\" text-anchor=\"middle\" "
         "font-family=\"monospace\" font-weight=\"bold\">A</text>\n",
         "centred (dy 0.33 h), bold, opacity as a plain number"},
        {[](SvgPainter& p) { p.text("B", {1.23456, 1}, 1, 90, 1, 1, false, {}); },
         "<text x=\"2.46912\" y=\"3.8\" font-size=\"2\" fill=\"#000000\" fill-opacity=\"1\" text-anchor=\"end\" "
         "font-family=\"monospace\" transform=\"rotate(-90 2.47 2)\">B</text>\n",
         "hanging (dy 0.9 h); rotated about the unshifted anchor, 2 decimals"},
        {[](SvgPainter& p) { p.text("a&b<c>\"d'", {0, 0}, 1, 0, -1, 0, false, {}); },
         "<text x=\"0\" y=\"0.66\" font-size=\"2\" fill=\"#000000\" fill-opacity=\"1\" text-anchor=\"start\" "
         "font-family=\"monospace\">a&amp;b&lt;c&gt;\"d'</text>\n",
         "& < > escaped, quotes copied"},
        {[](SvgPainter& p) { p.text("\xC3\xA9\xE2\x82\xAC\x01\xFF\xC3", {0, 0}, 1, 0, -1, 0, false, {}); },
         "<text x=\"0\" y=\"0.66\" font-size=\"2\" fill=\"#000000\" fill-opacity=\"1\" text-anchor=\"start\" "
         "font-family=\"monospace\">\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</text>\n",
         "UTF-8 kept; a control character, a bad byte and a cut sequence become U+FFFD"},
    };
    for (const Row& r : rows) {
        SvgPainter p(2, 0, 0);
        r.draw(p);
        EXPECT_EQ(p.elements(), r.expected) << r.why;
    }

    SvgPainter shifted(10, -1, 2);
    shifted.line({0, 2}, {1, 3});
    EXPECT_EQ(shifted.elements(), "<line x1=\"10\" y1=\"0\" x2=\"20\" y2=\"10\" stroke=\"none\"/>\n") << "origin";
    EXPECT_EQ(svgColor({1, 0.8, 0, 1}), "#ffcc00");
    EXPECT_EQ(svgColor({0.5, 0.047, 1.2, 1}), "#800cff") << "halves round up; out of range clamps";
}

TEST(SvgExport, EmptySheetDocument) {
    Schematic s;
    s.sheets.resize(1);
    const Settings settings;
    const std::string doc = exportSvg(s, 0, settings, nullptr, 2000);
    EXPECT_EQ(doc,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n"
              "<rect x=\"0\" y=\"0\" width=\"2000\" height=\"2000\" stroke=\"none\" fill=\"#0c0e11\" "
              "fill-opacity=\"1.000\"/>\n"
              "</svg>\n");
    EXPECT_EQ(exportSvg(s, 3, settings, nullptr, 2000), doc) << "a sheet that does not exist";

    Settings light;
    light.theme = "Light";
    EXPECT_NE(exportSvg(s, 0, light, nullptr, 2000).find("fill=\"#ffffff\""), std::string::npos);
}

TEST(SvgExport, HeightFollowsTheViewBounds) {
    Schematic s;
    s.sheets.resize(1);
    Wire w;
    w.x2 = 200, w.y2 = 50;  // 200 x 50 mm, margin 12: 224 x 74 mm
    s.wires.push_back(w);
    const std::string doc = exportSvg(s, 0, Settings{}, nullptr, 1000);
    EXPECT_NE(doc.find("width=\"1000\" height=\"330\" viewBox=\"0 0 1000 330\""), std::string::npos)
        << doc.substr(0, 200);  // 74 * 1000 / 224 = 330.36
}

// What a drawing of sheet 0 must show: one line per wire in the wire colour, one body element
// per drawable body item, every label's and every shown field's text; and it must be well-formed.
void expectFaithful(const Schematic& s, const std::string& name) {
    Settings settings;
    settings.theme = "blueprint";  // body outline and pin colours differ in this palette
    const std::string doc = exportSvg(s, 0, settings, nullptr, 2000);
    ASSERT_EQ(xmlProblem(doc), "") << name;
    const Theme& t = themeByName("blueprint");

    size_t wires = 0;
    for (const Wire& w : s.wires) wires += w.sheet == 0 && !w.bus;
    EXPECT_EQ(count(doc, "\" stroke=\"" + svgColor(t.wire) + "\""), wires) << name;

    size_t bodies = 0;
    for (const Component& c : s.components) {
        if (c.sheet != 0) continue;
        for (const Graphic& g : c.graphics) {
            if (g.kind == GraphicKind::Circle && !g.points.empty()) ++bodies;
            if ((g.kind == GraphicKind::Polyline || g.kind == GraphicKind::Polygon) && g.points.size() >= 2) ++bodies;
        }
    }
    size_t drawnBodies = 0;
    for (const std::string& colour : {svgColor(t.bodyOutline), svgColor(t.power)})
        for (const char* element : {"<circle", "<polyline", "<polygon"}) {
            std::istringstream lines(doc);
            std::string line;
            while (std::getline(lines, line))
                if (line.rfind(element, 0) == 0 && line.find("stroke=\"" + colour + "\"") != std::string::npos)
                    ++drawnBodies;
        }
    EXPECT_EQ(drawnBodies, bodies) << name;

    auto escaped = [](const std::string& text) {
        SvgPainter p(1, 0, 0);
        p.text(text, {0, 0}, 1, 0, 0, 0, false, {});
        const std::string e = p.elements();
        return e.substr(e.find('>') + 1, e.rfind("</text>") - e.find('>') - 1);
    };
    for (const Label& l : s.labels) {
        if (l.sheet != 0 || l.text.empty()) continue;
        EXPECT_NE(doc.find(">" + escaped(l.text) + "</text>"), std::string::npos) << name << ": " << l.text;
    }
    for (const Component& c : s.components) {
        if (c.sheet != 0) continue;
        for (const Graphic& f : c.fields) {
            if (f.hidden || f.points.empty() || f.text.empty()) continue;
            EXPECT_NE(doc.find(">" + escaped(f.text) + "</text>"), std::string::npos) << name << ": " << f.text;
        }
    }
}

TEST(SvgExport, DrawingsShowTheDesign) {
    expectFaithful(*loadBuiltInSample(), "sample");
    for (const char* file : {"eagle_nets.sch", "eagle_gates.sch", "erc_hier.kicad_sch", "invalid_utf8.kicad_sch"}) {
        std::string err;
        auto s = loadSchematicFile(std::string(VQ_TEST_DATA_DIR) + "/" + file, &err);
        ASSERT_TRUE(s) << file << ": " << err;
        expectFaithful(*s, file);
    }
}

TEST(SvgExport, CorpusRootSheets) {
    const std::string dir = VQ_CORPUS_DIR;
    std::ifstream manifest(dir + "/MANIFEST.tsv", std::ios::binary);
    if (!manifest) GTEST_SKIP() << "no corpus at " << dir;
    std::string line;
    int drawn = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
        if (cols.size() < 4 || cols[0] == "name") continue;
        const bool eagle = cols[1].rfind("eagle", 0) == 0;
        const std::string path = dir + (eagle ? "/eagle/" : "/kicad/") + cols[0] + "/" + cols[3];
        auto s = loadSchematicFile(path, nullptr);
        ASSERT_TRUE(s) << path;
        expectFaithful(*s, cols[0]);
        ++drawn;
    }
    EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace vq
