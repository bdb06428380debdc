// Whole-process figures as a user meets them: runs the built executable once per run on every
// corpus design (and the built-in sample), the way a user runs one command, and prints per design
// the median wall-clock time, the median CPU time (user + system, steadier on a busy machine), the
// peak resident memory of the child process (ru_maxrss from wait4) and its page faults (each costs
// far more than the work on the page it brings in), against the targets:
// at most 60 ms, and at most 3 times the design's size on disk plus 10 MB.
//
//   process_bench [--runs N] [--exe PATH] [--command OPTION] [DESIGN_NAME...]
//
// The executable defaults to the velloquin built beside this program, the command to --summary,
// the runs to 7; naming designs limits the table to them (a name that is no design is an
// error), and without names every corpus design is run. Linux only, as the other benchmarks.
// This program has its own main: it measures processes, so Google Benchmark's loop does not fit.
#include "child_process.h"
#include "corpus.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {


double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}


}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string exe = vqbench::besideThisProgram("velloquin");
    std::string option = "--summary";
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--exe" && i + 1 < argc) exe = argv[++i];
        else if (a == "--command" && i + 1 < argc) option = argv[++i];
        else if (a.rfind("-", 0) == 0) std::fprintf(stderr, "process_bench: ignoring the option %s\n", a.c_str());
        else only.push_back(a);
    }
    // Options meant for other benchmarks (--benchmark_...) are ignored above, so they never
    // narrow the table to nothing: no design names means every design.

    struct Target {
        std::string name, path;
        long long bytes;
    };
    std::vector<Target> targets;
    if (only.empty() || std::find(only.begin(), only.end(), "sample") != only.end())
        targets.push_back({"sample", "sample", 0});
    const std::vector<vqbench::CorpusDesign> corpus = vqbench::corpusDesigns();
    if (corpus.empty()) std::fprintf(stderr, "process_bench: no corpus found (VQ_CORPUS_DIR, /work/shared/corpus)\n");
    for (const vqbench::CorpusDesign& d : corpus)
        if (only.empty() || std::find(only.begin(), only.end(), d.name) != only.end())
            targets.push_back({d.name, d.path, d.bytes});
    int unknown = 0;
    for (const std::string& name : only) {
        const bool known = name == "sample" || std::any_of(corpus.begin(), corpus.end(), [&](const auto& d) {
                               return d.name == name;
                           });
        if (!known) {
            std::fprintf(stderr, "process_bench: no corpus design is named %s\n", name.c_str());
            ++unknown;
        }
    }
    if (unknown) return 2;

    std::printf("%s %s, median of %d runs\n", exe.c_str(), option.c_str(), runs);
    std::printf("%-38s %9s %9s %9s %9s %9s %7s  %s\n", "design", "size_MB", "wall_ms", "cpu_ms", "peak_MB",
                "limit_MB", "faults", "targets");
    int misses = 0;
    for (const Target& t : targets) {
        std::vector<double> wall, cpu, peak, faults;
        bool ok = true;
        vqbench::runChild(exe, option, t.path);  // warms the file cache and the page cache of the program
        for (int i = 0; i < runs && ok; ++i) {
            const vqbench::ChildRun r = vqbench::runChild(exe, option, t.path);
            // --erc exits 1 when it finds errors; any normal exit counts as a run.
            ok = r.exitCode == 0 || r.exitCode == 1;
            wall.push_back(r.wallMs);
            cpu.push_back(r.cpuMs);
            peak.push_back(r.peakMb);
            faults.push_back(static_cast<double>(r.faults));
        }
        const double sizeMb = static_cast<double>(t.bytes) / (1 << 20);
        const double limitMb = 3 * sizeMb + 10;
        const double wallMs = median(wall), peakMb = median(peak);
        std::string verdict = !ok ? "FAILED TO RUN" : "";
        if (ok && wallMs > 60) verdict += "time ";
        if (ok && peakMb > limitMb) verdict += "memory ";
        if (ok) verdict = verdict.empty() ? "ok" : "over: " + verdict;
        if (verdict != "ok") ++misses;
        std::printf("%-38s %9.2f %9.1f %9.1f %9.1f %9.1f %7.0f  %s\n", t.name.c_str(), sizeMb, wallMs, median(cpu),
                    peakMb, limitMb, median(faults), verdict.c_str());
        std::fflush(stdout);
    }
    std::printf("%d of %zu designs miss a target\n", misses, targets.size());
    return 0;
}
