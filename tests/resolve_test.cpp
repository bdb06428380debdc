#include "resolve.h"

#include "design_builder.h"
#include "sample.h"

#include <gtest/gtest.h>

namespace {

using vqtest::DesignBuilder;

// R5 (pins 1, 2 on N1, N2), U1 (a pin numbered 3 named VCC), R7 (both pins on N1),
// R9 (nothing connected), U2 (pin 1 named "2" before pin 2), and a net named R5.
vq::Schematic design() {
    DesignBuilder b;
    int r5 = b.twoPin("R5", "10k");
    int u1 = b.part("U1", "NE555", {{"1", "GND", "power_in"}, {"2", "TRIG", "input"},
                                    {"3", "VCC", "power_in"}, {"4", "4", "input"},
                                    {"5", "~", "output"}, {"6", "", "input"}});
    int r7 = b.twoPin("R7", "1k");
    b.twoPin("R9", "1M");
    int u2 = b.part("U2", "X", {{"1", "2"}, {"2", "B"}});
    int r5net = b.twoPin("R10", "0R");
    b.net("GND", {{u1, "1"}}, "power", true);
    int vcc = b.net("VCC", {{u1, "3"}, {u2, "2"}}, "power", true);
    b.s.nets[vcc].aliases = {"+5V"};
    b.net("N1", {{r5, "1"}, {r7, "1"}, {r7, "2"}, {u1, "5"}, {u1, "6"}});
    b.net("N2", {{r5, "2"}, {u2, "1"}});
    b.net("R5", {{r5net, "1"}});
    return b.s;
}

struct Row {
    const char* target;
    bool ok;
    std::vector<std::string> nets;  // names of the resolved nets, in order
    const char* label;              // label after the call ("old" when untouched)
    const char* err;                // message on failure
};

// Resolves every row's target with a label of "old" before the call.
template <size_t N>
void expectRows(const vq::Schematic& s, const Row (&rows)[N]) {
    for (const Row& r : rows) {
        std::vector<int> nets = {99};
        std::string label = "old";
        std::string err;
        EXPECT_EQ(vq::resolveTarget(s, r.target, nets, label, &err), r.ok) << r.target;
        std::vector<std::string> names;
        for (int n : nets) names.push_back(s.nets.at(n).name);
        EXPECT_EQ(names, r.nets) << r.target;
        EXPECT_EQ(label, r.label) << r.target;
        EXPECT_EQ(err, r.err) << r.target;
    }
}

TEST(Resolve, FormsPrecedenceAndMessages) {
    const vq::Schematic s = design();
    const Row rows[] = {
        // net: prefix in any case, name trimmed, then exact name or exact alias only
        {"net:GND", true, {"GND"}, "net GND", ""},
        {"NET:GND", true, {"GND"}, "net GND", ""},
        {"net: GND", true, {"GND"}, "net GND", ""},
        {"net:+5V", true, {"VCC"}, "net VCC", ""},
        {"net:R5", true, {"R5"}, "net R5", ""},           // the only way to a net named like a part
        {"net:gnd", false, {}, "old", "net 'gnd' not found"},
        {"net: nope ", false, {}, "old", "net ' nope' not found"},  // quoted untrimmed (outer blank trimmed with the target)
        {"net:R5.1", false, {}, "old", "net 'R5.1' not found"},     // no other form after the prefix
        // whole part, exact case or any case; each net once, in pin order
        {"R5", true, {"N1", "N2"}, "R5", ""},                // the part beats the net named R5
        {"r5", true, {"N1", "N2"}, "R5", ""},
        {"  R5\t", true, {"N1", "N2"}, "R5", ""},
        {"R7", true, {"N1"}, "R7", ""},
        {"R5.", true, {"N1", "N2"}, "R5", ""},              // separator with nothing after it
        {"R9", false, {}, "R9", "R9 has no connected pins"},  // label is set in this failure
        {"r9", false, {}, "R9", "R9 has no connected pins"},
        // pin forms, each separator
        {"R5.2", true, {"N2"}, "R5.2", ""},
        {"R5/2", true, {"N2"}, "R5.2", ""},
        {"R5:2", true, {"N2"}, "R5.2", ""},
        {"R5 pin 2", true, {"N2"}, "R5.2", ""},
        {"R5 2", true, {"N2"}, "R5.2", ""},
        {"R5.  2 ", true, {"N2"}, "R5.2", ""},              // pin text trimmed
        {"R5 PIN 2", false, {}, "old", "R5 has no pin 'PIN 2'"},  // " pin " is case-sensitive
        {"r5.2", false, {}, "old", "'r5.2' is neither a component, a pin (REF.PIN) nor a net name"},
        {"R5.3", false, {}, "old", "R5 has no pin '3'"},
        // pins by number or by name in any case; label from the model
        {"U1.VCC", true, {"VCC"}, "U1.3 (VCC)", ""},
        {"U1.vcc", true, {"VCC"}, "U1.3 (VCC)", ""},
        {"U1.3", true, {"VCC"}, "U1.3 (VCC)", ""},
        {"U1.5", true, {"N1"}, "U1.5", ""},                 // name "~": no bracket
        {"U1.6", true, {"N1"}, "U1.6", ""},                 // empty name: no bracket
        {"U1.4", false, {}, "old", "U1 pin 4 is not connected"},
        {"U1.trig", false, {}, "old", "U1 pin trig is not connected"},  // PIN as typed
        {"U2.2", true, {"N2"}, "U2.1 (2)", ""},             // an earlier name match beats a number
        {"U1", true, {"GND", "VCC", "N1"}, "U1", ""},
        // nets by name, alias, then name in any case; labelled with the net's own name
        {"N1", true, {"N1"}, "net N1", ""},
        {"+5V", true, {"VCC"}, "net VCC", ""},
        {"n2", true, {"N2"}, "net N2", ""},
        {"+5v", false, {}, "old", "'+5v' is neither a component, a pin (REF.PIN) nor a net name"},
        {"R10", true, {"R5"}, "R10", ""},
        // errors
        {"", false, {}, "old", "empty target"},
        {" \t ", false, {}, "old", "empty target"},
        {" nothing ", false, {}, "old", "'nothing' is neither a component, a pin (REF.PIN) nor a net name"},
    };
    expectRows(s, rows);
}

// A name that several nets carry stands for all of them; with its sheet path, for one.
TEST(Resolve, ANameSeveralNetsCarryReachesEachOfThem) {
    DesignBuilder d;
    const int a = d.sheet("A"), b = d.sheet("B");
    d.partAt("R1", {{"1", 5, 5}}, a);
    d.label(vq::LabelKind::Local, "BIAS_IN", 5, 5, a);
    d.partAt("R2", {{"1", 5, 5}}, b);
    d.label(vq::LabelKind::Local, "BIAS_IN", 5, 5, b);
    d.label(vq::LabelKind::Global, "SDA", 0, 0);           // SDA, alias I2C_SDA
    d.label(vq::LabelKind::Local, "I2C_SDA", 0, 0);
    d.label(vq::LabelKind::Local, "I2C_SDA", 9, 9, a);     // another net named I2C_SDA
    d.label(vq::LabelKind::Local, "Vref", 20, 0);           // differs from VREF by case alone
    d.label(vq::LabelKind::Local, "VREF", 30, 0);           // /VREF, /A/VREF, /B/VREF
    d.label(vq::LabelKind::Local, "VREF", 30, 0, a);
    d.label(vq::LabelKind::Local, "VREF", 30, 0, b);
    d.connect();
    const Row rows[] = {
        {"BIAS_IN", true, {"/A/BIAS_IN", "/B/BIAS_IN"}, "net BIAS_IN (2 nets)", ""},
        {"net:BIAS_IN", true, {"/A/BIAS_IN", "/B/BIAS_IN"}, "net BIAS_IN (2 nets)", ""},
        {"bias_in", true, {"/A/BIAS_IN", "/B/BIAS_IN"}, "net BIAS_IN (2 nets)", ""},
        {"/B/BIAS_IN", true, {"/B/BIAS_IN"}, "net /B/BIAS_IN", ""},
        {"net:/A/BIAS_IN", true, {"/A/BIAS_IN"}, "net /A/BIAS_IN", ""},
        {"I2C_SDA", true, {"I2C_SDA", "SDA"}, "net I2C_SDA (2 nets)", ""},  // a name and an alias
        {"net:bias_in", false, {}, "old", "net 'bias_in' not found"},
        {"Vref", true, {"Vref"}, "net Vref", ""},
        // in any case, one spelling only: the nets that differ by case stay apart
        {"vref", true, {"/A/VREF", "/B/VREF", "/VREF"}, "net VREF (3 nets)", ""},
        {"/a/vref", true, {"/A/VREF"}, "net /A/VREF", ""},
        {"R1", true, {"/A/BIAS_IN"}, "R1", ""},
    };
    expectRows(d.s, rows);
}

TEST(Resolve, NullErrorIsAllowed) {
    const vq::Schematic s = design();
    std::vector<int> nets = {1};
    std::string label;
    EXPECT_FALSE(vq::resolveTarget(s, "R9", nets, label, nullptr));
    EXPECT_TRUE(nets.empty());
    EXPECT_FALSE(vq::resolveTarget(s, "nope", nets, label, nullptr));
}

TEST(Resolve, SeparatorNeedsAReferenceBeforeIt) {
    // "A.B" names no part before ".", so "/" is tried next and splits off part A.B.
    DesignBuilder b;
    int ab = b.part("A.B", "x", {{"1", "IN"}});
    b.net("S", {{ab, "1"}});
    std::vector<int> nets;
    std::string label, err;
    ASSERT_TRUE(vq::resolveTarget(b.s, "A.B/IN", nets, label, &err)) << err;
    EXPECT_EQ(label, "A.B.1 (IN)");
}

}  // namespace

namespace {

TEST(Resolve, EveryNetAndPinOfTheBuiltInSampleResolvesToItself) {
    std::shared_ptr<vq::Schematic> s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->nets.empty());
    std::vector<int> nets;
    std::string label, err;
    for (size_t n = 0; n < s->nets.size(); ++n) {
        ASSERT_TRUE(vq::resolveTarget(*s, "net:" + s->nets[n].name, nets, label, &err)) << err;
        EXPECT_EQ(nets, std::vector<int>{static_cast<int>(n)});
    }
    for (const vq::Component& c : s->components) {
        if (c.powerSymbol) continue;
        for (const vq::Pin& p : c.pins) {
            if (p.net < 0) continue;
            ASSERT_TRUE(vq::resolveTarget(*s, c.reference + "." + p.number, nets, label, &err)) << err;
            EXPECT_EQ(nets, std::vector<int>{p.net}) << label;
        }
    }
    ASSERT_TRUE(vq::resolveTarget(*s, "U1.vcc", nets, label, &err)) << err;
    EXPECT_EQ(label, "U1.8 (VCC)");
}

}  // namespace
