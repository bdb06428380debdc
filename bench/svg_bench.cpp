// The drawing part of --svg: exportSvg of sheet 0 of every corpus design (already loaded), as
// the command line calls it. Target: the whole --svg process of the largest KiCad design's root
// sheet within 40 ms of --summary of the same design, so this in-process time must stay well
// below that.
#include "corpus.h"
#include "loader.h"
#include "settings.h"
#include "svg.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ExportSvg(benchmark::State& state, const std::string& path) {
    std::shared_ptr<vq::Schematic> s = vq::loadSchematicFile(path, nullptr);
    if (!s) {
        state.SkipWithError("the design did not load");
        return;
    }
    const vq::Settings settings;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = vq::exportSvg(*s, 0, settings, nullptr, 2000);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

const bool kRegistered = [] {
    for (const vqbench::CorpusDesign& d : vqbench::corpusDesigns()) {
        benchmark::RegisterBenchmark(("BM_ExportSvg/" + d.name).c_str(), BM_ExportSvg, d.path)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
