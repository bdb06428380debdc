/*
 * Checks the built-in sample schematic that loadBuiltInSample parses from text held in the
 * program: its title block, single sheet, library symbols, placed parts, wires and the five nets
 * built from them. Each case walks a table of expected rows in step with the loaded vectors, so
 * the order of components, nets, library symbols and pins is part of what is tested. Two more
 * cases load the sample twice and compare the results, and load it while the current folder holds
 * look-alike project and schematic files, to show that nothing on disk changes the result.
 */
#include "sample.h"

#include "geometry.h"
#include "json_dump.h"
#include "loader.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "ref number" for each pin of a net, in the net's order.
std::vector<std::string> pinsOf(const vq::Schematic& s, const vq::Net& net) {
    std::vector<std::string> out;
    for (const vq::PinRef& p : net.pins) {
        // A PinRef holds two indices: one into the schematic's components and one into that
        // component's pins. The string is built from the component's reference and the pin's
        // number, so the seventh pin of the first part gives "U1 7".
        const vq::Component& c = s.components[p.component];
        out.push_back(c.reference + " " + c.pins[p.pin].number);
    }
    return out;
}

TEST(Sample, LoadsTheBlinkerWithItsFiveNets) {
    auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->warnings.empty());
    // The length pins the sample text byte for byte. Any edit to the text changes this count, and
    // the counts and positions below must then be checked again.
    EXPECT_EQ(std::strlen(vq::sampleSchematicText()), 10335u);
    EXPECT_EQ(s->format, "kicad");
    EXPECT_EQ(s->path, "<built-in sample>");
    EXPECT_EQ(s->title, "555 LED Blinker \xE2\x80\x94 Velloquin Demo");
    EXPECT_EQ(s->date, "2026-11-04");
    EXPECT_EQ(s->rev, "A");
    EXPECT_EQ(s->company, "Velloquin Studio");
    EXPECT_EQ(s->comment, "Built-in sample schematic");
    ASSERT_EQ(s->sheets.size(), 1u);
    EXPECT_EQ(s->sheets[0].name, "Root");
    EXPECT_EQ(s->sheets[0].file, "555_blinker.kicad_sch");
    EXPECT_EQ(s->sheets[0].uuid, "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(s->sheets[0].paper, "A4");
    EXPECT_EQ(s->libSymbols.size(), 6u);
    EXPECT_EQ(s->wires.size(), 35u);
    EXPECT_EQ(s->junctions.size(), 7u);
    EXPECT_EQ(s->texts.size(), 1u);
    EXPECT_TRUE(s->labels.empty() && s->noConnects.empty() && s->busEntries.empty() &&
                s->drawings.empty() && s->sheetSymbols.empty());

    // Components come back in the file's order, with the seven parts first and the three power
    // symbols last. The two tables below rely on that order.
    const std::vector<std::string> refs = {"U1", "R1", "R2", "C1", "C2", "R3", "D1", "#PWR01", "#PWR02", "#PWR03"};
    ASSERT_EQ(s->components.size(), refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(s->components[i].reference, refs[i]);
        // The UUIDs are numbered in the same order, starting at 10. Index 0 (U1) ends in "10" and
        // index 9 (#PWR03) ends in "19".
        EXPECT_EQ(s->components[i].uuid, "00000000-0000-0000-0000-0000000000" + std::to_string(10 + i));
    }

    struct Expected {
        const char* name;
        const char* source;
        std::vector<std::string> pins;
    };
    // Power nets come first and take the power symbol's name. The rest have nameSource "auto".
    // Each row lists the pins in the order the net holds them, which is the order pinsOf
    // reproduces.
    const std::vector<Expected> nets = {
        {"GND", "power", {"C1 2", "C2 2", "D1 2", "#PWR01 1"}},
        {"VCC", "power",
         {"U1 1", "U1 2", "U1 4", "U1 8", "R1 1", "R1 2", "R2 1", "R3 1", "#PWR02 1", "#PWR03 1"}},
        {"Net-(C1-Pad1)", "auto", {"U1 6", "U1 7", "R2 2", "C1 1"}},
        {"Net-(C2-Pad1)", "auto", {"U1 5", "C2 1"}},
        {"Net-(D1-Pad1)", "auto", {"U1 3", "R3 2", "D1 1"}},
    };
    ASSERT_EQ(s->nets.size(), nets.size());
    for (size_t i = 0; i < nets.size(); ++i) {
        EXPECT_EQ(s->nets[i].name, nets[i].name);
        EXPECT_EQ(s->nets[i].nameSource, nets[i].source);
        // Streaming the net's name into the failure message tells which row went wrong when a pin
        // list differs.
        EXPECT_EQ(pinsOf(*s, s->nets[i]), nets[i].pins) << nets[i].name;
    }

    // U1 pin 7 lies where the wire from pin 6 down to C1 has a corner point: a pin joins a wire
    // only at a wire end, and two segments end there.
    const vq::Pin& dis = s->components[0].pins[6];
    ASSERT_EQ(dis.number, "7");
    // The pin and each wire end go through the same makePointKey call, so they are compared as
    // keys and not as raw doubles.
    const vq::PointKey key = vq::makePointKey(0, {dis.x, dis.y});
    int ends = 0;
    for (const vq::Wire& w : s->wires)
        ends += (vq::makePointKey(0, {w.x1, w.y1}) == key ? 1 : 0) + (vq::makePointKey(0, {w.x2, w.y2}) == key ? 1 : 0);
    EXPECT_EQ(ends, 2);
}

