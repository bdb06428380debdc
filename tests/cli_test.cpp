// Runs the built executable (natively, or the Windows one under Wine) and
// compares standard output, standard error and the exit code. Reports are
// compared with the same functions called in this process, so these tests
// check the command line itself: dispatch, loading, framing and exit codes.
#include "bom.h"
#include "cli.h"
#include "details.h"
#include "json_dump.h"
#include "resolve.h"
#include "sample.h"
#include "summary.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

const std::string kExe = VQ_CLI_EXE;

vqtest::ProcessResult run(const std::vector<std::string>& args) {
    return vqtest::runProcess(kExe, args);
}

/// The usage text as printUsage writes it for this program path.
std::string usageText() {
    const std::string p = "  " + kExe;
    return "========================================================\n"
           "  Velloquin Studio - Pellmar Edition v1.0.0\n"
           "  Interactive Schematic Viewer with AI-Assisted Analysis\n"
           "========================================================\n"
           "\n"
           "Usage:\n" +
           p + " [file.kicad_sch]           Launch the GUI, optionally opening a file\n" +
           p + " --gui [file]                Same as above, explicit\n"
               "\n"
               "Headless analysis (no GUI needed):\n" +
           p + " --summary <file>            Print a schematic overview\n" +
           p + " --list-components <file>    List every component\n" +
           p + " --component <file> <ref>    Show one component's pins and net connections\n" +
           p + " --list-nets <file>           List every net\n" +
           p + " --net <file> <name>          Show one net's connections\n" +
           p + " --trace <file> <from> <to>   Trace the path between two points\n" +
           p + " --erc <file>                 Run electrical rule checks\n" +
           p + " --bom <file>                 Print the bill of materials as CSV\n" +
           p + " --netlist <file>              Print a plain-text netlist\n" +
           p + " --json <file>                 Dump the full schematic as JSON\n" +
           p + " --svg <file> <out.svg>        Render a sheet to SVG\n" +
           p + " --ask <file> \"question\"       Ask the configured AI about the schematic\n" +
           p + " --sample                      Use the built-in demo instead of a file\n"
               "\n"
               "Settings:\n" +
           p + " --settings                    Print all current settings\n" +
           p + " --set <key> <value>           Change one setting (e.g. ai.provider ollama)\n";
}

TEST(Cli, UsageAndDispatchFailures) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        const char* why;
    };
    const Row rows[] = {
        {{"-h"}, 0, "short help"},
        {{"--help", "--summary", "x"}, 0, "help wins whatever follows"},
        {{"--bogus"}, 1, "unknown option"},
        {{"--Summary", "sample"}, 1, "options are case-sensitive"},
        {{"--summary"}, 1, "too few arguments"},
        {{"--component", "sample"}, 1, "too few arguments"},
        {{"--trace", "sample", "R1"}, 1, "too few arguments"},
    };
    for (const Row& r : rows) {
        auto res = run(r.args);
        EXPECT_EQ(res.exitCode, r.exitCode) << r.why;
        EXPECT_EQ(res.out, usageText()) << r.why;
        EXPECT_EQ(res.err, "") << r.why;
    }
}

#ifndef _WIN32
TEST(Cli, WindowedPathsExplainAndShowUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--gui"}, {"--sample"}, {"design.kicad_sch"}, {""}, {"sample"}};
    for (const auto& args : cases) {
        auto res = run(args);
        EXPECT_EQ(res.exitCode, 1);
        EXPECT_EQ(res.out, usageText());
        // One explanatory line on standard error.
        ASSERT_FALSE(res.err.empty());
        EXPECT_EQ(res.err.find('\n'), res.err.size() - 1) << res.err;
    }
}
#else
// The Windows build opens the windowed viewer on these paths; without a display it must say so
// and exit instead of waiting. (With a display the GUI smoke test of test.sh covers them.)
TEST(Cli, WindowedPathsWithoutDisplayExitWithAMessage) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) GTEST_SKIP() << "a display is available";
    const std::vector<std::vector<std::string>> cases = {{}, {"--gui"}, {"--sample"}, {"sample"}};
    for (const auto& args : cases) {
        auto res = run(args);
        EXPECT_EQ(res.exitCode, 1);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, "Error: cannot open the windowed viewer (no display?); use the headless options, "
                           "see --help.\n");
    }
}
#endif

TEST(Cli, ReportsOnTheSample) {
    auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);

    auto summary = run({"--summary", "sample", "extra", "ignored"});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_EQ(summary.out, vq::summaryText(*s, 200));  // the sample has no warnings
    EXPECT_EQ(summary.err, "");

    auto comp = run({"--component", "--sample", "r1"});  // another case finds R1
    EXPECT_EQ(comp.exitCode, 0);
    EXPECT_EQ(comp.out, vq::componentDetails(*s, s->componentIndex("R1"), "verbose"));

    auto missing = run({"--component", "sample", "R99"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "No component 'R99'\n");

    // A part reference prints every net of its pins, one block each.
    std::vector<int> nets;
    std::string label, err;
    ASSERT_TRUE(vq::resolveTarget(*s, "U1", nets, label, &err));
    std::string expected;
    for (int n : nets) expected += vq::netDetails(*s, n, "verbose") + "\n";
    auto net = run({"--net", "sample", "U1"});
    EXPECT_EQ(net.exitCode, 0);
    EXPECT_EQ(net.out, expected);

    auto badNet = run({"--net", "sample", "net:NOPE"});
    EXPECT_EQ(badNet.exitCode, 1);
    EXPECT_EQ(badNet.err, "Error: net 'NOPE' not found\n");
    EXPECT_EQ(badNet.out, "");
}

