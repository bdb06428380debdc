// Speed of the electrical rule check. The target: on the largest KiCad design of
// the test corpus the check takes at most half the time of loading it, so both
// are measured here side by side. The corpus is found through VQ_CORPUS_DIR
// (default /work/shared/corpus) and its MANIFEST.tsv; when it is absent those
// two benchmarks are not registered and only the generated designs run.
//
// The generated designs stress the wire-end pass: rows of wires on many sheets,
// a third of them ending in the open and a third ending on the inside of another
// wire, at scale 1 (about 30,000 wires) and at twice that size. The check should
// stay about linear: the second time about twice the first.
#include "connectivity.h"
#include "corpus.h"
#include "erc.h"
#include "loader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The root file of the KiCad design with the most bytes in the corpus, or empty.
std::string largestKicadDesign() {
    std::string best;
    long long bestBytes = -1;
    for (const vqbench::CorpusDesign& d : vqbench::corpusDesigns()) {
        if (d.eagle || d.bytes <= bestBytes) continue;
        bestBytes = d.bytes;
        best = d.path;
    }
    return best;
}

void BM_LoadCorpusDesign(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(path, nullptr);
        if (!s) {
            state.SkipWithError("the design did not load");
            break;
        }
        benchmark::DoNotOptimize(s.get());
    }
}

void BM_ErcCorpusDesign(benchmark::State& state, const std::string& path) {
    const std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(path, nullptr);
    if (!s) {
        state.SkipWithError("the design did not load");
        return;
    }
    size_t findings = 0;
    for (auto _ : state) {
        const std::vector<vq::ErcIssue> issues = vq::runErc(*s, vq::ErcSettings{});
        findings = issues.size();
        benchmark::DoNotOptimize(issues.data());
    }
    state.counters["wires"] = static_cast<double>(s->wires.size());
    state.counters["parts"] = static_cast<double>(s->components.size());
    state.counters["findings"] = static_cast<double>(findings);
}

const bool kCorpusRegistered = [] {
    const std::string path = largestKicadDesign();
    if (path.empty()) return false;
    benchmark::RegisterBenchmark("BM_LoadCorpusDesign", BM_LoadCorpusDesign, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ErcCorpusDesign", BM_ErcCorpusDesign, path)->Unit(benchmark::kMillisecond);
    return true;
}();

// Rows of three-part groups on 100 sheets: a part with two pins, a horizontal wire from
// each pin, one ending in the open, one ending on the inside of a vertical wire.
vq::Schematic makeDesign(int scale) {
    vq::Schematic s;
    s.sheets.resize(100);
    const int groups = 10000 * scale;
    for (int g = 0; g < groups; ++g) {
        const int sheet = g % 100;
        const double x = (g / 100 % 40) * 30.48, y = (g / 4000) * 25.4 + (g / 100 % 3) * 7.62;
        vq::Component c;
        c.reference = "R" + std::to_string(g + 1);
        c.sheet = sheet;
        for (int k = 0; k < 2; ++k) {
            vq::Pin p;
            p.number = std::to_string(k + 1);
            p.type = "passive";
            p.x = x;
            p.y = y + k * 5.08;
            c.pins.push_back(p);
        }
        s.components.push_back(c);
        auto wire = [&](double x1, double y1, double x2, double y2) {
            vq::Wire w;
            w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2, w.sheet = sheet;
            s.wires.push_back(w);
        };
        wire(x, y, x + 10.16, y);                       // open at its far end
        wire(x, y + 5.08, x + 20.32, y + 5.08);         // far end on the vertical wire's inside
        wire(x + 20.32, y - 2.54, x + 20.32, y + 7.62);  // open at both ends
    }
    vq::buildConnectivity(s);
    return s;
}

void BM_ErcGenerated(benchmark::State& state) {
    const vq::Schematic s = makeDesign(static_cast<int>(state.range(0)));
    size_t findings = 0;
    for (auto _ : state) {
        const std::vector<vq::ErcIssue> issues = vq::runErc(s, vq::ErcSettings{});
        findings = issues.size();
        benchmark::DoNotOptimize(issues.data());
    }
    state.counters["wires"] = static_cast<double>(s.wires.size());
    state.counters["findings"] = static_cast<double>(findings);
}

BENCHMARK(BM_ErcGenerated)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
