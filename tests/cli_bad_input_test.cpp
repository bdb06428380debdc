// Bad input through the built executable: broken, hostile and odd files in a
// scratch folder, each run through the commands that load a design. Every case
// must end with a clear message (exit 1, one "Error: " line) or a correct result
// (exit 0 or the rule check's 1), never a crash, a hang or broken JSON.
#include "run_process.h"
#include "sample.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const std::string kExe = VQ_CLI_EXE;
const std::string kData = VQ_TEST_DATA_DIR;

/// Exit code of a case that may either load or be refused with a message.
constexpr int kEither = -2;

struct Case {
    std::string why;
    std::string file;    ///< path given on the command line
    int exitCode;        ///< of --summary: 0 loaded, 1 refused, or kEither
    std::string expect;  ///< text that --summary's output (loaded) or error (refused) holds
};

// A KiCad sheet naming each of `files` in a sheet symbol, with `wires` wires of its own.
std::string sheetNaming(const std::vector<std::string>& files, int wires = 0) {
    std::string text = "(kicad_sch (version 20230121) (uuid a0)\n";
    for (int i = 0; i < wires; ++i)
        text += "  (wire (pts (xy 0 " + std::to_string(i) + ") (xy 5 " + std::to_string(i) + ")))\n";
    for (size_t i = 0; i < files.size(); ++i)
        text += "  (sheet (at 0 0) (size 1 1) (uuid s" + std::to_string(i) + ") (property \"Sheetfile\" \"" +
                files[i] + "\"))\n";
    return text + ")\n";
}

std::string loopWarning(const std::string& file, const std::string& loop) {
    return "Warning: Sheet file '" + file + "' contains itself (" + loop + "); not loaded again\n";
}

// Runs --summary, --erc and --json on one case and checks that each ends cleanly.
void check(Case c) {
    SCOPED_TRACE(c.why);
    const vqtest::ProcessResult summary = vqtest::runProcess(kExe, {"--summary", c.file});
    if (c.exitCode == kEither) {
        EXPECT_TRUE(summary.exitCode == 0 || summary.exitCode == 1) << summary.exitCode;
        c.exitCode = summary.exitCode;
        c.expect = summary.exitCode == 0 ? "Schematic: " : "Error: ";
    }
    EXPECT_EQ(summary.exitCode, c.exitCode);
    if (c.exitCode == 0) {
        EXPECT_NE(summary.out.find(c.expect), std::string::npos) << summary.out;
        EXPECT_EQ(summary.err, "");
    } else {
        EXPECT_EQ(summary.out, "");
        EXPECT_EQ(summary.err.rfind("Error: ", 0), 0u) << summary.err;
        EXPECT_EQ(summary.err.find('\n'), summary.err.size() - 1) << summary.err;  // one line
        EXPECT_NE(summary.err.find(c.expect), std::string::npos) << summary.err;
    }

    const vqtest::ProcessResult erc = vqtest::runProcess(kExe, {"--erc", c.file});
    if (c.exitCode == 0) {
        EXPECT_TRUE(erc.exitCode == 0 || erc.exitCode == 1) << erc.exitCode;  // 1: an error found
        EXPECT_NE(erc.out.find(" total.\n"), std::string::npos) << erc.out;
    } else {
        EXPECT_EQ(erc.exitCode, 1);
        EXPECT_EQ(erc.err, summary.err);
    }

    const vqtest::ProcessResult json = vqtest::runProcess(kExe, {"--json", c.file});
    EXPECT_EQ(json.exitCode, c.exitCode);
    if (c.exitCode == 0) {
        EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 300);
    }
}

