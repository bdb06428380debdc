// Speed and memory of the S-expression reader on a large generated schematic-like text (12 MB:
// many small lists, long quoted strings with escapes, groups nested 1500 levels deep) and on the
// real files of the shared corpus (each KiCad design's sheet files, then all of them).
//
// Each benchmark reports parsing bytes/s over the texts, the time to free the trees, and memory
// counters measured by the allocation hooks below on one extra round after the timed loop:
//   peak_x_text  highest heap in use during a parse (tree plus scratch), over the text size
//   tree_x_text  heap held by the finished tree, over the text size
// Both exclude the input text itself (add 1 for it) and include the allocator's per-block
// overhead where the C library can tell it (glibc: usable size + 8 bytes of chunk header).
#include "corpus.h"
#include "sexpr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#define VQ_BENCH_COUNTS_HEAP 1
#endif

namespace {

// Heap accounting for the memory counters, switched on only for the measuring parse so that it
// costs the timed loops nothing; the benchmarks run on one thread, so plain variables do.
bool gCounting = false;
std::size_t gHeapLive = 0;
std::size_t gHeapPeak = 0;

#if VQ_BENCH_COUNTS_HEAP
std::size_t blockBytes(void* p) { return malloc_usable_size(p) + sizeof(std::size_t); }
#endif

void* allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
#if VQ_BENCH_COUNTS_HEAP
    if (gCounting) {
        gHeapLive += blockBytes(p);
        if (gHeapLive > gHeapPeak) gHeapPeak = gHeapLive;
    }
#endif
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
#if VQ_BENCH_COUNTS_HEAP
    if (gCounting) gHeapLive -= blockBytes(p);
#endif
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// Deterministic pseudo-random numbers, so every run parses the same text.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Writes lists either the way the schematic editor lays out its files today (one tab per level,
// lists of lists broken over lines) or compactly on one line, which has about as many nodes per
// byte as the densest files of older editor versions and so costs the most memory per byte.
class Writer {
public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    /// Opens a list whose children will include lists: "(" + content, children on new lines.
    void open(const std::string& content) {
        separate();
        out_ += '(';
        out_ += content;
        ++level_;
    }
    void close() {
        --level_;
        if (pretty_) separate();
        out_ += ')';
    }
    /// A list of atoms only, kept on one line.
    void leaf(const std::string& content) {
        separate();
        out_ += '(';
        out_ += content;
        out_ += ')';
    }

private:
    void separate() {
        if (out_.empty()) return;
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(level_), '\t');
        } else if (out_.back() != '(') {
            out_ += ' ';
        }
    }

    std::string& out_;
    bool pretty_;
    int level_ = 0;
};

std::string uuid(Random& r) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "\"%08x-%04x-%04x-%04x-%04x%08x\"", r.next(), r.below(0x10000), r.below(0x10000),
                  r.below(0x10000), r.below(0x10000), r.next());
    return buf;
}

std::string coord(Random& r) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%g", 1.27 * r.below(400));
    return buf;
}

std::string at(Random& r) { return "at " + coord(r) + " " + coord(r) + " " + std::to_string(90 * r.below(4)); }

// A long quoted string with escaped quotes, backslashes and line breaks in it.
std::string longText(Random& r, std::size_t length) {
    static const char* const words[] = {"regulator", "decoupling", "\\\"note\\\"", "input", "3V3", "path\\\\to",
                                        "line\\nbreak", "µController", "ground", "output"};
    std::string s = "\"";
    while (s.size() < length) {
        s += words[r.below(10)];
        s += ' ';
    }
    return s + "\"";
}

void effects(Writer& w, bool hidden) {
    w.open("effects");
    w.open("font");
    w.leaf("size 1.27 1.27");
    w.close();
    if (hidden) w.leaf("hide yes");
    w.close();
}

void property(Writer& w, Random& r, const std::string& name, const std::string& value, bool hidden) {
    w.open("property \"" + name + "\" " + value);
    w.leaf(at(r));
    effects(w, hidden);
    w.close();
}

