// Speed of the assistant's tools on a large design. The target: a tool result for
// a large design, list_nets on thunderscope-rev5.3, takes at most 20 ms in-process,
// measured from the argument text to the JSON text the chat loop sends back. The
// corpus is found through VQ_CORPUS_DIR (default /work/shared/corpus); without the
// design nothing is registered. A few other tools run beside it for comparison.
#include "corpus.h"
#include "json_text.h"
#include "loader.h"
#include "tools.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void BM_Tool(benchmark::State& state, const std::string& path, const std::string& tool, const std::string& args) {
    vq::ToolContext ctx;
    ctx.schematic = vq::loadSchematicFile(path, nullptr);
    if (!ctx.schematic) {
        state.SkipWithError("the design did not load");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = vq::jsonText(vq::executeTool(ctx, tool, args));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["result_bytes"] = static_cast<double>(bytes);
    state.counters["nets"] = static_cast<double>(ctx.schematic->nets.size());
}

const bool kRegistered = [] {
    for (const vqbench::CorpusDesign& d : vqbench::corpusDesigns()) {
        if (d.name != "thunderscope-rev5.3") continue;
        const std::pair<const char*, const char*> calls[] = {
            {"list_nets", "{}"},
            {"list_nets", R"({"limit": 100000})"},
            {"list_components", "{}"},
            {"search", R"({"query": "gnd"})"},
            {"run_erc", "{}"},
            {"get_schematic_summary", "{}"},
        };
        for (const auto& c : calls)
            benchmark::RegisterBenchmark((std::string("BM_Tool/") + c.first + "/" + c.second).c_str(), BM_Tool,
                                         d.path, c.first, c.second)
                ->Unit(benchmark::kMillisecond);
        return true;
    }
    return false;
}();

}  // namespace
