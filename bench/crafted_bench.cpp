// Whole-process figures for files written the way a hostile sender would: long diagonal wires
// whose boxes span thousands of grid cells, many overlapping diagonals, a sheet that names its
// own file twice, two sheets that name each other, and buses whose labels name a 65,536-member
// alias or a thousand wide vectors. Each file is generated in a temporary folder, and the built
// executable runs once per file and command as a user would run it; the table gives the
// wall-clock time and the peak resident memory of that process (ru_maxrss from wait4) against
// the targets of 1 s and 200 MB.
//
//   crafted_bench [--exe PATH] [--timeout SECONDS] [--keep] [CASE...]
//
// The executable defaults to the velloquin built beside this program; a run that outlives the
// timeout (default 120 s) is killed and shown as such. --keep leaves the folder in place.
// Linux only, as the other benchmarks. It has its own main: it measures processes, so Google
// Benchmark's loop does not fit.
#include "child_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {



std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string wireLine(double x1, double y1, double x2, double y2) {
    return "  (wire (pts (xy " + num(x1) + " " + num(y1) + ") (xy " + num(x2) + " " + num(y2) +
           ")) (stroke (width 0) (type default)))\n";
}

const char* const kHead = "(kicad_sch (version 20230121) (generator crafted)\n  (paper \"A4\")\n";

// `count` diagonals whose starts lie on a square lattice of `pitch` mm and which run `span` mm
// along both axes, in the four diagonal directions by turns.
std::string diagonals(int count, double pitch, double span) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::string text = kHead;
    for (int i = 0; i < count; ++i) {
        const double x = pitch * (i % side), y = pitch * (i / side);
        const double sx = (i & 1) ? -span : span, sy = (i & 2) ? -span : span;
        text += wireLine(x, y, x + sx, y + sy);
    }
    return text + ")\n";
}

// A sheet symbol showing `file`.
std::string sheetSymbol(const std::string& name, const std::string& file, double x) {
    return "  (sheet (at " + num(x) + " 10) (size 20 10)\n    (property \"Sheetname\" \"" + name +
           "\" (at 10 9 0))\n    (property \"Sheetfile\" \"" + file + "\" (at 10 21 0)))\n";
}

// A file that shows `file` twice and holds `wires` short wires.
std::string showsTwice(const std::string& file, int wires) {
    std::string text = kHead;
    text += sheetSymbol("A", file, 10);
    text += sheetSymbol("B", file, 50);
    for (int i = 0; i < wires; ++i) text += wireLine(0, 2.54 * i, 25.4, 2.54 * i);
    return text + ")\n";
}

// A bus of `labels` labels, each naming a bus alias of 16 × 4096 = 65,536 members: the same
// alias for all (`ownAliases` false) or an alias of its own that names it.
std::string busAliases(int labels, bool ownAliases) {
    std::string text = kHead;
    text += "  (bus_alias \"BIG\" (members";
    for (char c = 'A'; c < 'A' + 16; ++c) text += std::string(" \"") + c + "[0..4095]\"";
    text += "))\n  (bus (pts (xy 0 0) (xy 2000 0)))\n";
    for (int i = 0; i < labels; ++i) {
        const std::string name = ownAliases ? "X" + std::to_string(i) : "BIG";
        if (ownAliases) text += "  (bus_alias \"" + name + "\" (members \"BIG\"))\n";
        text += "  (label \"" + name + "\" (at " + num(1.27 * i) + " 0 0))\n";
    }
    return text + ")\n";
}

// A bus of `labels` labels, each a 4096-wide vector of its own.
std::string busVectors(int labels) {
    std::string text = kHead;
    text += "  (bus (pts (xy 0 0) (xy 2000 0)))\n";
    for (int i = 0; i < labels; ++i)
        text += "  (label \"V" + std::to_string(i) + "_[0..4095]\" (at " + num(1.27 * i) + " 0 0))\n";
    return text + ")\n";
}

