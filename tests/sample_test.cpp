#include "sample.h"

#include "connectivity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "ref number" for each pin of a net, in the net's order.
std::vector<std::string> pinsOf(const vq::Schematic& s, const vq::Net& net) {
    std::vector<std::string> out;
    for (const vq::PinRef& p : net.pins) {
        const vq::Component& c = s.components[p.component];
        out.push_back(c.reference + " " + c.pins[p.pin].number);
    }
    return out;
}

TEST(Sample, LoadsTheBlinkerWithItsFiveNets) {
    auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->warnings.empty());
    EXPECT_EQ(std::strlen(vq::sampleSchematicText()), 10318u);
    EXPECT_EQ(s->format, "kicad");
    EXPECT_EQ(s->path, "<built-in sample>");
    EXPECT_EQ(s->title, "555 LED Blinker \xE2\x80\x94 Velloquin Demo");
    EXPECT_EQ(s->date, "2026-11-04");
    EXPECT_EQ(s->rev, "A");
    EXPECT_EQ(s->company, "Velloquin Studio");
    EXPECT_EQ(s->comment, "Built-in sample schematic");
    ASSERT_EQ(s->sheets.size(), 1u);
    EXPECT_EQ(s->sheets[0].name, "Root");
    EXPECT_EQ(s->sheets[0].file, "555_blinker.kicad_sch");
    EXPECT_EQ(s->sheets[0].uuid, "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(s->sheets[0].paper, "A4");
    EXPECT_EQ(s->libSymbols.size(), 6u);
    EXPECT_EQ(s->wires.size(), 34u);
    EXPECT_EQ(s->junctions.size(), 7u);
    EXPECT_EQ(s->texts.size(), 1u);
    EXPECT_TRUE(s->labels.empty() && s->noConnects.empty() && s->busEntries.empty() &&
                s->drawings.empty() && s->sheetSymbols.empty());

    const std::vector<std::string> refs = {"U1", "R1", "R2", "C1", "C2", "R3", "D1", "#PWR01", "#PWR02", "#PWR03"};
    ASSERT_EQ(s->components.size(), refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(s->components[i].reference, refs[i]);
        EXPECT_EQ(s->components[i].uuid, "00000000-0000-0000-0000-0000000000" + std::to_string(10 + i));
    }

    struct Expected {
        const char* name;
        const char* source;
        std::vector<std::string> pins;
    };
    const std::vector<Expected> nets = {
        {"GND", "power", {"C1 2", "C2 2", "D1 2", "#PWR01 1"}},
        {"VCC", "power",
         {"U1 1", "U1 2", "U1 4", "U1 8", "R1 1", "R1 2", "R2 1", "R3 1", "#PWR02 1", "#PWR03 1"}},
        {"Net-(C1-Pad1)", "auto", {"U1 6", "U1 7", "R2 2", "C1 1"}},
        {"Net-(C2-Pad1)", "auto", {"U1 5", "C2 1"}},
        {"Net-(D1-Pad1)", "auto", {"U1 3", "R3 2", "D1 1"}},
    };
    ASSERT_EQ(s->nets.size(), nets.size());
    for (size_t i = 0; i < nets.size(); ++i) {
        EXPECT_EQ(s->nets[i].name, nets[i].name);
        EXPECT_EQ(s->nets[i].nameSource, nets[i].source);
        EXPECT_EQ(pinsOf(*s, s->nets[i]), nets[i].pins) << nets[i].name;
    }

    // U1 pin 7 joins its net by lying inside a wire, not at a wire end.
    const vq::Pin& dis = s->components[0].pins[6];
    ASSERT_EQ(dis.number, "7");
    const vq::PointKey key = vq::makePointKey(0, {dis.x, dis.y});
    for (const vq::Wire& w : s->wires) {
        EXPECT_NE(vq::makePointKey(0, {w.x1, w.y1}), key);
        EXPECT_NE(vq::makePointKey(0, {w.x2, w.y2}), key);
    }
}

TEST(Sample, EveryLoadIsIdentical) {
    auto a = vq::loadBuiltInSample();
    auto b = vq::loadBuiltInSample();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    ASSERT_EQ(a->nets.size(), b->nets.size());
    for (size_t i = 0; i < a->nets.size(); ++i) EXPECT_EQ(a->nets[i].name, b->nets[i].name);
    EXPECT_EQ(a->texts[0].text, "R1+R2 set the astable period: T = 0.693*(R1+2*R2)*C1");
    EXPECT_DOUBLE_EQ(a->texts[0].textSize, 1.524);
    EXPECT_EQ(a->texts[0].hjust, -1);
    EXPECT_EQ(a->texts[0].vjust, 1);
}

}  // namespace