TEST(CliBadInput, EveryCaseEndsWithAMessageOrAResult) {
    vqtest::TempFolder dir("bad");
    auto put = [&dir](const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(vqtest::writeBytes(dir / name, bytes)) << name;
        return dir / name;
    };
    std::vector<Case> cases;

    // Truncated files of both formats at several cut points, the format marker included.
    const std::string kicad = vq::sampleSchematicText();
    const std::string eagle = vqtest::readBytes(kData + "/eagle_nets.sch");
    ASSERT_GT(eagle.size(), 1000u);
    for (size_t cut : {size_t{5}, size_t{200}, kicad.size() / 2, kicad.size() - 2}) {
        const std::string name = "cut" + std::to_string(cut) + ".kicad_sch";
        cases.push_back({"KiCad file cut at " + std::to_string(cut), put(name, kicad.substr(0, cut)), 1,
                         cut < 10 ? "Unrecognised schematic format" : "Error: Parse error: "});
    }
    for (size_t cut : {size_t{3}, size_t{150}, eagle.size() / 3, eagle.size() / 2}) {
        const std::string name = "cut" + std::to_string(cut) + ".sch";
        cases.push_back({"Eagle file cut at " + std::to_string(cut), put(name, eagle.substr(0, cut)), 1,
                         cut < 10 ? "Unrecognised schematic format" : "Error: XML parse error: "});
    }
    // Cut inside the closing tags: the XML reader may take what it has.
    cases.push_back({"Eagle file cut in its last tag", put("cutend.sch", eagle.substr(0, eagle.size() - 4)),
                     kEither, ""});

    // Nesting far beyond any real file.
    std::string deepKicad = "(kicad_sch ";
    std::string deepEagle = "<?xml version=\"1.0\"?>\n<eagle>";
    for (int i = 0; i < 2001; ++i) {
        deepKicad += "(a ";
        deepEagle += "<a>";
    }
    for (int i = 0; i < 2001; ++i) {
        deepKicad += ")";
        deepEagle += "</a>";
    }
    cases.push_back({"2001-deep KiCad lists", put("deep.kicad_sch", deepKicad + ")\n"), 1, "nesting too deep"});
    cases.push_back({"2001-deep XML elements", put("deep.sch", deepEagle + "</eagle>\n"), 1, "nesting too deep"});

    // NUL bytes inside a text and between items: read as bytes, the rest still loads.
    const char nul[] = "(kicad_sch (version 20230121) (uuid a0)\n (title_block (title \"A\0B\"))\n"
                       " (wire (pts (xy 0 0) (xy 1 0)))\0\n)\n";
    cases.push_back({"NUL bytes", put("zerobyte.kicad_sch", std::string(nul, sizeof nul - 1)), 0, "Nets: 1."});
    std::string eagleNul = eagle;
    eagleNul.insert(eagle.find("<part name=\"R1\"") + 12, std::string(1, '\0'));
    cases.push_back({"NUL byte in an Eagle part name", put("zerobyte.sch", eagleNul), 0, "Format: eagle."});

    // Invalid UTF-8 in names and values: the reports go on, the JSON stays valid.
    cases.push_back({"invalid UTF-8 in KiCad labels and the title",
                     put("utf8.kicad_sch",
                         "(kicad_sch (version 20230121) (uuid a0) (title_block (title \"T\xFF\"))\n"
                         " (wire (pts (xy 0 0) (xy 10 0)))\n"
                         " (label \"N\xC0\xAF\" (at 0 0 0)) (global_label \"G\xED\xA0\x80\" (at 10 0 0))\n)\n"),
                     0, "Schematic: T"});
    std::string kicadUtf8 = kicad;
    const std::string value = "\"10k\"", reference = "\"Reference\" \"R1\"";
    kicadUtf8.replace(kicadUtf8.find(value), value.size(), "\"10k\xFF\xC3\"");
    kicadUtf8.replace(kicadUtf8.find(reference), reference.size(), "\"Reference\" \"R\xE2\x82\"");
    cases.push_back({"invalid UTF-8 in a KiCad part's reference and value", put("utf8value.kicad_sch", kicadUtf8),
                     0, "Format: kicad."});
    std::string eagleUtf8 = eagle;
    eagleUtf8.replace(eagle.find("<part name=\"R1\"") + 12, 2, "R\xFF\xFE");
    cases.push_back({"invalid UTF-8 in an Eagle part name", put("utf8.sch", eagleUtf8), 0, "Format: eagle."});

    // Numbers that do not fit a double, and NaN: the load and every report still finish.
    cases.push_back({"1e400 and NaN coordinates",
                     put("numbers.kicad_sch",
                         "(kicad_sch (version 20230121) (uuid a0)\n"
                         " (wire (pts (xy 1e400 0) (xy nan 5))) (wire (pts (xy -1e400 nan) (xy 0 0)))\n"
                         " (junction (at nan nan)) (label \"X\" (at 1e400 1e400 0)) (no_connect (at inf -inf))\n)\n"),
                     0, "Sheets: 1."});

    std::string eagleNumbers = eagle;
    const size_t firstX = eagleNumbers.find(" x1=\"");
    ASSERT_NE(firstX, std::string::npos);
    eagleNumbers.insert(firstX + 5, "1e400");  // x1="1e400<old digits>": out of range
    const size_t firstY = eagleNumbers.find(" y=\"");
    ASSERT_NE(firstY, std::string::npos);
    eagleNumbers.insert(firstY + 4, "nan");
    cases.push_back({"1e400 and NaN coordinates in Eagle XML", put("numbers.sch", eagleNumbers), kEither, ""});

    // Sub-sheet loops: refused with one warning, whatever the sheet holds.
    cases.push_back({"a sheet naming itself", put("self.kicad_sch", sheetNaming({"self.kicad_sch"})), 0,
                     loopWarning("self.kicad_sch", "self.kicad_sch -> self.kicad_sch")});
    cases.push_back({"a sheet naming itself twice, with 1000 wires",
                     put("self2.kicad_sch", sheetNaming({"self2.kicad_sch", "self2.kicad_sch"}, 1000)), 0,
                     "Sheets: 1."});
    put("b.kicad_sch", sheetNaming({"a.kicad_sch"}, 1));
    cases.push_back({"A -> B -> A", put("a.kicad_sch", sheetNaming({"b.kicad_sch"}, 1)), 0,
                     loopWarning("a.kicad_sch", "a.kicad_sch -> b.kicad_sch -> a.kicad_sch")});

    // Bus texts written to multiply: a 65,536-member alias named by a thousand labels, and by a
    // thousand aliases of their own. The first is read once; the second runs into the design's
    // limit on bus signals, which one warning names.
    std::string big = "  (bus_alias \"BIG\" (members";
    for (char c = 'A'; c < 'A' + 16; ++c) big += std::string(" \"") + c + "[0..4095]\"";
    big += "))\n  (bus (pts (xy 0 0) (xy 2000 0)))\n";
    std::string sameLabels, ownAliases, ownLabels;
    for (int i = 0; i < 1000; ++i) {
        const std::string at = " (at " + std::to_string(i) + " 0 0))\n";
        sameLabels += "  (label \"BIG\"" + at;
        ownAliases += "  (bus_alias \"X" + std::to_string(i) + "\" (members \"BIG\"))\n";
        ownLabels += "  (label \"X" + std::to_string(i) + "\"" + at;
    }
    const std::string head = "(kicad_sch (version 20230121) (uuid a0)\n";
    cases.push_back({"a thousand labels naming one 65,536-member bus alias",
                     put("bigalias.kicad_sch", head + big + sameLabels + ")\n"), 0, "Nets: 1."});
    cases.push_back({"a thousand aliases naming it, a label each",
                     put("bigaliases.kicad_sch", head + big + ownAliases + ownLabels + ")\n"), 0,
                     "Warning: 996 bus text(s) name more signals than the design's limit (262144 in all), from "
                     "\"X4\" on; their members are not joined\n"});

    // Sheet files that are not regular files are never read; names are taken as written.
    vqtest::makeDir(dir / "folder");
    cases.push_back({"a sheet file that is a folder", put("folder.kicad_sch", sheetNaming({"folder"})), 0,
                     "Warning: Sheet file 'folder' is not a regular file (a folder, device or pipe); not loaded\n"});
    put(std::string("folder") + vqtest::sep() + "child.kicad_sch", sheetNaming({}, 1));
    cases.push_back({"an overlong encoding of '/' names no folder",
                     put("overlong.kicad_sch", sheetNaming({"folder\xC0\xAF" "child.kicad_sch"})), 0,
                     "not found next to the root schematic"});
    // A sheet named through "../" parts is found where they lead.
    vqtest::makeDir(dir / "design");
    put("shared.kicad_sch", sheetNaming({}, 2));
    cases.push_back({"a sheet file named ../shared.kicad_sch",
                     put(std::string("design") + vqtest::sep() + "root.kicad_sch", sheetNaming({"../shared.kicad_sch"})),
                     0, "Sheets: 2 (Root, ../shared.kicad_sch). Components: 0. Nets: 2."});
    cases.push_back({"a folder given as the design", dir / "folder", 1,
                     "Error: Cannot read file: " + dir / "folder" + " (not a regular file)\n"});
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    cases.push_back({"a sheet file that is a FIFO", put("fifo.kicad_sch", sheetNaming({"fifo"})), 0,
                     "Sheet file 'fifo' is not a regular file"});
    cases.push_back({"a FIFO given as the design", dir / "fifo", 1, "(not a regular file)"});
    // "../" parts keep their meaning: enough of them reach the root folder, and /dev/zero.
    std::string up;
    for (char ch : dir.path())
        if (ch == '/') up += "../";
    cases.push_back({"/dev/zero through ../ parts", put("zero.kicad_sch", sheetNaming({up + "dev/zero"})), 0,
                     "Sheet file '" + up + "dev/zero' is not a regular file"});
    cases.push_back({"/dev/zero given as the design", "/dev/zero", 1, "(not a regular file)"});
#endif

    for (const Case& c : cases) check(c);
}

