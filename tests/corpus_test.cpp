// Loads every design of the shared real-world corpus, when it is present
// beside the project, and checks what must hold for any real design: it loads
// without "not found" warnings, the model's cross references agree, the JSON
// dump parses back with the model's counts, the bill of materials has its
// header, and every analysis runs. Without the corpus the tests are skipped.
#include "corpus_designs.h"

#include "bom.h"
#include "erc.h"
#include "json_dump.h"
#include "json_text.h"
#include "loader.h"
#include "power_rails.h"
#include "summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace {

using vqtest::corpusDesigns;

/// Every index is valid and an item lists a net exactly when that net lists the item.
void expectConsistent(const vq::Schematic& s) {
    const int nets = static_cast<int>(s.nets.size());
    const int sheets = static_cast<int>(s.sheets.size());
    ASSERT_GT(sheets, 0);
    EXPECT_EQ(s.sheets[0].parent, -1);
    auto validNet = [nets](int n) { return n >= -1 && n < nets; };
    auto validSheet = [sheets](int i) { return i >= 0 && i < sheets; };
    for (size_t i = 0; i < s.nets.size(); ++i) {
        const vq::Net& n = s.nets[i];
        const int ni = static_cast<int>(i);
        for (int w : n.wires) {
            ASSERT_TRUE(w >= 0 && w < static_cast<int>(s.wires.size()));
            EXPECT_EQ(s.wires[w].net, ni);
        }
        for (const vq::PinRef& r : n.pins) {
            ASSERT_TRUE(r.component >= 0 && r.component < static_cast<int>(s.components.size()));
            const vq::Component& c = s.components[r.component];
            ASSERT_TRUE(r.pin >= 0 && r.pin < static_cast<int>(c.pins.size()));
            EXPECT_EQ(c.pins[r.pin].net, ni);
        }
        for (int l : n.labels) {
            ASSERT_TRUE(l >= 0 && l < static_cast<int>(s.labels.size()));
            EXPECT_EQ(s.labels[l].net, ni);
        }
        for (int j : n.junctions) {
            ASSERT_TRUE(j >= 0 && j < static_cast<int>(s.junctions.size()));
            EXPECT_EQ(s.junctions[j].net, ni);
        }
        for (int sh : n.sheets) EXPECT_TRUE(validSheet(sh));
    }
    size_t listedPins = 0, pins = 0, listedWires = 0, netWires = 0;
    for (const vq::Net& n : s.nets) {
        listedPins += n.pins.size();
        listedWires += n.wires.size();
    }
    for (const vq::Component& c : s.components) {
        EXPECT_TRUE(validSheet(c.sheet));
        for (const vq::Pin& p : c.pins) {
            EXPECT_TRUE(validNet(p.net));
            if (p.net >= 0) ++pins;
        }
    }
    for (const vq::Wire& w : s.wires) {
        EXPECT_TRUE(validSheet(w.sheet));
        EXPECT_TRUE(validNet(w.net));
        if (w.net >= 0) ++netWires;
    }
    EXPECT_EQ(listedPins, pins);
    EXPECT_EQ(listedWires, netWires);
    for (size_t i = 0; i < s.labels.size(); ++i) {
        const vq::Label& l = s.labels[i];
        EXPECT_TRUE(validSheet(l.sheet));
        EXPECT_TRUE(validNet(l.net));
        EXPECT_EQ(l.sheetSymbol >= 0, l.kind == vq::LabelKind::SheetPin);
        if (l.sheetSymbol >= 0) {
            ASSERT_LT(l.sheetSymbol, static_cast<int>(s.sheetSymbols.size()));
            const auto& pinsOfSymbol = s.sheetSymbols[l.sheetSymbol].pins;
            EXPECT_NE(std::find(pinsOfSymbol.begin(), pinsOfSymbol.end(), static_cast<int>(i)),
                      pinsOfSymbol.end());
        }
    }
    for (size_t i = 1; i < s.sheets.size(); ++i) {
        const int parent = s.sheets[i].parent;
        if (s.format == "kicad") {
            EXPECT_TRUE(parent >= 0 && parent < static_cast<int>(i));
        } else {
            EXPECT_EQ(parent, -1);
        }
    }
}

TEST(Corpus, EveryDesignLoadsConsistently) {
    const auto designs = corpusDesigns();
    if (designs.empty()) GTEST_SKIP() << "no corpus at " << VQ_CORPUS_DIR;
    for (const vqtest::CorpusDesign& d : designs) {
        SCOPED_TRACE(d.name);
        std::string err;
        auto s = vq::loadSchematicFile(d.path, &err);
        ASSERT_TRUE(s) << err;
        EXPECT_EQ(s->format, d.format);
        for (const std::string& w : s->warnings) EXPECT_EQ(w.find("not found"), std::string::npos) << w;
        expectConsistent(*s);

        // In a KiCad design a reference names one part per unit, also in sheets used
        // several times; power symbols and unannotated parts are left out.
        if (d.format == "kicad") {
            std::set<std::pair<std::string, int>> seen;
            for (const vq::Component& c : s->components) {
                if (c.powerSymbol || c.reference.empty() || c.reference.back() == '?') continue;
                EXPECT_TRUE(seen.insert({c.reference, c.unit}).second) << c.reference << " unit " << c.unit;
            }
        }
        // Every KiCad sheet symbol that names a file has its sub-sheet loaded.
        for (const vq::SheetSymbol& sym : s->sheetSymbols) {
            if (!sym.file.empty()) {
                EXPECT_GE(sym.childSheet, 0) << sym.file;
            }
        }
    }
}

TEST(Corpus, ReportsRunAndAgreeWithTheModel) {
    const auto designs = corpusDesigns();
    if (designs.empty()) GTEST_SKIP() << "no corpus at " << VQ_CORPUS_DIR;
    for (const vqtest::CorpusDesign& d : designs) {
        SCOPED_TRACE(d.name);
        auto s = vq::loadSchematicFile(d.path, nullptr);
        ASSERT_TRUE(s);
        const nlohmann::json dump = nlohmann::json::parse(vq::jsonText(vq::schematicJson(*s), 2));
        EXPECT_EQ(dump.at("components").size(), s->components.size());
        EXPECT_EQ(dump.at("nets").size(), s->nets.size());

        const std::string csv = vq::bomCsv(*s);
        EXPECT_EQ(csv.rfind(vq::bomCsv(vq::Schematic{}), 0), 0u);  // starts with the header line

        EXPECT_NE(vq::summaryText(*s, 200).find("Nets: " + std::to_string(s->nets.size())), std::string::npos);
        (void)vq::runErc(*s, vq::ErcSettings{});
        (void)vq::powerRails(*s);
        (void)vq::netlistText(*s);
        (void)vq::searchSchematic(*s, "gnd", 50);
    }
}

}  // namespace
