// Whole-load time of real designs: reading the files, parsing, connectivity (KiCad) and
// bounds, as the command line does it. One benchmark per corpus design, plus the built-in
// sample. Targets: the largest KiCad design within 150 ms and the largest Eagle design within
// 80 ms on the development machine.
#include "corpus.h"
#include "loader.h"
#include "sample.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LoadDesign(benchmark::State& state, const std::string& path) {
    size_t components = 0;
    for (auto _ : state) {
        std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(path, nullptr);
        if (!s) {
            state.SkipWithError("the design did not load");
            break;
        }
        components = s->components.size();
        benchmark::DoNotOptimize(s.get());
    }
    state.counters["components"] = static_cast<double>(components);
}

void BM_LoadSample(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vq::loadBuiltInSample().get());
}
BENCHMARK(BM_LoadSample)->Unit(benchmark::kMicrosecond);

const bool kRegistered = [] {
    for (const vqbench::CorpusDesign& d : vqbench::corpusDesigns()) {
        benchmark::RegisterBenchmark(("BM_Load/" + d.name).c_str(), BM_LoadDesign, d.path)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