void libSymbol(Writer& w, Random& r, int index) {
    const std::string name = "Device:R_" + std::to_string(index);
    w.open("symbol \"" + name + "\"");
    w.leaf("pin_numbers hide");
    w.leaf("pin_names (offset 0)");
    w.leaf("exclude_from_sim no");
    w.leaf("in_bom yes");
    w.leaf("on_board yes");
    property(w, r, "Reference", "\"R\"", false);
    property(w, r, "Value", "\"R\"", false);
    property(w, r, "Description", longText(r, 300), true);
    w.open("symbol \"R_" + std::to_string(index) + "_0_1\"");
    w.open("rectangle");
    w.leaf("start -1.016 -2.54");
    w.leaf("end 1.016 2.54");
    w.open("stroke");
    w.leaf("width 0.254");
    w.leaf("type default");
    w.close();
    w.open("fill");
    w.leaf("type none");
    w.close();
    w.close();
    w.close();
    w.open("symbol \"R_" + std::to_string(index) + "_1_1\"");
    for (int pin = 1; pin <= 2; ++pin) {
        w.open("pin passive line");
        w.leaf(pin == 1 ? "at 0 3.81 270" : "at 0 -3.81 90");
        w.leaf("length 1.27");
        w.open("name \"~\"");
        effects(w, false);
        w.close();
        w.open("number \"" + std::to_string(pin) + "\"");
        effects(w, false);
        w.close();
        w.close();
    }
    w.close();
    w.close();
}

void placedSymbol(Writer& w, Random& r, int index) {
    const std::string ref = "R" + std::to_string(index);
    w.open("symbol");
    w.leaf("lib_id \"Device:R_" + std::to_string(r.below(50)) + "\"");
    w.leaf(at(r));
    w.leaf("unit 1");
    w.leaf("exclude_from_sim no");
    w.leaf("in_bom yes");
    w.leaf("on_board yes");
    w.leaf("dnp no");
    w.leaf("uuid " + uuid(r));
    property(w, r, "Reference", "\"" + ref + "\"", false);
    property(w, r, "Value", "\"10k\"", false);
    property(w, r, "Footprint", "\"Resistor_SMD:R_0603_1608Metric\"", true);
    property(w, r, "Datasheet", "\"~\"", true);
    w.open("pin \"1\"");
    w.leaf("uuid " + uuid(r));
    w.close();
    w.open("pin \"2\"");
    w.leaf("uuid " + uuid(r));
    w.close();
    w.open("instances");
    w.open("project \"bench\"");
    w.open("path \"/" + uuid(r).substr(1));
    w.leaf("reference \"" + ref + "\"");
    w.leaf("unit 1");
    w.close();
    w.close();
    w.close();
    w.close();
}

void wire(Writer& w, Random& r) {
    w.open("wire");
    w.open("pts");
    w.leaf("xy " + coord(r) + " " + coord(r));
    w.leaf("xy " + coord(r) + " " + coord(r));
    w.close();
    w.open("stroke");
    w.leaf("width 0");
    w.leaf("type default");
    w.close();
    w.leaf("uuid " + uuid(r));
    w.close();
}

void label(Writer& w, Random& r) {
    w.open("label \"NET_" + std::to_string(r.below(5000)) + "\"");
    w.leaf(at(r));
    w.leaf("fields_autoplaced yes");
    w.open("effects");
    w.open("font");
    w.leaf("size 1.27 1.27");
    w.close();
    w.leaf("justify left bottom");
    w.close();
    w.leaf("uuid " + uuid(r));
    w.close();
}

void freeText(Writer& w, Random& r) {
    w.open("text " + longText(r, 1000 + r.below(3000)));
    w.leaf("exclude_from_sim no");
    w.leaf(at(r));
    effects(w, false);
    w.leaf("uuid " + uuid(r));
    w.close();
}

// Nested groups, far deeper than any editor writes, to exercise deep nesting in bulk.
void deepGroup(Writer& w, Random& r, int levels) {
    for (int i = 0; i < levels; ++i) w.open("group \"g" + std::to_string(i) + "\"");
    w.leaf("members " + uuid(r) + " " + uuid(r));
    for (int i = 0; i < levels; ++i) w.close();
}

std::string makeSchematicText(std::size_t minBytes, bool pretty) {
    std::string out;
    out.reserve(minBytes + (1u << 20));
    Random r;
    Writer w(out, pretty);
    w.open("kicad_sch");
    w.leaf("version 20231120");
    w.leaf("generator \"eeschema\"");
    w.leaf("uuid " + uuid(r));
    w.leaf("paper \"A3\"");
    w.open("lib_symbols");
    for (int i = 0; i < 50; ++i) libSymbol(w, r, i);
    w.close();
    for (int i = 1; out.size() < minBytes; ++i) {
        placedSymbol(w, r, i);
        wire(w, r);
        wire(w, r);
        label(w, r);
        if (i % 25 == 0) freeText(w, r);
        if (i % 2000 == 0) deepGroup(w, r, 1500);
    }
    w.close();
    return out;
}

constexpr std::size_t kTextBytes = 12u << 20;