// Library symbols and placed parts are checked against tables in load order. Each pin is flattened
// to "number name type length", so a whole symbol's pins compare in one EXPECT_EQ.
TEST(Sample, LibraryAndPlacedSymbolsAsTabled) {
    auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);

    struct Lib {
        const char* name;
        bool power;
        const char* reference;
        const char* value;
        std::vector<std::string> pins;  // "number name type length"
    };
    const std::vector<Lib> libs = {
        {"Device:R", false, "R", "R", {"1 ~ passive 1.27", "2 ~ passive 1.27"}},
        {"Device:C", false, "C", "C", {"1 ~ passive 1.905", "2 ~ passive 1.905"}},
        {"Device:LED", false, "D", "LED", {"1 K passive 2.54", "2 A passive 2.54"}},
        {"Timer:NE555", false, "U", "NE555",
         {"1 GND input 2.54", "2 TRIG input 2.54", "3 OUT output 2.54", "4 RESET input 2.54",
          "5 CTRL input 2.54", "6 THRES input 2.54", "7 DIS input 2.54", "8 VCC power_in 2.54"}},
        {"power:GND", true, "#PWR", "GND", {"1 GND power_in 0"}},
        {"power:VCC", true, "#PWR", "VCC", {"1 VCC power_in 1.27"}},
    };
    ASSERT_EQ(s->libSymbols.size(), libs.size());
    for (size_t i = 0; i < libs.size(); ++i) {
        // libSymbols holds pointers, so each entry is dereferenced before its fields are read.
        const vq::LibSymbol& l = *s->libSymbols[i];
        EXPECT_EQ(l.name, libs[i].name);
        EXPECT_EQ(l.power, libs[i].power) << l.name;
        EXPECT_EQ(l.properties.at("Reference"), libs[i].reference) << l.name;
        EXPECT_EQ(l.properties.at("Value"), libs[i].value) << l.name;
        std::vector<std::string> pins;
        for (const vq::LibPin& p : l.pins) {
            std::ostringstream row;
            row << p.number << ' ' << p.name << ' ' << p.type << ' ' << p.length;
            pins.push_back(row.str());
            EXPECT_FALSE(p.hidden) << l.name << " pin " << p.number;  // only their texts are hidden
            EXPECT_EQ(p.unit, 1);
            EXPECT_EQ(p.bodyStyle, 1);
        }
        EXPECT_EQ(pins, libs[i].pins) << l.name;
        for (const vq::Graphic& g : l.graphics) {
            // Every graphic must carry unit 0 and every pin unit 1, so a change in how either
            // field is read shows up here.
            EXPECT_EQ(g.unit, 0) << l.name;
            EXPECT_EQ(g.bodyStyle, 1) << l.name;
        }
    }
    const vq::LibSymbol& timer = *s->libSymbols[3];
    EXPECT_EQ(timer.properties.at("Description"), "Single bipolar timer, astable/monostable");
    EXPECT_EQ(timer.properties.at("Datasheet").rfind("https://", 0), 0u);

    struct Placed {
        const char* value;
        const char* libId;
        double x, y;
        bool referenceHidden;
    };
    // The last three rows are the power symbols. Only their Reference field is hidden, and
    // powerSymbol must agree with that flag row by row.
    const std::vector<Placed> placed = {
        {"NE555", "Timer:NE555", 100, 80, false}, {"10k", "Device:R", 70, 60, false},
        {"4.7k", "Device:R", 70, 80, false},      {"10uF", "Device:C", 70, 100, false},
        {"0.01uF", "Device:C", 130, 95, false},   {"330", "Device:R", 150, 60, false},
        {"LED", "Device:LED", 150, 80, false},    {"GND", "power:GND", 100, 110, true},
        {"VCC", "power:VCC", 100, 50, true},      {"VCC", "power:VCC", 150, 50, true},
    };
    ASSERT_EQ(s->components.size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const vq::Component& c = s->components[i];
        EXPECT_EQ(c.value, placed[i].value) << c.reference;
        EXPECT_EQ(c.libId, placed[i].libId) << c.reference;
        EXPECT_DOUBLE_EQ(c.x, placed[i].x) << c.reference;
        EXPECT_DOUBLE_EQ(c.y, placed[i].y) << c.reference;
        EXPECT_DOUBLE_EQ(c.angle, 0) << c.reference;
        EXPECT_EQ(c.unit, 1) << c.reference;
        EXPECT_FALSE(c.mirrorX || c.mirrorY) << c.reference;
        EXPECT_TRUE(c.footprint.empty() && c.datasheet.empty() && c.description.empty() &&
                    c.properties.empty())
            << c.reference;
        EXPECT_EQ(c.powerSymbol, placed[i].referenceHidden) << c.reference;
        ASSERT_EQ(c.fields.size(), 2u) << c.reference;  // Reference and Value
        // fields[0] must be the Reference field, because its text equals the component's
        // reference.
        EXPECT_EQ(c.fields[0].text, c.reference);
        EXPECT_EQ(c.fields[0].hidden, placed[i].referenceHidden) << c.reference;
        EXPECT_FALSE(c.fields[1].hidden) << c.reference;
    }

    for (const vq::Wire& w : s->wires) {
        EXPECT_DOUBLE_EQ(w.width, 0);
        EXPECT_FALSE(w.bus);
    }
    // at(0) throws if no text was loaded, which fails the test instead of reading past the end.
    const vq::Text& note = s->texts.at(0);
    EXPECT_DOUBLE_EQ(note.x, 55);
    EXPECT_DOUBLE_EQ(note.y, 115);
}

