#include "kicad_reader.h"

#include "erc.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kData = VQ_TEST_DATA_DIR;

std::shared_ptr<vq::Schematic> loadFile(const std::string& path, std::string* err = nullptr) {
    bool ok = false;
    const std::string text = vq::readFile(path, ok);
    EXPECT_TRUE(ok) << path;
    return vq::loadKicadFromText(text, path, err);
}

std::shared_ptr<vq::Schematic> loadText(const std::string& body, std::string* err = nullptr,
                                        const std::string& path = "dir/amp.kicad_sch") {
    return vq::loadKicadFromText("(kicad_sch (version 20230121) (uuid a0)\n" + body + "\n)", path, err);
}

std::vector<std::string> sheetNames(const vq::Schematic& s) {
    std::vector<std::string> names;
    for (const vq::Sheet& sh : s.sheets) names.push_back(sh.name);
    return names;
}

// Writes `bytes` to a fresh file under the test's temporary folder and returns its path.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::u8path(testing::TempDir()) / std::filesystem::u8path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.u8string();
}

TEST(KicadReaderHierarchy, LoadsEverySheetInReadingOrderWithItsWarnings) {
    const std::string dir = kData + "/kicad_hier/";
    auto s = loadFile(dir + "root.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format, "kicad");
    EXPECT_EQ(s->title, "Hierarchy test");
    EXPECT_EQ(s->comment, "first | second");

    // A reused file gives one sheet per use; "Leaf" lies only next to the root, and its own
    // sub-sheet is first looked for next to the nested sheet that named it.
    EXPECT_EQ(sheetNames(*s), (std::vector<std::string>{"Root", "Left", "Right", "Deep", "Leaf",
                                                         "Inner", "broken.kicad_sch", "Board"}));
    const std::vector<int> parents = {-1, 0, 0, 0, 3, 4, 0, 0};
    for (size_t i = 0; i < parents.size(); ++i) EXPECT_EQ(s->sheets[i].parent, parents[i]) << i;
    EXPECT_EQ(s->sheets[0].file, "root.kicad_sch");
    EXPECT_EQ(s->sheets[1].file, "child.kicad_sch");
    EXPECT_EQ(s->sheets[2].uuid, "c0000000-0000-0000-0000-000000000000");
    EXPECT_EQ(s->sheets[2].paper, "A5");
    EXPECT_EQ(s->sheets[3].file, "sub/nested.kicad_sch");
    ASSERT_EQ(s->texts.size(), 1u);
    EXPECT_EQ(s->texts[0].text, "inner next to the nested sheet");
    EXPECT_EQ(s->texts[0].sheet, 5);

    EXPECT_EQ(s->warnings,
              (std::vector<std::string>{
                  "Sheet file 'missing.kicad_sch' not found next to the root schematic",
                  "Sheet '" + dir + "broken.kicad_sch': unbalanced parenthesis",
                  "Sheet '" + dir + "board.kicad_sch' is not a kicad_sch file"}));

    // Sheet symbols: the missing file keeps its symbol without a child; an empty file property
    // loads nothing and says nothing; a sheet name is not unescaped.
    ASSERT_EQ(s->sheetSymbols.size(), 9u);
    const vq::SheetSymbol& gone = s->sheetSymbols[5];
    EXPECT_EQ(gone.name, "Gone");
    EXPECT_EQ(gone.childSheet, -1);
    EXPECT_EQ(s->sheetSymbols[0].childSheet, 1);
    EXPECT_EQ(s->sheetSymbols[1].childSheet, 2);
    EXPECT_EQ(s->sheetSymbols[6].childSheet, 6);  // the broken file's sheet stays, empty
    const vq::SheetSymbol& unnamed = s->sheetSymbols[8];
    EXPECT_EQ(unnamed.name, "Unnamed{slash}file");
    EXPECT_EQ(unnamed.childSheet, -1);
    ASSERT_EQ(unnamed.pins.size(), 1u);
    const vq::Label& pinA = s->labels[unnamed.pins[0]];
    EXPECT_EQ(pinA.kind, vq::LabelKind::SheetPin);
    EXPECT_EQ(pinA.shape, "output");
    EXPECT_EQ(pinA.sheetSymbol, 8);
    const vq::Label& pinIn = s->labels[s->sheetSymbols[0].pins.at(0)];
    EXPECT_EQ(pinIn.text, "IN");
    EXPECT_DOUBLE_EQ(pinIn.textSize, 1.5);
    EXPECT_DOUBLE_EQ(pinIn.x, 30);

    // Each use of the reused sheet carries its own reference, and the two uses join through
    // their sheet pins on the root.
    ASSERT_EQ(s->components.size(), 2u);
    EXPECT_EQ(s->components[0].reference, "R1");
    EXPECT_EQ(s->components[0].sheet, 1);
    EXPECT_EQ(s->components[1].reference, "R2");
    EXPECT_EQ(s->components[1].sheet, 2);
    const int in = s->netIndex("IN");
    ASSERT_GE(in, 0);
    EXPECT_EQ(s->components[0].pins[0].net, in);
    EXPECT_EQ(s->components[1].pins[0].net, in);
    EXPECT_FALSE(s->components[0].bounds.empty());

    // A parent's free drawings come after everything its sub-sheets added.
    ASSERT_EQ(s->drawings.size(), 3u);
    EXPECT_EQ(s->drawings[0].unit, 1);
    EXPECT_EQ(s->drawings[1].unit, 2);
    EXPECT_EQ(s->drawings[2].unit, 0);
    EXPECT_EQ(s->drawings[2].kind, vq::GraphicKind::Circle);
    EXPECT_FALSE(s->sheets[0].bounds.empty());
    EXPECT_TRUE(s->sheets[6].bounds.empty());
}

TEST(KicadReaderHierarchy, RootNamedWithoutFolderStillFindsSheetsNextToIt) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(kData + "/kicad_hier"));
    auto s = loadFile("root.kicad_sch");
    std::filesystem::current_path(before);
    ASSERT_TRUE(s);
    EXPECT_EQ(sheetNames(*s).at(4), "Leaf");
    EXPECT_EQ(s->warnings.size(), 3u);  // missing, broken and board, as with a full path
}