TEST(Cli, ListsOnTheSample) {
    auto comps = run({"--list-components", "sample"});
    EXPECT_EQ(comps.exitCode, 0);
    EXPECT_EQ(comps.out,
              "U1\tNE555\tintegrated circuit\t\n"
              "R1\t10k\tresistor\t\n"
              "R2\t4.7k\tresistor\t\n"
              "C1\t10uF\tcapacitor\t\n"
              "C2\t0.01uF\tcapacitor\t\n"
              "R3\t330\tresistor\t\n"
              "D1\tLED\tLED\t\n");

    auto nets = run({"--list-nets", "sample"});
    EXPECT_EQ(nets.exitCode, 0);
    // Five nets, GND first with its four pins.
    EXPECT_EQ(std::count(nets.out.begin(), nets.out.end(), '\n'), 5);
    EXPECT_EQ(nets.out.rfind("GND\tpower\t4 pins\t", 0), 0u) << nets.out;
}

// A part whose first unit (KiCad) or gate (Eagle) is not placed is listed once, by the lowest
// unit that is: U1 only by its unit 2, U2 by its unit 1 although its unit 2 comes first; IC1
// only by gate B.
TEST(Cli, PartsWithoutTheirFirstUnitAreListed) {
    const std::string data = VQ_TEST_DATA_DIR;
    struct Row {
        const char* file;
        const char* components;
        const char* summaryList;
    };
    const Row rows[] = {
        {"units_unplaced.kicad_sch",
         "R1\t10k\tresistor\tResistor_SMD:R_0603\n"
         "U1\tLM358\tintegrated circuit\tPackage_SO:SOIC-8\n"
         "U2\tTL072\tintegrated circuit\tPackage_SO:SOIC-8\n",
         "Components (ref: value [kind]): R1: 10k [resistor], U1: LM358 [integrated circuit], "
         "U2: TL072 [integrated circuit]\n"},
        {"eagle_gate_b.sch",
         "IC1\tLM358\tintegrated circuit\tSO8\n"
         "R1\t10k\tresistor\t0805\n",
         "Components (ref: value [kind]): IC1: LM358 [integrated circuit], R1: 10k [resistor]\n"},
    };
    for (const Row& r : rows) {
        const std::string path = data + "/" + r.file;
        auto comps = run({"--list-components", path});
        EXPECT_EQ(comps.exitCode, 0) << r.file;
        EXPECT_EQ(comps.out, r.components) << r.file;
        auto summary = run({"--summary", path});
        EXPECT_EQ(summary.exitCode, 0) << r.file;
        EXPECT_NE(summary.out.find(r.summaryList), std::string::npos) << summary.out;
    }
}

TEST(Cli, MissingFileIsReportedOnce) {
    const std::string path = std::string(VQ_TEST_DATA_DIR) + "/no_such_design.kicad_sch";
    for (const char* option : {"--summary", "--list-components", "--list-nets"}) {
        auto res = run({option, path});
        EXPECT_EQ(res.exitCode, 1) << option;
        EXPECT_EQ(res.out, "") << option;
        EXPECT_EQ(res.err, "Error: Cannot read file: " + path + "\n") << option;
    }
}

}  // namespace

namespace {

TEST(Cli, TraceExitCodes) {
    struct Row {
        const char* from;
        const char* to;
        int exitCode;
        const char* firstLine;
    };
    const Row rows[] = {
        {"U1.3", "GND", 0, "Path from U1.3 (OUT) to net GND: 2 net(s), 1 component hop(s)\n"},
        {"U1.3", "U1.5", 1, nullptr},  // no path without crossing U1: the message, exit 1
        {"U1.3", "NOPE", 1, nullptr},  // an end that does not resolve
    };
    for (const Row& r : rows) {
        auto res = run({"--trace", "sample", r.from, r.to});
        EXPECT_EQ(res.exitCode, r.exitCode) << r.from << " " << r.to;
        EXPECT_FALSE(res.out.empty()) << r.from << " " << r.to;
        EXPECT_EQ(res.err, "");
        if (r.firstLine) {
            EXPECT_EQ(res.out.substr(0, res.out.find('\n') + 1), r.firstLine);
        }
    }
}

TEST(Cli, ErcCountsAndExitCodes) {
    const std::string data = VQ_TEST_DATA_DIR;
    auto clean = run({"--erc", "sample"});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "\n0 error(s), 0 warning(s), 0 total.\n");

