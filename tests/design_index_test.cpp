// Checked access by stored index, and every report over a design whose stored indices
// point outside it: each report must treat such an index as a missing item and never
// read past the model (the sanitizer build catches any read that does).
#include "bom.h"
#include "design_index.h"
#include "details.h"
#include "erc.h"
#include "json_dump.h"
#include "power_rails.h"
#include "render.h"
#include "settings.h"
#include "summary.h"
#include "svg.h"
#include "tools.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vq::Schematic;

vq::Pin makePin(const std::string& number, const std::string& type, int net) {
    vq::Pin p;
    p.number = number;
    p.name = "P" + number;
    p.type = type;
    p.net = net;
    return p;
}

// Two resistors on nets A and B, the second net named GND and a power net; then every
// kind of stored index is broken somewhere: pins on net 99, nets listing components 7 and
// pins 9, labels and wires past the end, items on sheet 5.
std::shared_ptr<Schematic> brokenDesign() {
    auto s = std::make_shared<Schematic>();
    s->format = "kicad";
    s->title = "broken";
    s->sheets.push_back(vq::Sheet{"Root", "root.kicad_sch", "", "", -1, {}});
    for (const char* ref : {"R1", "R2"}) {
        vq::Component c;
        c.reference = ref;
        c.value = "10k";
        c.pins = {makePin("1", "passive", 0), makePin("2", "power_in", 1)};
        s->components.push_back(c);
    }
    s->components[1].pins[0].net = 99;   // a net past the end
    s->components[1].pins[1].net = -7;   // a negative index other than -1
    s->components[1].sheet = 5;          // a sheet past the end

    vq::Net a;
    a.name = "A";
    a.pins = {{0, 0}, {1, 0}, {7, 0}, {0, 9}, {-3, -3}};
    a.wires = {40};
    a.labels = {50};
    a.sheets = {0, 6};
    vq::Net b;
    b.name = "GND";
    b.power = true;
    b.pins = {{0, 1}, {1, 1}, {12, 1}};
    b.labels = {-4};
    s->nets = {a, b};

    vq::Wire w;
    w.x2 = 5;
    w.net = 33;
    s->wires.push_back(w);
    vq::Label l;
    l.text = "A";
    l.net = 44;
    l.sheet = 8;
    s->labels.push_back(l);
    vq::Junction j;
    j.net = 55;
    s->junctions.push_back(j);
    vq::SheetSymbol box;
    box.name = "Sub";
    box.childSheet = 3;
    box.pins = {0, 60};
    s->sheetSymbols.push_back(box);
    return s;
}