// Each call must build a new object, shown by the different addresses, from the same text. The
// nets and the note must come back the same every time, including the note's size and its
// justification values -1 and 1.
TEST(Sample, EveryLoadIsIdentical) {
    auto a = vq::loadBuiltInSample();
    auto b = vq::loadBuiltInSample();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    ASSERT_EQ(a->nets.size(), b->nets.size());
    for (size_t i = 0; i < a->nets.size(); ++i) EXPECT_EQ(a->nets[i].name, b->nets[i].name);
    EXPECT_EQ(a->texts[0].text, "R1+R2 set the astable period: T = 0.693*(R1+2*R2)*C1");
    EXPECT_DOUBLE_EQ(a->texts[0].textSize, 1.524);
    EXPECT_EQ(a->texts[0].hjust, -1);
    EXPECT_EQ(a->texts[0].vjust, 1);
}

#ifndef _WIN32  // the sample's folder name cannot be made on Windows
// The sample is no file: a folder named like its path in the current folder, holding a project
// file with a bus alias and a schematic, changes nothing. Neither does a project file for a text
// loaded under an empty path.
TEST(Sample, LoadsTheSameWhateverTheCurrentFolderHolds) {
    // This load runs before the current folder changes. It is the baseline that the later load's
    // JSON dump must equal.
    const auto plain = vq::loadBuiltInSample();
    ASSERT_TRUE(plain);
    vqtest::TempFolder tmp("sample");
    // The folder is named like the sample's path, so a loader that looked for files beside that
    // path would find a project file with a bus alias. Empty busAliases shows that it does not.
    const std::string dir = tmp / "<built-in sample>";
    const std::string project = R"({"schematic": {"bus_aliases": {"PWR": ["VCC", "GND"]}}})";
    ASSERT_TRUE(vqtest::makeDir(dir));
    ASSERT_TRUE(vqtest::writeBytes(dir + "/555_blinker.kicad_pro", project));
    ASSERT_TRUE(vqtest::writeBytes(dir + "/555_blinker.kicad_sch", "(kicad_sch (version 20230121) (uuid ff))"));
    // A project file with an empty stem sits in the folder itself. It covers the text loaded under
    // an empty path.
    ASSERT_TRUE(vqtest::writeBytes(tmp / ".kicad_pro", project));

    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder is a setting of the whole process. It is put back before any ASSERT can
    // end the test early and leave later tests running in the temporary folder.
    std::filesystem::current_path(std::filesystem::u8path(tmp.path()));
    const auto s = vq::loadBuiltInSample();
    const auto unnamed = vq::loadSchematicFromText(vq::sampleSchematicText(), "", nullptr);
    std::filesystem::current_path(before);

    ASSERT_TRUE(s && unnamed);
    EXPECT_TRUE(s->busAliases.empty());
    EXPECT_TRUE(s->warnings.empty());
    // Comparing whole JSON dumps catches any difference at all, not only the fields named above.
    EXPECT_EQ(vq::schematicJson(*s), vq::schematicJson(*plain));
    EXPECT_TRUE(unnamed->busAliases.empty());
    EXPECT_TRUE(unnamed->warnings.empty());
}
#endif

}  // namespace