struct Case {
    std::string name;
    std::string file;  // the root, inside the folder
    std::vector<std::pair<std::string, std::string>> files;  // name, text
};

std::vector<Case> crafted() {
    std::vector<Case> cases;
    cases.push_back({"long_diagonals_10k", "long.kicad_sch", {{"long.kicad_sch", diagonals(10000, 7.62, 630)}}});
    cases.push_back({"very_long_diagonals_10k", "very_long.kicad_sch",
                     {{"very_long.kicad_sch", diagonals(10000, 7.62, 100000)}}});
    cases.push_back({"overlapping_diagonals_60k", "overlap.kicad_sch",
                     {{"overlap.kicad_sch", diagonals(60000, 2.54, 400)}}});
    cases.push_back({"self_sheet_twice", "self.kicad_sch", {{"self.kicad_sch", showsTwice("self.kicad_sch", 0)}}});
    cases.push_back({"self_sheet_twice_1k_wires", "selfw.kicad_sch",
                     {{"selfw.kicad_sch", showsTwice("selfw.kicad_sch", 1000)}}});
    cases.push_back({"sheets_a_b_a", "a.kicad_sch",
                     {{"a.kicad_sch", std::string(kHead) + sheetSymbol("B", "b.kicad_sch", 10) + ")\n"},
                      {"b.kicad_sch", std::string(kHead) + sheetSymbol("A", "a.kicad_sch", 10) + ")\n"}}});
    cases.push_back({"bus_alias_1k_labels", "alias.kicad_sch", {{"alias.kicad_sch", busAliases(1000, false)}}});
    cases.push_back({"bus_aliases_1k_own", "aliases.kicad_sch", {{"aliases.kicad_sch", busAliases(1000, true)}}});
    cases.push_back({"bus_vectors_1k", "vectors.kicad_sch", {{"vectors.kicad_sch", busVectors(1000)}}});
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    std::string exe = vqbench::besideThisProgram("velloquin");
    double timeoutS = 120;
    bool keep = false;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--exe" && i + 1 < argc) exe = argv[++i];
        else if (a == "--timeout" && i + 1 < argc) timeoutS = std::atof(argv[++i]);
        else if (a == "--keep") keep = true;
        else only.push_back(a);
    }
    char pattern[] = "/tmp/vq-crafted-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        std::perror("mkdtemp");
        return 2;
    }
    std::printf("%s, files in %s, timeout %.0f s\n", exe.c_str(), dir, timeoutS);
    std::printf("%-28s %9s %-12s %9s %9s %9s %6s  %s\n", "case", "size_KB", "command", "wall_s", "cpu_s", "peak_MB",
                "exit", "targets (1 s, 200 MB)");
    int misses = 0;
    std::vector<std::string> written;
    for (const Case& c : crafted()) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        double bytes = 0;
        for (const auto& f : c.files) {
            const std::string path = std::string(dir) + "/" + f.first;
            std::ofstream(path, std::ios::binary) << f.second;
            written.push_back(path);
            bytes += static_cast<double>(f.second.size());
        }
        for (const char* option : {"--list-nets", "--summary", "--erc"}) {
            const vqbench::ChildRun r = vqbench::runChild(exe, option, std::string(dir) + "/" + c.file, timeoutS);
            std::string verdict;
            if (!r.started) verdict = "FAILED TO START";
            else if (r.timedOut) verdict = "killed after the timeout";
            else if (r.wallMs > 1000.0 || r.peakMb > 200) verdict = "over";
            else verdict = "ok";
            if (verdict != "ok") ++misses;
            std::printf("%-28s %9.1f %-12s %9.2f %9.2f %9.1f %6d  %s\n", c.name.c_str(), bytes / 1024, option,
                        r.wallMs / 1000, r.cpuMs / 1000, r.peakMb, r.exitCode, verdict.c_str());
            std::fflush(stdout);
        }
    }
    if (!keep) {
        for (const std::string& path : written) std::remove(path.c_str());
        rmdir(dir);
    }
    std::printf("%d runs miss a target\n", misses);
    return 0;
}
