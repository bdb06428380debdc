// Loads every design of the shared real-world corpus, when it is present
// beside the project, and checks what must hold for any real design: it loads
// without "not found" warnings, every stored index is valid and the model's
// cross references agree, and every report runs and agrees with the model (the
// JSON dump parses back with its counts, every non-bus net is in the netlist,
// the rule check's counts match its findings, the summary's counts match). The
// sanitizer build runs this too, so a report that reads outside the model on
// any real design fails here. Without the corpus the tests are skipped.
#include "corpus_designs.h"

#include "bom.h"
#include "design_index.h"
#include "details.h"
#include "erc.h"
#include "json_dump.h"
#include "json_text.h"
#include "loader.h"
#include "power_rails.h"
#include "settings.h"
#include "summary.h"
#include "svg.h"
#include "tools.h"
#include "trace.h"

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
    for (const vq::Junction& j : s.junctions) {
        EXPECT_TRUE(validSheet(j.sheet));
        EXPECT_TRUE(validNet(j.net));
    }
    for (const vq::NoConnect& n : s.noConnects) EXPECT_TRUE(validSheet(n.sheet));
    for (const vq::BusEntry& b : s.busEntries) EXPECT_TRUE(validSheet(b.sheet));
    for (const vq::Text& t : s.texts) EXPECT_TRUE(validSheet(t.sheet));
    for (const vq::SheetSymbol& sym : s.sheetSymbols) {
        EXPECT_TRUE(validSheet(sym.sheet));
        EXPECT_TRUE(sym.childSheet == -1 || validSheet(sym.childSheet)) << sym.childSheet;
        for (int l : sym.pins) EXPECT_NE(vq::labelAt(s, l), nullptr) << sym.name;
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

// The netlist lists each non-bus net on an unindented line of its own, its pins indented below.
void expectNetlistHoldsEveryNet(const vq::Schematic& s) {
    std::istringstream text(vq::netlistText(s));
    std::multiset<std::string> netLines;
    std::string line;
    while (std::getline(text, line))
        if (!line.empty() && line[0] != ' ' && line[0] != '#') netLines.insert(line);
    // Names need not be unique (the same local name on two sheets), so lines are counted.
    std::multiset<std::string> expected;
    for (const vq::Net& n : s.nets)
        if (!n.bus) expected.insert(n.power ? n.name + "  [power]" : n.name);
    EXPECT_EQ(netLines.size(), expected.size());
    for (const std::string& name : expected) EXPECT_EQ(netLines.count(name), expected.count(name)) << name;
}

// The findings name valid items, and every count the rule check reports matches them.
void expectErcAgrees(const vq::Schematic& s, vq::ToolContext& ctx) {
    const std::vector<vq::ErcIssue> issues = vq::runErc(s, vq::ErcSettings{});
    size_t errors = 0, warnings = 0;
    for (const vq::ErcIssue& i : issues) {
        errors += i.severity == "error";
        warnings += i.severity == "warning";
        EXPECT_TRUE(i.severity == "error" || i.severity == "warning" || i.severity == "info") << i.severity;
        EXPECT_NE(vq::sheetAt(s, i.sheet), nullptr) << i.code;
        EXPECT_TRUE(i.component == -1 || vq::componentAt(s, i.component)) << i.code;
        EXPECT_TRUE(i.net == -1 || vq::netAt(s, i.net)) << i.code;
    }
    EXPECT_EQ(vq::issuesJson(s, issues).size(), issues.size());
    const nlohmann::json tool = vq::executeTool(ctx, "run_erc", R"({"severity": "info"})");
    EXPECT_EQ(tool.value("error_count", size_t{0}), errors);
    EXPECT_EQ(tool.value("warning_count", size_t{0}), warnings);
    EXPECT_EQ(tool.value("total", size_t{0}), issues.size());
    EXPECT_EQ(tool.value("returned", size_t{0}), issues.size());
}

// The dump carries the model's counts, item by item.
void expectDumpAgrees(const vq::Schematic& s) {
    const nlohmann::json dump = nlohmann::json::parse(vq::jsonText(vq::schematicJson(s), 2));
    EXPECT_EQ(dump.at("sheets").size(), s.sheets.size());
    EXPECT_EQ(dump.at("components").size(), s.components.size());
    EXPECT_EQ(dump.at("warnings").size(), s.warnings.size());
    ASSERT_EQ(dump.at("nets").size(), s.nets.size());
    for (size_t i = 0; i < s.nets.size(); ++i) {
        const nlohmann::json& net = dump["nets"][i];
        EXPECT_EQ(net.at("name"), s.nets[i].name);
        EXPECT_EQ(net.at("pin_count"), s.nets[i].pins.size());
        EXPECT_EQ(net.at("pins").size(), s.nets[i].pins.size());
        EXPECT_EQ(net.at("labels").size(), s.nets[i].labels.size());
    }
    for (size_t i = 0; i < s.components.size(); ++i)
        EXPECT_EQ(dump["components"][i].at("pins").size(), s.components[i].pins.size());
}

// Up to `count` non-bus nets with pins, spread over the design.
std::vector<int> sampleNets(const vq::Schematic& s, size_t count) {
    std::vector<int> withPins;
    for (size_t i = 0; i < s.nets.size(); ++i)
        if (!s.nets[i].bus && !s.nets[i].pins.empty()) withPins.push_back(static_cast<int>(i));
    std::vector<int> out;
    for (size_t k = 0; k < count && k < withPins.size(); ++k)
        out.push_back(withPins[k * withPins.size() / count]);
    return out;
}

void expectTracesHold(const vq::Schematic& s) {
    const std::vector<int> nets = sampleNets(s, 4);
    for (size_t a = 0; a + 1 < nets.size(); ++a) {
        const vq::Net& from = s.nets[static_cast<size_t>(nets[a])];
        const vq::Net& to = s.nets[static_cast<size_t>(nets[a + 1])];
        vq::AnalysisSettings wide;
        wide.through_ics = true;
        const vq::TraceResult r = vq::tracePath(s, "net:" + from.name, "net:" + to.name, wide);
        EXPECT_FALSE(vq::formatTrace(r, s).empty());
        if (!r.found) continue;
        ASSERT_FALSE(r.nets.empty());
        EXPECT_EQ(r.hops.size() + 1, r.nets.size());
        for (int n : r.nets) EXPECT_NE(vq::netAt(s, n), nullptr);
        for (const vq::TraceHop& h : r.hops) {
            EXPECT_NE(vq::pinAt(s, h.component, h.pinIn), nullptr);
            EXPECT_NE(vq::pinAt(s, h.component, h.pinOut), nullptr);
        }
    }
}

TEST(Corpus, ReportsRunAndAgreeWithTheModel) {
    const auto designs = corpusDesigns();
    if (designs.empty()) GTEST_SKIP() << "no corpus at " << VQ_CORPUS_DIR;
    const vq::Settings settings;
    for (const vqtest::CorpusDesign& d : designs) {
        SCOPED_TRACE(d.name);
        std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(d.path, nullptr);
        ASSERT_TRUE(s);
        vq::ToolContext ctx;
        ctx.schematic = s;
        ctx.settings = &settings;

        expectDumpAgrees(*s);
        expectNetlistHoldsEveryNet(*s);
        expectErcAgrees(*s, ctx);
        expectTracesHold(*s);

        const std::string csv = vq::bomCsv(*s);
        EXPECT_EQ(csv.rfind(vq::bomCsv(vq::Schematic{}), 0), 0u);  // starts with the header line

        size_t parts = 0;
        for (const vq::Component& c : s->components) parts += !c.powerSymbol;
        const std::string summary = vq::summaryText(*s, 200);
        EXPECT_NE(summary.find("Sheets: " + std::to_string(s->sheets.size())), std::string::npos);
        EXPECT_NE(summary.find("Components: " + std::to_string(parts) + "."), std::string::npos);
        EXPECT_NE(summary.find("Nets: " + std::to_string(s->nets.size()) + "."), std::string::npos);

        for (const vq::PowerRail& rail : vq::powerRails(*s)) {
            ASSERT_NE(vq::netAt(*s, rail.net), nullptr);
            EXPECT_EQ(rail.name, s->nets[static_cast<size_t>(rail.net)].name);
            for (const vq::PinRef& p : rail.sources) EXPECT_NE(vq::pinAt(*s, p), nullptr);
            for (const vq::PinRef& p : rail.consumers) EXPECT_NE(vq::pinAt(*s, p), nullptr);
        }

        // Details of a few items at every level, the first and last of each kind included.
        const size_t lastComponent = s->components.empty() ? 0 : s->components.size() - 1;
        for (size_t c : {size_t{0}, s->components.size() / 2, lastComponent}) {
            if (c >= s->components.size()) continue;
            for (const char* level : {"minimal", "standard", "verbose"})
                EXPECT_EQ(vq::componentDetails(*s, static_cast<int>(c), level).rfind(s->components[c].reference, 0), 0u);
            for (const vq::Neighbour& nb : vq::componentNeighbours(*s, static_cast<int>(c)))
                EXPECT_NE(vq::pinAt(*s, nb.component, nb.theirPin), nullptr);
        }
        for (int n : sampleNets(*s, 5))
            for (const char* level : {"minimal", "standard", "verbose"})
                EXPECT_EQ(vq::netDetails(*s, n, level).rfind("Net " + s->nets[static_cast<size_t>(n)].name, 0), 0u);

        for (size_t sheet = 0; sheet < s->sheets.size(); ++sheet) {
            const std::string svg = vq::exportSvg(*s, static_cast<int>(sheet), settings, nullptr, 1200);
            EXPECT_NE(svg.find("</svg>"), std::string::npos) << "sheet " << sheet;
        }

        // Every tool answers with JSON that serialises strictly (valid UTF-8 throughout).
        const std::string someRef = s->components.empty() ? "R1" : s->components[0].reference;
        const std::string someNet = s->nets.empty() ? "GND" : s->nets[0].name;
        const nlohmann::json args = {{"ref", someRef}, {"name", someNet}, {"from", someRef}, {"to", someNet},
                                     {"query", "gnd"}, {"sheet", s->sheets[0].name}, {"limit", 1000},
                                     {"refs", {someRef}}, {"detail", "verbose"}};
        for (const vq::ToolDef& def : vq::toolDefinitions()) {
            if (def.name == "open_sample") continue;
            const nlohmann::json result = vq::executeTool(ctx, def.name, args.dump());
            EXPECT_NO_THROW((void)result.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict))
                << def.name;
        }
    }
}

}  // namespace