TEST(KicadReaderHierarchy, LegacyTableAndLocalisedSheetProperties) {
    auto s = loadFile(kData + "/kicad_legacy/root.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->warnings.empty());
    // Properties named in another language: (id 0) gives the name, (id 1) the file.
    EXPECT_EQ(sheetNames(*s), (std::vector<std::string>{"Root", "Amp A", "Amp B"}));
    EXPECT_EQ(s->sheetSymbols[0].file, "amp.kicad_sch");
    ASSERT_EQ(s->components.size(), 3u);
    EXPECT_EQ(s->components[0].reference, "C3");
    EXPECT_EQ(s->components[1].reference, "C10");
    EXPECT_EQ(s->components[2].reference, "C11");
}

TEST(KicadReaderHierarchy, LegacyTableGivesUnitsToSymbols) {
    // KiCad 6 sheets may leave the unit of a multi-unit part to the root's table alone; where
    // the table gives one, it wins over the symbol's own.
    auto s = loadFile(kData + "/kicad_legacy_units.kicad_sch");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->components.size(), 3u);
    const int expectedUnit[] = {1, 2, 2};  // the third says (unit 1), its table entry unit 2
    const char* expectedPins[] = {"31", "57", "57"};
    for (size_t i = 0; i < 3; ++i) {
        const vq::Component& c = s->components[i];
        EXPECT_EQ(c.unit, expectedUnit[i]) << i;
        std::string pins;
        for (const vq::Pin& p : c.pins) pins += p.number;
        EXPECT_EQ(pins, expectedPins[i]) << i;
    }
}

// The nets of `s` holding a pin of a component of reference `ref`, as "REF.PIN" texts of all
// their pins, one text per net, for every component of that reference in order.
std::vector<std::string> netsOf(const vq::Schematic& s, const std::string& ref) {
    std::vector<std::string> out;
    for (const vq::Component& c : s.components) {
        if (c.reference != ref) continue;
        for (const vq::Pin& p : c.pins) {
            std::string pins;
            for (const vq::PinRef& r : s.nets.at(static_cast<size_t>(p.net)).pins) {
                const vq::Component& other = s.components[static_cast<size_t>(r.component)];
                pins += (pins.empty() ? "" : " ") + other.reference + "." +
                        other.pins[static_cast<size_t>(r.pin)].number;
            }
            out.push_back(pins);
        }
    }
    return out;
}