TEST(DesignIndex, LooksUpOnlyIndicesInRange) {
    const auto s = brokenDesign();
    struct Case {
        const char* what;
        bool found;
        bool expected;
    };
    const Case cases[] = {
        {"net 0", vq::netAt(*s, 0) != nullptr, true},
        {"net 1", vq::netAt(*s, 1) != nullptr, true},
        {"net 2 (past the end)", vq::netAt(*s, 2) != nullptr, false},
        {"net -1", vq::netAt(*s, -1) != nullptr, false},
        {"net INT_MIN", vq::netAt(*s, -2147483647 - 1) != nullptr, false},
        {"component 1", vq::componentAt(*s, 1) != nullptr, true},
        {"component 2", vq::componentAt(*s, 2) != nullptr, false},
        {"sheet 0", vq::sheetAt(*s, 0) != nullptr, true},
        {"sheet 1", vq::sheetAt(*s, 1) != nullptr, false},
        {"pin R1.2", vq::pinAt(*s, 0, 1) != nullptr, true},
        {"pin R1 index 2", vq::pinAt(*s, 0, 2) != nullptr, false},
        {"pin of component 7", vq::pinAt(*s, vq::PinRef{7, 0}) != nullptr, false},
        {"label 0", vq::labelAt(*s, 0) != nullptr, true},
        {"label 1", vq::labelAt(*s, 1) != nullptr, false},
        {"wire 0", vq::wireAt(*s, 0) != nullptr, true},
        {"wire 40", vq::wireAt(*s, 40) != nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
    EXPECT_EQ(vq::netNameAt(*s, 1), "GND");
    EXPECT_EQ(vq::netNameAt(*s, 99), "");
    EXPECT_EQ(vq::sheetNameAt(*s, 0), "Root");
    EXPECT_EQ(vq::sheetNameAt(*s, 5), "");
}

TEST(DesignIndex, ReportsTreatBrokenIndicesAsMissing) {
    const auto s = brokenDesign();

    // The text reports: a pin on a net that is not there reads as unconnected, a pin
    // reference that points nowhere is left out.
    const std::string r2 = vq::componentDetails(*s, 1, "verbose");
    EXPECT_NE(r2.find("(unconnected)"), std::string::npos) << r2;
    EXPECT_EQ(vq::componentDetails(*s, 2, "verbose"), "");
    const std::string netA = vq::netDetails(*s, 0, "verbose");
    EXPECT_NE(netA.find("R1.1"), std::string::npos) << netA;
    EXPECT_NE(netA.find("R2.1"), std::string::npos) << netA;
    EXPECT_EQ(vq::netDetails(*s, 5, "verbose"), "");
    const std::string netlist = vq::netlistText(*s);
    EXPECT_NE(netlist.find("R2.1"), std::string::npos) << netlist;
    EXPECT_EQ(netlist.find(".9 "), std::string::npos) << netlist;
    EXPECT_FALSE(vq::summaryText(*s, 10).empty());
    EXPECT_FALSE(vq::bomCsv(*s).empty());
    EXPECT_EQ(vq::searchSchematic(*s, "P1", 50).size(), 2u);  // both pins named P1

    for (const vq::Neighbour& nb : vq::componentNeighbours(*s, 0)) {
        EXPECT_NE(vq::netAt(*s, nb.net), nullptr);
        EXPECT_NE(vq::pinAt(*s, nb.component, nb.theirPin), nullptr);
    }
    EXPECT_TRUE(vq::componentNeighbours(*s, 9).empty());

    const std::vector<vq::PowerRail> rails = vq::powerRails(*s);
    ASSERT_EQ(rails.size(), 1u);
    EXPECT_EQ(rails[0].consumers.size(), 2u);  // R1.2 and R2.2; component 12 is left out

    // A trace result whose indices belong to no net or component still formats.
    vq::TraceResult foreign;
    foreign.found = true;
    foreign.nets = {0, 40, -2};
    foreign.hops = {{5, 6, 0}, {0, 0, 30}};
    const std::string trace = vq::formatTrace(foreign, *s);
    EXPECT_NE(trace.find("net A"), std::string::npos) << trace;
    EXPECT_NE(trace.find("pin ? -> pin ?"), std::string::npos) << trace;
    vq::tracePath(*s, "R1", "GND", vq::AnalysisSettings{});

    // The JSON dump: an index that names nothing gives null, a bad reference inside an
    // item is left out or named "".
    EXPECT_TRUE(vq::netJson(*s, 2, true).is_null());
    EXPECT_TRUE(vq::componentJson(*s, -1, true).is_null());
    EXPECT_TRUE(vq::pinJson(*s, 0, 5).is_null());
    EXPECT_TRUE(vq::pinJson(*s, 3, 0).is_null());
    const nlohmann::json whole = vq::schematicJson(*s);
    EXPECT_EQ(whole["nets"][0]["pins"].size(), 2u);
    EXPECT_EQ(whole["components"][1]["sheet"], "");
    EXPECT_EQ(whole["components"][1]["pins"][0]["net"], "");

    // The rule check runs over it, and its findings dump with names or without.
    const std::vector<vq::ErcIssue> issues = vq::runErc(*s, vq::ErcSettings{});
    const nlohmann::json dumped = vq::issuesJson(*s, issues);
    EXPECT_EQ(dumped.size(), issues.size());
    for (const vq::ErcIssue& issue : issues) EXPECT_NE(vq::sheetAt(*s, issue.sheet), nullptr);

    // Drawing and every tool.
    const vq::Settings settings;
    EXPECT_NE(vq::exportSvg(*s, 0, settings, nullptr, 800).find("</svg>"), std::string::npos);
    vq::ToolContext ctx;
    ctx.schematic = s;
    const char* const argumentTexts[] = {
        "{}",
        R"({"ref": "R2", "name": "A", "from": "R1", "to": "GND", "sheet": "Root", "refs": ["R1"],
            "query": "P", "detail": "verbose", "through_ics": true})",
    };
    for (const vq::ToolDef& def : vq::toolDefinitions()) {
        if (def.name == "open_sample") continue;  // would replace the design under test
        for (const char* args : argumentTexts) {
            const nlohmann::json result = vq::executeTool(ctx, def.name, args);
            EXPECT_NO_THROW((void)result.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict))
                << def.name;
        }
    }
}

}  // namespace