// Every cut of a real file of each format, spread over the whole file and including cuts
// inside the format marker and one byte short of the end: refused with one message line,
// or loaded with valid JSON. A sub-sheet cut anywhere leaves its root loading.
TEST(CliBadInput, TruncatedFilesAtManyCutPoints) {
    vqtest::TempFolder dir("cuts");
    const std::string kicad = vq::sampleSchematicText();
    const std::string eagle = vqtest::readBytes(kData + "/eagle_nets.sch");
    ASSERT_GT(eagle.size(), 1000u);
    struct Source {
        std::string what;
        std::string bytes;
        std::string file;  ///< the cut is written here
        std::string run;   ///< the file given on the command line
    };
    const std::string root = dir / "root.kicad_sch";
    ASSERT_TRUE(vqtest::writeBytes(root, sheetNaming({"sub.kicad_sch"}, 1)));
    const Source sources[] = {
        {"KiCad", kicad, dir / "cut.kicad_sch", dir / "cut.kicad_sch"},
        {"Eagle", eagle, dir / "cut.sch", dir / "cut.sch"},
        {"KiCad sub-sheet", kicad, dir / "sub.kicad_sch", root},
    };
    const int kCuts = 20;
    for (const Source& src : sources) {
        std::vector<size_t> cuts = {1, 9, 10, 11, src.bytes.size() - 1};
        for (int i = 1; i < kCuts; ++i) cuts.push_back(src.bytes.size() * static_cast<size_t>(i) / kCuts);
        for (size_t cut : cuts) {
            SCOPED_TRACE(src.what + " cut at " + std::to_string(cut) + " of " + std::to_string(src.bytes.size()));
            ASSERT_TRUE(vqtest::writeBytes(src.file, src.bytes.substr(0, cut)));
            const vqtest::ProcessResult r = vqtest::runProcess(kExe, {"--json", src.run});
            ASSERT_FALSE(r.timedOut);
            if (src.run == root) {
                // The root loads with both sheets; a sub-sheet cut before its last ')' is warned about.
                ASSERT_EQ(r.exitCode, 0) << r.err;
                const nlohmann::json dump = nlohmann::json::parse(r.out, nullptr, false);
                ASSERT_TRUE(dump.is_object());
                EXPECT_EQ(dump["sheets"].size(), 2u);
                if (cut <= src.bytes.find_last_of(')')) {
                    EXPECT_NE(dump["warnings"].dump().find("sub.kicad_sch': "), std::string::npos)
                        << dump["warnings"].dump();
                }
            }
            if (r.exitCode == 0) {
                EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out.substr(0, 300);
            } else {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
            }
        }
    }
}