TEST(KicadReaderHierarchy, RepeatedKicad6SheetTakesEachUsesUnitFromTheTable) {
    // One sheet file used twice; it holds a two-unit part placed as unit 1 and a resistor whose
    // pin 1 sits where the part's pin lies (pin 1 in unit 1, pin 7 in unit 2).
    const std::string sheet =
        "(kicad_sch (version 20211123) (generator eeschema) (uuid a0)\n"
        " (lib_symbols\n"
        "  (symbol \"Amp:Dual\" (symbol \"Dual_1_1\" (pin input line (at 0 0 0) (length 2.54) (name \"A\") (number \"1\")))\n"
        "   (symbol \"Dual_2_1\" (pin input line (at 0 0 0) (length 2.54) (name \"B\") (number \"7\"))))\n"
        "  (symbol \"Device:R\" (symbol \"R_1_1\" (pin passive line (at 0 0 0) (length 2.54) (name \"~\") (number \"1\"))\n"
        "   (pin passive line (at 10 0 180) (length 2.54) (name \"~\") (number \"2\")))))\n"
        " (symbol (lib_id \"Amp:Dual\") (at 50 50 0) (unit 1) (uuid uu)\n"
        "  (property \"Reference\" \"U1\" (id 0) (at 50 45 0)) (property \"Value\" \"Dual\" (id 1) (at 50 55 0)))\n"
        " (symbol (lib_id \"Device:R\") (at 50 50 0) (unit 1) (uuid ur)\n"
        "  (property \"Reference\" \"R1\" (id 0) (at 55 45 0)) (property \"Value\" \"10k\" (id 1) (at 55 55 0))))\n";
    const auto root = [](const std::string& unit1, const std::string& unit2) {
        return "(kicad_sch (version 20211123) (generator eeschema) (uuid r0)\n"
               " (sheet (at 0 0) (size 10 10) (uuid s1) (property \"Sheet name\" \"A\" (id 0) (at 0 0 0))\n"
               "  (property \"Sheet file\" \"amp.kicad_sch\" (id 1) (at 0 0 0)))\n"
               " (sheet (at 20 0) (size 10 10) (uuid s2) (property \"Sheet name\" \"B\" (id 0) (at 0 0 0))\n"
               "  (property \"Sheet file\" \"amp.kicad_sch\" (id 1) (at 0 0 0)))\n"
               " (symbol_instances\n"
               "  (path \"/s1/uu\" (reference \"U1\")" + unit1 + ")\n"
               "  (path \"/s1/ur\" (reference \"R1\") (unit 1))\n"
               "  (path \"/s2/uu\" (reference \"U1\")" + unit2 + ")\n"
               "  (path \"/s2/ur\" (reference \"R2\") (unit 1))))\n";
    };
    struct Case {
        const char* why;
        std::string root;
        std::vector<std::string> r2;  // the nets of R2's pins
        int duplicates;               // REF_DUPLICATE findings
    } cases[] = {
        {"the table gives the second use unit 2", root(" (unit 1)", " (unit 2)"), {"U1.7 R2.1", "R2.2"}, 0},
        {"a table without units: the symbol's own unit for both", root("", ""), {"U1.1 R2.1", "R2.2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        vqtest::TempFolder dir("units");
        ASSERT_TRUE(vqtest::writeBytes(dir / "root.kicad_sch", c.root));
        ASSERT_TRUE(vqtest::writeBytes(dir / "amp.kicad_sch", sheet));
        auto s = loadFile(dir / "root.kicad_sch");
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->warnings.empty());
        EXPECT_EQ(netsOf(*s, "R1"), (std::vector<std::string>{"U1.1 R1.1", "R1.2"}));
        EXPECT_EQ(netsOf(*s, "R2"), c.r2);
        int duplicates = 0;
        for (const vq::ErcIssue& issue : vq::runErc(*s, vq::ErcSettings{}))
            duplicates += issue.code == "REF_DUPLICATE" ? 1 : 0;
        EXPECT_EQ(duplicates, c.duplicates);
    }
}

// One symbol of a generated sheet: a library symbol of its own with one pin.
struct OnePinSymbol {
    bool power;        // a power symbol (reference #PWRn) or a part (Un)
    std::string value;
    std::string pinType;
    std::string pinName;
    bool hidden;
};

// A root file of `version` placing each symbol at a point of its own (none touches another).
std::string onePinSymbols(const std::string& version, const std::vector<OnePinSymbol>& symbols) {
    std::string libs, body;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const OnePinSymbol& sym = symbols[i];
        const std::string n = std::to_string(i + 1);
        libs += "(symbol \"L:S" + n + "\"" + (sym.power ? " (power)" : "") + " (symbol \"S" + n + "_1_1\" (pin " +
                sym.pinType + " line (at 0 0 0) (length 0)" + (sym.hidden ? " hide" : "") + " (name \"" + sym.pinName +
                "\") (number \"1\"))))\n";
        body += "(symbol (lib_id \"L:S" + n + "\") (at " + std::to_string(10 * (i + 1)) +
                " 10 0) (unit 1) (property \"Reference\" \"" + (sym.power ? "#PWR" : "U") + n +
                "\" (id 0) (at 0 0 0)) (property \"Value\" \"" + sym.value + "\" (id 1) (at 0 0 0)))\n";
    }
    return "(kicad_sch (version " + version + ") (generator eeschema) (uuid r0)\n(lib_symbols\n" + libs + ")\n" +
           body + ")\n";
}

