// Speed of the connectivity builder on generated designs, at scale 1 (50,000
// wires, 20,000 parts, 100,000 part pins) and at twice that size. The builder
// should stay linear: the second time about twice the first.
#include "connectivity.h"
#include "process_heap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kPartsPerScale = 20000;
constexpr int kPartsPerSheet = 400;  // 20 x 20 parts on every sheet
constexpr double kPitch = 25.4;

void addPin(vq::Component& c, const std::string& number, double x, double y) {
    vq::Pin p;
    p.number = number;
    p.x = x;
    p.y = y;
    c.pins.push_back(p);
}

void addWire(vq::Schematic& s, double x1, double y1, double x2, double y2, int sheet, bool bus = false) {
    vq::Wire w;
    w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2, w.sheet = sheet, w.bus = bus;
    s.wires.push_back(w);
}

void addLabel(vq::Schematic& s, vq::LabelKind kind, const std::string& text, double x, double y, int sheet) {
    vq::Label l;
    l.kind = kind, l.text = text, l.x = x, l.y = y, l.sheet = sheet;
    s.labels.push_back(l);
}

// Rows of five-pin parts. Under each part a horizontal rail wire continues the
// previous part's rail; pin 1 drops onto the rail's start (equal keys), every
// other part's pin 3 drops onto the rail's inside (a tee found by the grid, half
// of them with a dot). Local and global labels, hidden supply pins, power
// symbols, no-connect markers and a few bus wires are sprinkled in.
vq::Schematic makeDesign(int scale) {
    vq::Schematic s;
    const int parts = kPartsPerScale * scale;
    s.sheets.resize(static_cast<size_t>((parts + kPartsPerSheet - 1) / kPartsPerSheet));
    s.components.reserve(static_cast<size_t>(parts + parts / 20));
    s.wires.reserve(static_cast<size_t>(parts * 5 / 2 + parts / 20));
    for (int i = 0; i < parts; ++i) {
        const int sheet = i / kPartsPerSheet;
        const int slot = i % kPartsPerSheet;
        const double x = (slot % 20) * kPitch, y = (slot / 20) * kPitch;
        vq::Component c;
        c.reference = "U" + std::to_string(i + 1);
        c.sheet = sheet;
        for (int k = 0; k < 5; ++k) addPin(c, std::to_string(k + 1), x + k * 2.54, y);
        if (i % 5 == 0) {
            c.pins[4].name = "VCC";
            c.pins[4].hiddenPower = true;
        }
        s.components.push_back(c);

        const double rail = y + 10.16;
        addWire(s, x, rail, x + kPitch, rail, sheet);
        addWire(s, x, y, x, rail, sheet);
        if (i % 2 == 0) {
            addWire(s, x + 5.08, y, x + 5.08, rail, sheet);
            if (i % 4 == 0) s.junctions.push_back(vq::Junction{x + 5.08, rail, sheet, -1});
        }
        if (i % 4 == 1) addLabel(s, vq::LabelKind::Local, "SIG" + std::to_string(i % 100), x + 2.54, y, sheet);
        if (i % 8 == 3) addLabel(s, vq::LabelKind::Global, "G" + std::to_string(i % 50), x + 7.62, y, sheet);
        if (i % 10 == 7) s.noConnects.push_back(vq::NoConnect{x + 7.62, y, sheet});
        if (i % 20 == 0) {
            vq::Component pwr;
            pwr.reference = "#PWR" + std::to_string(i / 20 + 1);
            pwr.value = (i % 40 == 0) ? "GND" : "+3V3";
            pwr.powerSymbol = true;
            pwr.sheet = sheet;
            addPin(pwr, "1", x, rail);
            pwr.pins[0].type = "power_in";  // a supply symbol's pin: joins its value's net by name
            s.components.push_back(pwr);
            addWire(s, x + 1.27, y - 5.08, x + kPitch + 1.27, y - 5.08, sheet, true);
        }
    }
    return s;
}

// Each iteration builds the nets of a fresh copy of the design, as a load does;
// copying and freeing the copies is not timed.
void BM_BuildConnectivity(benchmark::State& state) {
    const vq::Schematic design = makeDesign(static_cast<int>(state.range(0)));
    size_t pins = 0;
    for (const vq::Component& c : design.components) pins += c.pins.size();
    size_t nets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vq::Schematic s = design;
        state.ResumeTiming();
        vq::buildConnectivity(s);
        state.PauseTiming();
        nets = s.nets.size();
        s = vq::Schematic{};
        state.ResumeTiming();
    }
    state.counters["wires"] = static_cast<double>(design.wires.size());
    state.counters["parts"] = static_cast<double>(design.components.size());
    state.counters["pins"] = static_cast<double>(pins);
    state.counters["nets"] = static_cast<double>(nets);
}

BENCHMARK(BM_BuildConnectivity)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

// The heap is set up as the program sets it up, so that both sizes are measured under the
// allocation policy a real load meets; its first step covers the larger design whole (about
// 200 MB), so that both sizes run on huge pages alike.
int main(int argc, char** argv) {
    vq::prepareProcessHeap(std::size_t{512} << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
