#include "loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kData = VQ_TEST_DATA_DIR;
const char* const kUnrecognised =
    "Unrecognised schematic format (expected KiCad .kicad_sch or Eagle XML .sch)";
const char* const kLegacy =
    "Legacy KiCad 5 .sch files are not supported yet. Open it in KiCad 6+ and save it as .kicad_sch.";
const std::string kMinimal = "(kicad_sch (version 20230121) (uuid a0))";

TEST(Loader, DetectsTheFormatFromTheFirst512BytesOnly) {
    const std::string pad502(502, ' ');  // "(kicad_sch" then ends exactly at byte 512
    struct Case {
        std::string text;
        const char* message;  // null: loads as KiCad
    };
    const std::vector<Case> cases = {
        {kMinimal, nullptr},
        {pad502 + kMinimal, nullptr},
        {" " + pad502 + kMinimal, kUnrecognised},  // the marker straddles byte 512
        {kMinimal + "\n<?xml version=\"1.0\"?>", nullptr},  // both markers: KiCad wins
        {"<?xml version=\"1.0\"?>\n" + kMinimal,  // KiCad reader, which wants the list first
         "Parse error: expected a list at top level"},
        {"EESchema Schematic File Version 4\n", kLegacy},
        {"", kUnrecognised},
        {"(kicad_pcb (version 20221018))", kUnrecognised},
        {"(KICAD_SCH (version 1))", kUnrecognised},  // case-sensitive
    };
    for (const Case& c : cases) {
        std::string err = "untouched";
        auto s = vq::loadSchematicFromText(c.text, "design.kicad_sch", &err);
        if (c.message) {
            EXPECT_FALSE(s) << c.text;
            EXPECT_EQ(err, c.message) << c.text;
        } else {
            ASSERT_TRUE(s) << c.text << " -> " << err;
            EXPECT_EQ(s->format, "kicad");
            EXPECT_EQ(err, "untouched");
        }
    }
    // A KiCad marker found in time still needs a kicad_sch list from the KiCad reader.
    std::string err;
    EXPECT_FALSE(vq::loadSchematicFromText("; (kicad_sch\n", "x", &err));
    EXPECT_EQ(err, "Parse error: expected a list at top level");
    EXPECT_FALSE(vq::loadSchematicFromText("", "x", nullptr));
}

TEST(Loader, XmlGoesToTheEagleReader) {
    for (const std::string text : {"<?xml version=\"1.0\"?><svg/>", "  <eagle version=\"9\">"}) {
        std::string err;
        EXPECT_FALSE(vq::loadSchematicFromText(text, "board.sch", &err));
        EXPECT_FALSE(err.empty());
        EXPECT_NE(err, kUnrecognised);
        EXPECT_EQ(err.rfind("Parse error", 0), std::string::npos) << err;
    }
}

TEST(Loader, LoadsFilesByTheirText) {
    std::string err = "untouched";
    const std::string path = kData + "/kicad_as_board.sch";
    auto s = vq::loadSchematicFile(path, &err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(err, "untouched");
    EXPECT_EQ(s->title, "Read by its text");
    EXPECT_EQ(s->path, path);
    EXPECT_EQ(s->sheets[0].file, "kicad_as_board.sch");

    const std::string missing = kData + "/no_such.kicad_sch";
    EXPECT_FALSE(vq::loadSchematicFile(missing, &err));
    EXPECT_EQ(err, "Cannot read file: " + missing);
    EXPECT_FALSE(vq::loadSchematicFile(missing, nullptr));

    // An empty file is read, then refused for its text.
    const std::string empty = testing::TempDir() + "vq_loader_empty.kicad_sch";
    std::ofstream(empty, std::ios::binary).close();
    EXPECT_FALSE(vq::loadSchematicFile(empty, &err));
    EXPECT_EQ(err, kUnrecognised);
    std::remove(empty.c_str());
}

}  // namespace