// Supplies named by pins: a hidden power input of a part joins the supply of its name, a hidden
// power output only what is drawn to it; a global power symbol of a file older than 20230221 goes
// by the name of its hidden power-input pin (KiCad makes it the value on loading), a newer file's
// by its value. Each row's symbols touch nothing, so its nets show what joined by name.
TEST(KicadReaderText, SupplyNamesFromHiddenPinsAndLegacyPowerSymbols) {
    struct Row {
        const char* why;
        const char* version;
        std::vector<OnePinSymbol> symbols;
        std::vector<std::string> nets;
    };
    const OnePinSymbol plus3v3Legacy{true, "+3.3V", "power_in", "+3V3", true};
    const OnePinSymbol plus3v3{true, "+3V3", "power_in", "+3V3", true};
    const Row rows[] = {
        {"two parts with a hidden power output VOUT", "20231120",
         {{false, "SW", "power_out", "VOUT", true}, {false, "SW", "power_out", "VOUT", true}},
         {"Net-(U1-Pad1)", "Net-(U2-Pad1)"}},
        {"two parts with a hidden power input VCC", "20231120",
         {{false, "IC", "power_in", "VCC", true}, {false, "IC", "power_in", "VCC", true}}, {"VCC"}},
        {"an older file: a +3.3V symbol whose hidden pin is +3V3 meets +3V3", "20211123",
         {plus3v3Legacy, plus3v3}, {"+3V3"}},
        {"a newer file: the value names the net", "20231120", {plus3v3Legacy, plus3v3}, {"+3.3V", "+3V3"}},
        {"an older file: empty and ~ values with a hidden pin GND", "20211123",
         {{true, "", "power_in", "GND", true}, {true, "~", "power_in", "GND", true}}, {"GND"}},
        {"an older file: a visible pin keeps the value", "20211123",
         {{true, "+5V", "power_in", "VCC", false}, plus3v3}, {"+3V3", "+5V"}},
        {"an older file: a pin without a name keeps the value", "20211123",
         {{true, "+5V", "power_in", "~", true}, {true, "+5V", "power_in", "", true}}, {"+5V"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string err;
        auto s = vq::loadKicadFromText(onePinSymbols(row.version, row.symbols), "dir/power.kicad_sch", &err);
        ASSERT_TRUE(s) << err;
        std::vector<std::string> nets;
        for (const vq::Net& n : s->nets) nets.push_back(n.name);
        EXPECT_EQ(nets, row.nets);
    }
    // The name taken from the pin is the symbol's supply name; its value, shown and reported, is
    // the file's.
    auto s = vq::loadKicadFromText(onePinSymbols("20211123", {plus3v3Legacy}), "dir/power.kicad_sch", nullptr);
    ASSERT_TRUE(s);
    const vq::Component& c = s->components.at(0);
    EXPECT_EQ(c.value, "+3.3V");
    EXPECT_EQ(c.supplyName, "+3V3");
    ASSERT_EQ(c.fields.size(), 2u);
    EXPECT_EQ(c.fields[1].text, "+3.3V");
}

TEST(KicadReaderHierarchy, LegacyTableKeepsFullPathAndBareUuid) {
    vq::Schematic sch;
    sch.sheets.resize(1);
    vq::KicadLoadContext ctx;
    ctx.schematic = &sch;
    vq::parseKicadSheet(ctx,
                        "(kicad_sch (uuid r0) (symbol_instances"
                        " (path \"/1111/2222\" (reference \"R5\")) (path \"/3333/2222\" (reference \"R6\"))"
                        " (path \"4444\" (reference \"R7\") (unit 2) (value \"10k\") (footprint \"~\"))))",
                        "x.kicad_sch", 0);
    EXPECT_EQ(ctx.rootUuid, "r0");
    EXPECT_EQ(ctx.instancePath, "/r0");
    std::map<std::string, std::string> references;
    for (const auto& [key, entry] : ctx.symbolInstances) references[key] = entry.reference;
    EXPECT_EQ(references, (std::map<std::string, std::string>{
                              {"/1111/2222", "R5"}, {"/3333/2222", "R6"}, {"2222", "R6"}, {"4444", "R7"}}));
    const vq::LegacyInstance& last = ctx.symbolInstances.at("4444");
    EXPECT_EQ(last.unit, 2);
    EXPECT_EQ(last.value, "10k");
    EXPECT_EQ(last.footprint, "");  // "~" is KiCad's way of writing none
    EXPECT_EQ(ctx.symbolInstances.at("2222").unit, 0);
}

// A sheet file naming each of `files` in a sheet symbol of its own; its one wire shows how many
// copies of it were loaded.
std::string sheetNaming(const std::vector<std::string>& files) {
    std::string text = "(kicad_sch (version 20230121) (uuid u)\n  (wire (pts (xy 0 0) (xy 1 0)))\n";
    for (size_t i = 0; i < files.size(); ++i)
        text += "  (sheet (at 0 0) (size 1 1) (uuid s" + std::to_string(i) + ") (property \"Sheetfile\" \"" +
                files[i] + "\"))\n";
    return text + ")\n";
}

TEST(KicadReaderHierarchy, SheetContainingItselfIsNotLoadedAgain) {
    struct Case {
        std::map<std::string, std::vector<std::string>> files;  // a.kicad_sch is the root
        size_t sheets;
        std::vector<std::string> warnings;
        const char* why;
    };
    const std::string again = "; not loaded again";
    const Case cases[] = {
        {{{"a.kicad_sch", {"a.kicad_sch"}}},
         1,
         {"Sheet file 'a.kicad_sch' contains itself (a.kicad_sch -> a.kicad_sch)" + again},
         "the root names itself"},
        {{{"a.kicad_sch", {"a.kicad_sch", "a.kicad_sch"}}},
         1,
         {"Sheet file 'a.kicad_sch' contains itself (a.kicad_sch -> a.kicad_sch)" + again},
         "named twice: used to load as 1000 sheets; one warning per loop"},
        {{{"a.kicad_sch", {"b.kicad_sch"}}, {"b.kicad_sch", {"a.kicad_sch"}}},
         2,
         {"Sheet file 'a.kicad_sch' contains itself (a.kicad_sch -> b.kicad_sch -> a.kicad_sch)" + again},
         "A -> B -> A"},
        {{{"a.kicad_sch", {"sub/b.kicad_sch"}}, {"sub/b.kicad_sch", {"../a.kicad_sch"}}},
         2,
         {"Sheet file '../a.kicad_sch' contains itself (a.kicad_sch -> sub/b.kicad_sch -> ../a.kicad_sch)" +
          again},
         "the same file under another name is still the same file"},
        {{{"a.kicad_sch", {"b.kicad_sch", "b.kicad_sch"}}, {"b.kicad_sch", {"c.kicad_sch"}}, {"c.kicad_sch", {}}},
         5,
         {},
         "a file used side by side loads once per use, with its own sub-sheets"},
        {{{"a.kicad_sch", {"b.kicad_sch", "b.kicad_sch"}}, {"b.kicad_sch", {"b.kicad_sch"}}},
         3,
         {"Sheet file 'b.kicad_sch' contains itself (b.kicad_sch -> b.kicad_sch)" + again},
         "a reused sheet that names itself: each use loads, the loop inside does not"},
        {{{"a.kicad_sch", {"sub\\\\b.kicad_sch"}}, {"sub/b.kicad_sch", {"..\\\\a.kicad_sch"}}},
         2,
         {"Sheet file '..\\a.kicad_sch' contains itself (a.kicad_sch -> sub\\b.kicad_sch -> ..\\a.kicad_sch)" +
          again},
         "backslashes are folder separators, \"..\\\" too; the names are shown as written"},
    };
    for (const Case& c : cases) {
        vqtest::TempFolder dir("loop");
        vqtest::makeDir(dir / "sub");
        for (const auto& [name, named] : c.files) ASSERT_TRUE(vqtest::writeBytes(dir / name, sheetNaming(named)));
        auto s = loadFile(dir / "a.kicad_sch");
        ASSERT_TRUE(s) << c.why;
        EXPECT_EQ(s->sheets.size(), c.sheets) << c.why;
        EXPECT_EQ(s->wires.size(), c.sheets) << c.why;
        EXPECT_EQ(s->warnings, c.warnings) << c.why;
        size_t loaded = 0;
        for (const vq::SheetSymbol& symbol : s->sheetSymbols) loaded += symbol.childSheet >= 0 ? 1 : 0;
        EXPECT_EQ(loaded + 1, c.sheets) << c.why;  // a refused sheet keeps its symbol, without a child
    }
}

// A Windows save of KiCad 6 writes sheet files with backslashes; they are folder separators on
// every system, and the text stays as written.
TEST(KicadReaderHierarchy, BackslashInASheetFileIsAFolderSeparator) {
    auto s = loadFile(kData + "/backslash_sheets/root.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->warnings.empty());
    EXPECT_EQ(sheetNames(*s), (std::vector<std::string>{"Root", "A", "B"}));
    EXPECT_EQ(s->sheets[1].file, "chan\\sub.kicad_sch");
    EXPECT_EQ(s->sheets[2].file, "chan/sub.kicad_sch");
    EXPECT_EQ(s->sheetSymbols[0].file, "chan\\sub.kicad_sch");
    // Each use of the one file reaches the root through its sheet pin.
    const auto pinNet = [&](const std::string& ref) {
        for (const vq::Component& c : s->components)
            if (c.reference == ref) return c.pins.at(0).net;
        ADD_FAILURE() << ref;
        return -1;
    };
    EXPECT_EQ(pinNet("R1"), pinNet("R10"));
    EXPECT_EQ(pinNet("R2"), pinNet("R11"));
    EXPECT_NE(pinNet("R1"), pinNet("R2"));

    // Below a backslash name: a file found next to the root only, and the messages, which name
    // the files as written.
    vqtest::TempFolder dir("backslash");
    for (const char* folder : {"sub", "other"}) vqtest::makeDir(dir / folder);
    vqtest::makeDir(dir / "sub" + vqtest::sep() + "deep");
    const auto write = [&](const std::string& name, const std::string& text) {
        ASSERT_TRUE(vqtest::writeBytes(dir / name, text)) << name;
    };
    write("a.kicad_sch", sheetNaming({"sub\\\\none.kicad_sch", "sub\\\\b.kicad_sch"}));
    write("sub/b.kicad_sch", sheetNaming({"deep\\\\bad.kicad_sch", "other\\\\y.kicad_sch"}));
    write("sub/deep/bad.kicad_sch", "(kicad_sch");
    write("other/y.kicad_sch", sheetNaming({}));
    s = loadFile(dir / "a.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_EQ(sheetNames(*s), (std::vector<std::string>{"Root", "sub\\b.kicad_sch", "deep\\bad.kicad_sch",
                                                         "other\\y.kicad_sch"}));
    EXPECT_EQ(s->wires.size(), 3u);  // the root's, b's and y's
    EXPECT_EQ(s->warnings, (std::vector<std::string>{
                               "Sheet file 'sub\\none.kicad_sch' not found next to the root schematic",
                               "Sheet '" + (dir / "sub\\deep\\bad.kicad_sch") + "': unbalanced parenthesis"}));
}

TEST(KicadReaderHierarchy, DepthAndSheetLimitsHoldForDistinctFiles) {
    // A chain of 14 different files: the root and 12 levels below it load.
    vqtest::TempFolder chain("chain");
    for (int i = 0; i < 14; ++i)
        vqtest::writeBytes(chain / ("l" + std::to_string(i) + ".kicad_sch"),
                           sheetNaming({"l" + std::to_string(i + 1) + ".kicad_sch"}));
    auto s = loadFile(chain / "l0.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->warnings.empty());
    ASSERT_EQ(s->sheets.size(), 13u);
    for (int i = 1; i < 13; ++i) EXPECT_EQ(s->sheets[i].parent, i - 1);
    EXPECT_EQ(s->sheetSymbols.back().childSheet, -1);

    // Seven levels of files each used three times by the one above: 1093 sheets, cut at 1000.
    vqtest::TempFolder fan("fan");
    for (int i = 0; i < 7; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".kicad_sch";
        vqtest::writeBytes(fan / ("f" + std::to_string(i) + ".kicad_sch"),
                           sheetNaming(i < 6 ? std::vector<std::string>{next, next, next} : std::vector<std::string>{}));
    }
    s = loadFile(fan / "f0.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sheets.size(), static_cast<size_t>(vq::kKicadMaxSheets));
    EXPECT_EQ(s->warnings,
              (std::vector<std::string>{"Design holds 1000 sheets; further sub-sheets are not loaded"}));
}

TEST(KicadReaderText, TitleAndCommentRules) {
    auto s = loadText("");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, "amp.kicad_sch");
    EXPECT_EQ(s->sheets[0].file, "amp.kicad_sch");
    EXPECT_EQ(s->sheets[0].uuid, "a0");

    s = loadText("(title_block (title \"\") (date \"2024-01-02\") (rev \"B\") (company \"Co\")"
                 " (comment 1 \"\") (comment 2 \"a\") (comment 3 \"b\"))",
                 nullptr, "amp.kicad_sch");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, "amp.kicad_sch");
    EXPECT_EQ(s->date, "2024-01-02");
    EXPECT_EQ(s->rev, "B");
    EXPECT_EQ(s->company, "Co");
    EXPECT_EQ(s->comment, "a | b");  // a first empty comment adds no separator
}

TEST(KicadReaderText, SheetItems) {
    auto s = loadText(
        "(wire (pts (xy 0 0) (xy 10 0) (xy 10 10) (xy 0 10)) (stroke (width 0.2)))"
        "(wire (pts (xy 5 5)))"
        "(bus (pts (xy 0 20) (xy 10 20)))"
        "(junction (at 10 0) (diameter 1) (color 0 0 0 0))"
        "(no_connect (at 3 4))"
        "(bus_entry (at 10 20) (size 2.54 -2.54))"
        "(label \"A{slash}B\" (at 1 2 90) (effects (font (size 2 2))))"
        "(global_label \"VBUS\" (shape input) (at 3 4 0))"
        "(hierarchical_label \"CLK\" (shape output) (at 5 6 180))"
        "(text \"plain\" (at 7 8 0))"
        "(text_box \"boxed\" (at 20 30 0) (size 10 5) (effects (font (size 1.5 1.5)) (justify right bottom)))");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->wires.size(), 4u);
    EXPECT_DOUBLE_EQ(s->wires[1].x1, 10);
    EXPECT_DOUBLE_EQ(s->wires[1].y2, 10);
    EXPECT_DOUBLE_EQ(s->wires[2].width, 0.2);
    EXPECT_FALSE(s->wires[2].bus);
    EXPECT_TRUE(s->wires[3].bus);
    ASSERT_EQ(s->junctions.size(), 1u);
    ASSERT_EQ(s->noConnects.size(), 1u);
    ASSERT_EQ(s->busEntries.size(), 1u);
    EXPECT_DOUBLE_EQ(s->busEntries[0].dy, -2.54);

    ASSERT_EQ(s->labels.size(), 3u);
    EXPECT_EQ(s->labels[0].kind, vq::LabelKind::Local);
    EXPECT_EQ(s->labels[0].text, "A/B");
    EXPECT_DOUBLE_EQ(s->labels[0].angle, 90);
    EXPECT_DOUBLE_EQ(s->labels[0].textSize, 2);
    EXPECT_EQ(s->labels[1].kind, vq::LabelKind::Global);
    EXPECT_EQ(s->labels[1].shape, "input");
    EXPECT_DOUBLE_EQ(s->labels[1].textSize, 1.27);
    EXPECT_EQ(s->labels[2].kind, vq::LabelKind::Hierarchical);

    ASSERT_EQ(s->texts.size(), 2u);
    // A text without effects is centred; a text box keeps its own justification and brings its
    // frame as a drawing of its sheet (where its text is drawn: kicad_texts_test.cpp).
    EXPECT_EQ(s->texts[0].hjust, 0);
    EXPECT_EQ(s->texts[0].vjust, 0);
    EXPECT_EQ(s->texts[1].text, "boxed");
    EXPECT_EQ(s->texts[1].hjust, 1);
    EXPECT_EQ(s->texts[1].vjust, 1);
    EXPECT_DOUBLE_EQ(s->texts[1].textSize, 1.5);
    ASSERT_EQ(s->drawings.size(), 1u);
    EXPECT_EQ(s->drawings[0].kind, vq::GraphicKind::Polygon);
    ASSERT_EQ(s->drawings[0].points.size(), 4u);
    EXPECT_DOUBLE_EQ(s->drawings[0].points[2].x, 30);
    EXPECT_DOUBLE_EQ(s->drawings[0].points[2].y, 35);
    EXPECT_EQ(s->drawings[0].unit, 0);
}