// Parses every text once per iteration, as the KiCad reader does (the tree views the text, which
// the caller keeps, and is freed before the next file), and reports bytes/s over all texts plus
// the memory counters of one extra, measured round: peak_x_text and tree_x_text are the highest
// heap in use during a parse (the tree's blocks plus the reader's scratch) and the heap held by
// the finished tree, each over its own text (the largest ratio of any text); all_tree_x_text is
// the sum of the trees over the sum of the texts. The text itself is not counted (add 1 for it).
//
// Where the heap's memory comes from decides much of the time, since touching fresh memory costs
// a page fault per page. Each benchmark runs twice (glibc only; elsewhere both runs are alike):
//   warm  freed memory stays with the process (no trimming), so each parse reuses the last tree's
//         pages: the reader's own speed;
//   cold  all free memory goes back to the system before each round, so every page of the new
//         trees is faulted in afresh, as in a process that does not keep its memory.
// The reported time (and bytes/s, from CPU time, kernel time for page faults included) covers
// parsing and freeing each tree.
void parseTexts(benchmark::State& state, const std::vector<std::string>& texts) {
    const bool cold = state.range(0) != 0;
#if VQ_BENCH_COUNTS_HEAP
    mallopt(M_TRIM_THRESHOLD, cold ? 128 * 1024 : 1 << 30);
    mallopt(M_MMAP_THRESHOLD, cold ? 128 * 1024 : 32 << 20);
    if (cold) malloc_trim(0);
#endif
    std::size_t total = 0;
    for (const std::string& t : texts) total += t.size();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            const vq::SExprTree tree = vq::parseSExprBorrowed(text);
            benchmark::DoNotOptimize(tree.children.data());
        }
#if VQ_BENCH_COUNTS_HEAP
        if (cold) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
#endif
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
    state.SetLabel(cold ? "cold" : "warm");

    // The measuring round. The tree's blocks come from malloc, which the hooks do not see, so the
    // tree reports its own size; the hooks see the reader's scratch.
    double peakRatio = 0, treeRatio = 0;
    std::size_t held = 0;
    for (const std::string& text : texts) {
        gHeapLive = gHeapPeak = 0;
        gCounting = true;
        vq::SExprTree tree = vq::parseSExprBorrowed(text);
        gCounting = false;
        benchmark::DoNotOptimize(tree.children.data());
        const double size = static_cast<double>(text.size());
        const std::size_t treeBytes = tree.structureBytes() + gHeapLive;
        peakRatio = std::max(peakRatio, static_cast<double>(tree.structureBytes() + gHeapPeak) / size);
        treeRatio = std::max(treeRatio, static_cast<double>(treeBytes) / size);
        held += treeBytes;
        gCounting = true;  // the tree's release is counted too, so the next text starts at zero
        tree = vq::SExprTree();
        gCounting = false;
    }
    state.counters["text_MB"] = static_cast<double>(total) / (1 << 20);
    state.counters["files"] = static_cast<double>(texts.size());
    state.counters["peak_x_text"] = peakRatio;
    state.counters["tree_x_text"] = treeRatio;
    state.counters["all_tree_x_text"] = static_cast<double>(held) / static_cast<double>(total);
}

// The layout the schematic editor writes: one list per line where a list holds lists.
void BM_ParseSchematicLayout(benchmark::State& state) {
    parseTexts(state, {makeSchematicText(kTextBytes, true)});
}
// The same content on one line: about twice the nodes per byte.
void BM_ParseCompactLayout(benchmark::State& state) {
    parseTexts(state, {makeSchematicText(kTextBytes, false)});
}

BENCHMARK(BM_ParseSchematicLayout)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCompactLayout)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The real files of the shared corpus: every .kicad_sch of a design, and all of them together.
std::vector<std::string> sheetFilesOf(const vqbench::CorpusDesign& d) {
    std::vector<std::string> texts;
    const std::string dir = d.path.substr(0, d.path.rfind('/'));
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".kicad_sch") continue;
        std::ifstream in(it->path(), std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

const bool kCorpusRegistered = [] {
    auto all = std::make_shared<std::vector<std::string>>();
    for (const vqbench::CorpusDesign& d : vqbench::corpusDesigns()) {
        if (d.eagle) continue;
        auto texts = std::make_shared<std::vector<std::string>>(sheetFilesOf(d));
        all->insert(all->end(), texts->begin(), texts->end());
        benchmark::RegisterBenchmark(("BM_ParseCorpus/" + d.name).c_str(),
                                     [texts](benchmark::State& state) { parseTexts(state, *texts); })
            ->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    }
    if (!all->empty())
        benchmark::RegisterBenchmark("BM_ParseCorpus/all", [all](benchmark::State& state) { parseTexts(state, *all); })
            ->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