// A generated design of about 100 MB: chains of resistors joined by labelled wires under
// the sample's library. It must load and report; the time and peak memory of each
// command are printed, not checked. The sanitizer build runs a tenth of it (its
// instrumented load of the whole would take minutes and gigabytes).
TEST(CliBadInput, AHundredMegabyteDesignLoads) {
#if defined(__SANITIZE_ADDRESS__)
    const size_t kTargetBytes = size_t{10} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const size_t kTargetBytes = size_t{10} << 20;
#else
    const size_t kTargetBytes = size_t{100} << 20;
#endif
#else
    const size_t kTargetBytes = size_t{100} << 20;
#endif
    vqtest::TempFolder dir("big");
    const std::string sample = vq::sampleSchematicText();
    std::string text = sample.substr(0, sample.find_last_of(')'));
    text.reserve(kTargetBytes + 4096);
    size_t blocks = 0;
    char buf[1024];
    while (text.size() < kTargetBytes) {
        const double x = static_cast<double>(blocks % 1000) * 20.32;
        const double y = 200 + static_cast<double>(blocks / 1000) * 20.32;
        const int n = std::snprintf(
            buf, sizeof buf,
            "  (symbol (lib_id \"Device:R\") (at %.2f %.2f 0) (unit 1) (in_bom yes) (on_board yes)\n"
            "    (uuid 10000000-0000-0000-0000-%012zu)\n"
            "    (property \"Reference\" \"R%zu\" (at %.2f %.2f 0) (effects (font (size 1.27 1.27))))\n"
            "    (property \"Value\" \"10k\" (at %.2f %.2f 0) (effects (font (size 1.27 1.27)))))\n"
            "  (wire (pts (xy %.2f %.2f) (xy %.2f %.2f)) (uuid 20000000-0000-0000-0000-%012zu))\n"
            "  (label \"N%zu\" (at %.2f %.2f 0) (uuid 30000000-0000-0000-0000-%012zu))\n",
            x, y, blocks, blocks + 100, x + 2.54, y, x + 2.54, y + 2.54, x, y + 3.81, x, y + 16.51, blocks,
            blocks, x, y + 10.16, blocks);
        ASSERT_GT(n, 0);
        text.append(buf, static_cast<size_t>(n));
        ++blocks;
    }
    text += ")\n";
    const std::string file = dir / "big.kicad_sch";
    ASSERT_TRUE(vqtest::writeBytes(file, text));

    // --json is left out: its text of a design this size is some 270 MB.
    struct Command {
        const char* option;
        const char* expect;
    };
    const std::string parts = std::to_string(blocks + 7);  // and the sample's 7 parts
    for (const Command& c : {Command{"--summary", "Format: kicad. Sheets: 1. Components: "},
                             Command{"--erc", " total.\n"}}) {
        const vqtest::ProcessResult r = vqtest::runProcess(kExe, {c.option, file}, 900);
        std::printf("[ big design ] %s on %zu bytes (%zu resistors): exit %d, %.1f s, peak %.0f MB\n",
                    c.option, text.size(), blocks, r.exitCode, r.seconds,
                    static_cast<double>(r.peakMemoryBytes) / (1 << 20));
        ASSERT_FALSE(r.timedOut) << c.option;
        EXPECT_TRUE(r.exitCode == 0 || (r.exitCode == 1 && std::string(c.option) == "--erc")) << r.err;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out.substr(0, 300);
        if (std::string(c.option) == "--summary") {
            EXPECT_NE(r.out.find("Components: " + parts + "."), std::string::npos) << r.out.substr(0, 300);
        }
    }
}

// Stands in for a command that never ends; it only runs when started by the test below.
TEST(CliBadInput, DISABLED_SleepsForAMinute) { std::this_thread::sleep_for(std::chrono::seconds(60)); }

std::string thisProgram() {
#ifdef _WIN32
    wchar_t wide[32768];
    const DWORD n = GetModuleFileNameW(nullptr, wide, 32768);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), &out[0], bytes, nullptr, nullptr);
    return out;
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
#endif
}

TEST(CliBadInput, AHangingCommandIsKilledAtItsTimeLimit) {
    const std::string self = thisProgram();
    ASSERT_FALSE(self.empty());
    const vqtest::ProcessResult r = vqtest::runProcess(
        self, {"--gtest_also_run_disabled_tests", "--gtest_filter=CliBadInput.DISABLED_SleepsForAMinute"}, 2);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(r.seconds, 30.0);
    EXPECT_NE(r.err.find("[killed after 2 s without ending]"), std::string::npos) << r.err;
}

}  // namespace