    auto warningsOnly = run({"--erc", data + "/erc_hier_power.kicad_sch"});
    EXPECT_EQ(warningsOnly.exitCode, 0);
    EXPECT_EQ(warningsOnly.out,
              "[warning] LABEL_FLOATING  Label 'EN' is not attached to any wire or pin  (sheet Root)\n"
              "[warning] PIN_UNCONNECTED  R2 pin 2 (~, passive) is not connected  (sheet Root)\n"
              "\n"
              "0 error(s), 2 warning(s), 2 total.\n");

    // Infos count only in the total and never fail the run.
    auto infosOnly = run({"--erc", data + "/erc_info.kicad_sch"});
    EXPECT_EQ(infosOnly.exitCode, 0);
    EXPECT_EQ(infosOnly.out,
              "[info] LABEL_SINGLE  Local label 'A' appears only once on sheet Root; it does not connect to "
              "another label  (sheet Root)\n"
              "[info] LABEL_SINGLE  Local label 'B' appears only once on sheet Root; it does not connect to "
              "another label  (sheet Root)\n"
              "\n"
              "0 error(s), 0 warning(s), 2 total.\n");

    auto withError = run({"--erc", data + "/erc_hier.kicad_sch"});
    EXPECT_EQ(withError.exitCode, 1);  // one error: everything is printed, then exit 1
    EXPECT_EQ(withError.out.rfind("[error] SHEET_PIN_UNMATCHED  Sheet pin 'IN' on Power has no hierarchical "
                                  "label inside the sheet  (sheet Root)\n",
                                  0),
              0u)
        << withError.out;
    EXPECT_NE(withError.out.find("  (sheet Power)\n"), std::string::npos);  // the child sheet's name
    EXPECT_NE(withError.out.find("\n\n1 error(s), 7 warning(s), 8 total.\n"), std::string::npos);
    EXPECT_EQ(withError.err, "");
}

}  // namespace

namespace {

TEST(Cli, BomNetlistAndJsonMatchTheirReports) {
    const std::string data = VQ_TEST_DATA_DIR;
    for (const std::string& file : {std::string("sample"), data + "/bom_units_dnp.kicad_sch"}) {
        auto s = vq::loadInput(file, nullptr);
        ASSERT_TRUE(s) << file;
        auto bom = run({"--bom", file});
        EXPECT_EQ(bom.exitCode, 0);
        EXPECT_EQ(bom.out, vq::bomCsv(*s));
        auto netlist = run({"--netlist", file});
        EXPECT_EQ(netlist.exitCode, 0);
        EXPECT_EQ(netlist.out, vq::netlistText(*s));
        auto json = run({"--json", file});
        EXPECT_EQ(json.exitCode, 0);
        EXPECT_EQ(json.out, vq::schematicJson(*s).dump(2) + "\n");
        EXPECT_EQ(json.err, "");
    }
}

// One sheet used twice: R1 and R2 each on a net labelled BIAS_IN, their other pins on local
// labels GND beside the root's GND supply.
TEST(Cli, ANameOfSeveralNetsReachesEachOfThem) {
    const std::string file = std::string(VQ_TEST_DATA_DIR) + "/repeated_sheet/root.kicad_sch";
    auto s = vq::loadInput(file, nullptr);
    ASSERT_TRUE(s);
    const auto blocks = [&s](std::vector<std::string> names) {
        std::string text;
        for (const std::string& name : names)
            for (size_t n = 0; n < s->nets.size(); ++n)
                if (s->nets[n].name == name) text += vq::netDetails(*s, static_cast<int>(n), "verbose") + "\n";
        return text;
    };
    const auto shared = run({"--net", file, "BIAS_IN"});
    EXPECT_EQ(shared.exitCode, 0);
    EXPECT_EQ(shared.out, blocks({"/A/BIAS_IN", "/B/BIAS_IN"}));
    EXPECT_EQ(shared.err, "");
    const auto one = run({"--net", file, "/B/BIAS_IN"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, blocks({"/B/BIAS_IN"}));

    const auto nets = run({"--list-nets", file});
    EXPECT_EQ(nets.out,
              "/A/GND\tpower\t1 pins\t1 wires\n/B/GND\tpower\t1 pins\t1 wires\nGND\tpower\t2 pins\t1 wires\n"
              "/A/BIAS_IN\tsignal\t1 pins\t1 wires\n/B/BIAS_IN\tsignal\t1 pins\t1 wires\n");

    const auto trace = run({"--trace", file, "BIAS_IN", "GND"});
    EXPECT_EQ(trace.exitCode, 0);
    EXPECT_EQ(trace.out.substr(0, trace.out.find('\n') + 1),
              "Path from net BIAS_IN (2 nets) to net GND (3 nets): 2 net(s), 1 component hop(s)\n");
}

TEST(Cli, JsonOfInvalidUtf8StaysValid) {
    // The title and a value hold bytes that are not UTF-8: they come out as U+FFFD.
    auto json = run({"--json", std::string(VQ_TEST_DATA_DIR) + "/invalid_utf8.kicad_sch"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed.at("title"), "Bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
    EXPECT_EQ(parsed.at("components").at(0).at("value"), "10k \xEF\xBF\xBD");
}

}  // namespace