TEST(KicadReaderText, FailuresEndTheLoadWithOneMessage) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"(kicad_sch (uuid a", "Parse error: unbalanced parenthesis"},
        {"", "Parse error: unexpected end of file"},
        {"(kicad_pcb (version 1))", "Not a KiCad schematic (expected (kicad_sch ...))"},
    };
    for (const Case& c : cases) {
        std::string err = "untouched";
        EXPECT_FALSE(vq::loadKicadFromText(c.text, "x.kicad_sch", &err)) << c.text;
        EXPECT_EQ(err, c.message) << c.text;
        EXPECT_FALSE(vq::loadKicadFromText(c.text, "x.kicad_sch", nullptr));
    }
    // A failure inside the sheet (a unit sub-symbol without numbers) is a parse error too.
    std::string err;
    EXPECT_FALSE(loadText("(lib_symbols (symbol \"X\" (symbol \"X_a_b\")))", &err));
    EXPECT_EQ(err.rfind("Parse error: ", 0), 0u) << err;

    err = "untouched";
    EXPECT_TRUE(loadText("", &err));
    EXPECT_EQ(err, "untouched");
}

TEST(KicadReaderFiles, ReadFileAndDirectoryOf) {
    bool ok = false;
    const char raw[] = "(kicad_sch\r\n)\r\n\0tail";  // line ends and a zero byte stay as they are
    const std::string bytes(raw, sizeof raw - 1);
    EXPECT_EQ(vq::readFile(writeTemp("vq_crlf.kicad_sch", bytes), ok), bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(vq::readFile(writeTemp("vq_empty.kicad_sch", ""), ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(vq::readFile(writeTemp("vq_\xC3\xA9t\xC3\xA9.kicad_sch", "utf8 name"), ok), "utf8 name");
    EXPECT_TRUE(ok);
    EXPECT_EQ(vq::readFile(kData + "/no_such_file.kicad_sch", ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(vq::readFile(kData, ok), "");  // a folder cannot be read as a file
    EXPECT_FALSE(ok);

    EXPECT_EQ(vq::directoryOf("a/b/c.kicad_sch"), "a/b/");
    EXPECT_EQ(vq::directoryOf("C:\\d\\e.kicad_sch"), "C:\\d\\");
    EXPECT_EQ(vq::directoryOf("a\\b/c"), "a\\b/");
    EXPECT_EQ(vq::directoryOf("c.kicad_sch"), "");
}

}  // namespace

// Bus aliases come from every sheet file (the first definition of a name wins) and, for
// names no sheet defines, from the project file beside the root; a broken project file
// adds nothing and fails nothing.
TEST(KicadReaderText, BusAliasesFromSheetsAndProjectFile) {
    const std::string sheet =
        "(bus_alias \"MEM\" (members \"D[0..1]\" \"~{CS}\"))\n"
        "(bus_alias \"MEM\" (members \"OTHER\"))\n"
        "(bus_alias \"JTAG\" (members \"TMS\" \"TCK\"))\n";
    const std::string root = writeTemp("aliases.kicad_sch", "(kicad_sch (version 20230121) (uuid a0)\n" + sheet + ")");
    writeTemp("aliases.kicad_pro",
              R"({"schematic": {"bus_aliases": {"JTAG": ["X"], "SPI": ["MOSI", "MISO", 7]}}})");
    auto s = loadFile(root);
    ASSERT_TRUE(s);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"MEM", {"D[0..1]", "~{CS}"}}, {"JTAG", {"TMS", "TCK"}}, {"SPI", {"MOSI", "MISO"}}};
    EXPECT_EQ(s->busAliases, expected);

    writeTemp("aliases.kicad_pro", "{ not json");
    s = loadFile(root);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->busAliases.size(), 2u);
    EXPECT_TRUE(s->warnings.empty());
}
