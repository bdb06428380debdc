#include "power_rails.h"

#include "sample.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PinDef {
    std::string name;
    std::string type;
    std::string net;  // empty: unconnected
};

// A design built in code; nets are created on first mention, power when listed so.
struct Design {
    vq::Schematic s;

    explicit Design(std::vector<std::string> powerNets = {}) : power(std::move(powerNets)) {
        s.sheets.push_back(vq::Sheet{});
    }

    int net(const std::string& name) {
        for (size_t i = 0; i < s.nets.size(); ++i)
            if (s.nets[i].name == name) return static_cast<int>(i);
        vq::Net n;
        n.name = name;
        for (const std::string& p : power) n.power = n.power || p == name;
        s.nets.push_back(n);
        return static_cast<int>(s.nets.size()) - 1;
    }

    int part(const std::string& ref, const std::string& value, const std::string& libId,
             const std::vector<PinDef>& pins, bool powerSymbol = false) {
        vq::Component c;
        c.reference = ref;
        c.value = value;
        c.libId = libId;
        c.powerSymbol = powerSymbol;
        const int ci = static_cast<int>(s.components.size());
        for (const PinDef& def : pins) {
            vq::Pin p;
            p.name = def.name;
            p.number = std::to_string(c.pins.size() + 1);
            p.type = def.type;
            if (!def.net.empty()) {
                p.net = net(def.net);
                s.nets[p.net].pins.push_back({ci, static_cast<int>(c.pins.size())});
            }
            c.pins.push_back(p);
        }
        s.components.push_back(c);
        return ci;
    }

    // `count` two-pin resistors from `netName` to a private net each.
    void resistorsOn(const std::string& netName, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string ref = "R" + std::to_string(s.components.size() + 1);
            part(ref, "1k", "Device:R",
                 {{"~", "passive", netName}, {"~", "passive", "N-" + ref}});
        }
    }

    std::vector<std::string> railNames() const {
        std::vector<std::string> out;
        for (const vq::PowerRail& r : vq::powerRails(s)) out.push_back(r.name);
        return out;
    }

    std::vector<std::string> power;
};

using Refs = std::vector<vq::PinRef>;

TEST(PowerRails, NoPowerNetsAndBusNets) {
    Design d;
    d.resistorsOn("SIG", 3);
    EXPECT_TRUE(vq::powerRails(d.s).empty());
    EXPECT_TRUE(vq::powerRails(vq::Schematic{}).empty());

    Design bus({"VBUS"});
    bus.net("VBUS");
    bus.s.nets[0].bus = true;  // flagged power, but a bus never becomes a rail
    EXPECT_TRUE(vq::powerRails(bus.s).empty());
}

TEST(PowerRails, GndWithAPowerSymbolAndPassivePins) {
    Design d({"GND"});
    d.part("#PWR01", "GND", "power:GND", {{"GND", "power_in", "GND"}}, true);
    d.resistorsOn("GND", 10);
    const auto rails = vq::powerRails(d.s);
    ASSERT_EQ(rails.size(), 1u);
    EXPECT_EQ(rails[0].name, "GND");
    EXPECT_EQ(rails[0].net, d.net("GND"));
    EXPECT_EQ(rails[0].pinCount, 11);  // the symbol's pin counts ...
    EXPECT_TRUE(rails[0].sources.empty());
    EXPECT_TRUE(rails[0].consumers.empty());  // ... but is never a consumer
}

TEST(PowerRails, SourcesAndConsumers) {
    Design d({"+3V3"});
    // Index 0: a regulator known only by its library id, in mixed case.
    d.part("U1", "XC6206", "Local:My_REGULATOR_3v3",
           {{"VIN", "passive", "+3V3"},      // not an output name: not listed
            {"VOUT", "passive", "+3V3"},     // passive output of a regulator: source
            {"Vo", "passive", "+3V3"},       // "vo" in any case: source
            {"SENSE_OUT", "power_in", "+3V3"}}); // power_in wins over the name: consumer
    // Index 1: an IC whose passive VOUT is no source, with a power_out pin that is.
    d.part("U2", "NE555", "Timer:NE555P",
           {{"VOUT", "passive", "+3V3"}, {"DRV", "power_out", "+3V3"}, {"VCC", "power_in", "+3V3"}});
    // Index 2: a pin of type "Power_Out" is not "power_out": type tokens are exact.
    d.part("U3", "X", "X:X", {{"P", "Power_Out", "+3V3"}});

    const auto rails = vq::powerRails(d.s);
    ASSERT_EQ(rails.size(), 1u);
    EXPECT_EQ(rails[0].pinCount, 8);
    EXPECT_EQ(rails[0].sources, (Refs{{0, 1}, {0, 2}, {1, 1}}));
    EXPECT_EQ(rails[0].consumers, (Refs{{0, 3}, {1, 2}}));
}

TEST(PowerRails, RegulatorRecognisedByValue) {
    Design d({"+5V"});
    d.part("U1", "7805", "Device:U", {{"OUT", "passive", "+5V"}});
    d.part("U2", "LM7805", "Device:U", {{"OUT", "passive", "+5V"}});  // "78" not at the start
    EXPECT_EQ(vq::powerRails(d.s)[0].sources, (Refs{{0, 0}}));
}

TEST(PowerRails, LargestRailFirstAndStableAmongEqual) {
    Design d({"A", "B", "C", "D"});
    d.resistorsOn("A", 12);
    d.resistorsOn("B", 30);
    d.resistorsOn("C", 5);
    d.resistorsOn("D", 12);
    EXPECT_EQ(d.railNames(), (std::vector<std::string>{"B", "A", "D", "C"}));
}

TEST(PowerRails, Sample) {
    const auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    const auto rails = vq::powerRails(*s);
    ASSERT_EQ(rails.size(), 2u);
    EXPECT_EQ(rails[0].name, "VCC");
    EXPECT_EQ(rails[0].pinCount, 10);
    EXPECT_TRUE(rails[0].sources.empty());
    ASSERT_EQ(rails[0].consumers.size(), 1u);  // the timer's VCC pin
    EXPECT_EQ(s->components[rails[0].consumers[0].component].reference, "U1");
    EXPECT_EQ(rails[1].name, "GND");
    EXPECT_EQ(rails[1].pinCount, 4);
    EXPECT_TRUE(rails[1].sources.empty());
    EXPECT_TRUE(rails[1].consumers.empty());
}

}  // namespace
