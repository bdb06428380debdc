#include "json_dump.h"

#include "design_builder.h"
#include "json_text.h"
#include "loader.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vqtest::DesignBuilder;

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) keys.insert(item.key());
    return keys;
}

bool isCount(const json& v) { return v.type() == json::value_t::number_unsigned; }

// R1 (10k) between "VIN" and nothing, U1 with a hidden power pin, and a GND power symbol.
struct Small {
    DesignBuilder d;
    int r1, u1, gnd, vin, gndNet;
    Small() {
        r1 = d.twoPin("R1", "10k");
        u1 = d.part("U1", "NE555", {{"1", "GND", "power_in"}, {"2", "TR", "input"}}, "Timer:NE555");
        gnd = d.powerSymbol("#PWR01", "GND");
        gndNet = d.net("GND", {{gnd, "1"}, {u1, "1"}}, "power", true);
        vin = d.net("VIN", {{r1, "1"}, {u1, "2"}});
    }
};

TEST(JsonDump, PinOnNetAndUnconnected) {
    Small t;
    vq::Pin& loose = t.d.s.components[t.r1].pins[1];
    const json unconnected = vq::pinJson(t.d.s, t.r1, 1);
    EXPECT_EQ(keysOf(unconnected), (std::set<std::string>{"number", "name", "type", "net"}));
    EXPECT_EQ(unconnected["net"], "");

    loose.noConnect = true;
    loose.hidden = true;
    const json marked = vq::pinJson(t.d.s, t.r1, 1);
    EXPECT_EQ(marked["no_connect"], true);
    EXPECT_EQ(marked["hidden"], true);
    EXPECT_FALSE(marked.contains("net_pins"));

    const json connected = vq::pinJson(t.d.s, t.r1, 0);
    EXPECT_EQ(connected, (json{{"number", "1"}, {"name", "~"}, {"type", "passive"}, {"net", "VIN"},
                               {"net_pins", 2u}}));
    EXPECT_TRUE(isCount(connected["net_pins"]));
}

TEST(JsonDump, ComponentBriefAndFullKeys) {
    Small t;
    vq::Component& r1 = t.d.s.components[t.r1];
    r1.x = 101.6;
    r1.y = 50.0;
    r1.datasheet = "~";  // the "no datasheet" mark is not written
    r1.properties = {{"Tolerance", "1%"}, {"Empty", ""}};

    const json brief = vq::componentJson(t.d.s, t.r1, false);
    EXPECT_EQ(keysOf(brief), (std::set<std::string>{"ref", "value", "kind", "footprint", "sheet", "pin_count",
                                                    "library", "position_mm", "pins"}));
    EXPECT_EQ(brief["position_mm"], (json{"101.6", "50"}));
    EXPECT_EQ(brief["kind"], "resistor");
    EXPECT_EQ(brief["sheet"], "Root");
    EXPECT_TRUE(isCount(brief["pin_count"]));
    ASSERT_EQ(brief["pins"].size(), 2u);
    EXPECT_EQ(brief["pins"][0], vq::pinJson(t.d.s, t.r1, 0));

    const json full = vq::componentJson(t.d.s, t.r1, true);
    std::set<std::string> fullKeys = keysOf(brief);
    fullKeys.insert({"unit", "properties"});
    EXPECT_EQ(keysOf(full), fullKeys);
    EXPECT_EQ(full["unit"].type(), json::value_t::number_integer);
    EXPECT_EQ(full["unit"], 1);
    EXPECT_EQ(full["properties"], (json{{"Empty", ""}, {"Tolerance", "1%"}}));

    // The optional keys, and a position that rounds to minus zero.
    r1.x = -0.004;
    r1.description = "Thick film";
    r1.datasheet = "http://example.invalid/r.pdf";
    r1.dnp = true;
    r1.unit = 2;
    const json flagged = vq::componentJson(t.d.s, t.r1, false);
    EXPECT_EQ(flagged["position_mm"][0], "0");
    EXPECT_EQ(flagged["description"], "Thick film");
    EXPECT_EQ(flagged["datasheet"], "http://example.invalid/r.pdf");
    EXPECT_EQ(flagged["dnp"], true);
    EXPECT_EQ(flagged["unit"], 2);
    EXPECT_FALSE(flagged.contains("power_symbol"));
    EXPECT_EQ(vq::componentJson(t.d.s, t.gnd, false)["power_symbol"], true);
}

TEST(JsonDump, NetBriefAndFull) {
    Small t;
    vq::Schematic& s = t.d.s;
    const int sub = t.d.sheet("Power");
    s.nets[t.vin].sheets.push_back(sub);
    s.nets[t.vin].wires = {0, 1, 2};  // only counted, never followed
    s.nets[t.vin].aliases = {"VBAT", "VSUP"};
    const vq::LabelKind kinds[] = {vq::LabelKind::Local, vq::LabelKind::Global, vq::LabelKind::Hierarchical,
                                   vq::LabelKind::SheetPin, vq::LabelKind::Power};
    for (vq::LabelKind kind : kinds) {
        vq::Label label;
        label.kind = kind;
        label.text = "VIN";
        label.sheet = sub;
        label.net = t.vin;
        s.nets[t.vin].labels.push_back(static_cast<int>(s.labels.size()));
        s.labels.push_back(label);
    }

    const json brief = vq::netJson(s, t.vin, false);
    EXPECT_EQ(keysOf(brief), (std::set<std::string>{"name", "power", "name_source", "pin_count",
                                                    "wire_segments", "aliases", "sheets", "pins"}));
    EXPECT_EQ(brief["power"], false);
    EXPECT_EQ(brief["name_source"], "label");
    EXPECT_EQ(brief["wire_segments"], 3u);
    EXPECT_TRUE(isCount(brief["wire_segments"]));
    EXPECT_EQ(brief["aliases"], (json{"VBAT", "VSUP"}));
    EXPECT_EQ(brief["sheets"], (json{"Root", "Power"}));
    EXPECT_EQ(brief["pins"][1], (json{{"ref", "U1"}, {"pin", "2"}, {"pin_name", "TR"}, {"type", "input"},
                                      {"value", "NE555"}}));

    const json full = vq::netJson(s, t.vin, true);
    EXPECT_EQ(full["pins"][1]["kind"], "integrated circuit");
    ASSERT_EQ(full["labels"].size(), 5u);
    const char* const words[] = {"local", "global", "hierarchical", "sheet_pin", "local"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(full["labels"][i], (json{{"text", "VIN"}, {"kind", words[i]}, {"sheet", "Power"}})) << i;
    }

    const json power = vq::netJson(s, t.gndNet, false);
    EXPECT_EQ(power["power"], true);
    EXPECT_FALSE(power.contains("aliases"));
    EXPECT_FALSE(power.contains("bus"));
    EXPECT_EQ(power["pins"][0]["power_symbol"], true);
    EXPECT_FALSE(power["pins"][1].contains("power_symbol"));
    s.nets[t.gndNet].bus = true;
    EXPECT_EQ(vq::netJson(s, t.gndNet, false)["bus"], true);
}

TEST(JsonDump, Issues) {
    Small t;
    t.d.sheet("Power");
    std::vector<vq::ErcIssue> issues(2);
    issues[0] = {"warning", "WIRE_DANGLING", "Wire end is not connected", {12.345, -0.001}, 1, -1, -1};
    issues[1] = {"error", "POWER_NOT_DRIVEN", "GND is not driven", {0, 0}, 0, t.u1, t.gndNet};
    const json out = vq::issuesJson(t.d.s, issues);
    ASSERT_TRUE(out.is_array());
    EXPECT_EQ(out[0], (json{{"severity", "warning"}, {"code", "WIRE_DANGLING"},
                            {"message", "Wire end is not connected"}, {"sheet", "Power"},
                            {"at_mm", {"12.35", "0"}}}));
    EXPECT_EQ(out[1]["ref"], "U1");
    EXPECT_EQ(out[1]["net"], "GND");
    EXPECT_EQ(vq::issuesJson(t.d.s, {}), json::array());
}

TEST(JsonDump, WholeSchematic) {
    DesignBuilder empty;
    empty.s.comment = "not dumped";
    const json none = vq::schematicJson(empty.s);
    EXPECT_EQ(keysOf(none), (std::set<std::string>{"title", "format", "path", "company", "date", "rev", "sheets",
                                                   "components", "nets", "warnings"}));
    EXPECT_EQ(none["components"], json::array());
    EXPECT_EQ(none["nets"], json::array());
    EXPECT_EQ(none["warnings"], json::array());
    EXPECT_EQ(none["sheets"], (json{{{"name", "Root"}, {"file", ""}}}));

    auto s = vq::loadBuiltInSample();
    ASSERT_TRUE(s);
    const json all = vq::schematicJson(*s);
    EXPECT_EQ(all["path"], "<built-in sample>");
    EXPECT_EQ(all["format"], "kicad");
    ASSERT_EQ(all["components"].size(), s->components.size());
    ASSERT_EQ(all["nets"].size(), s->nets.size());
    EXPECT_EQ(all["components"][0], vq::componentJson(*s, 0, true));
    EXPECT_EQ(all["nets"][0], vq::netJson(*s, 0, true));
    // Written and read back it is the same value.
    EXPECT_EQ(json::parse(vq::jsonText(all, 2)), all);
}

TEST(JsonText, InvalidUtf8BecomesReplacementCharacter) {
    Small t;
    t.d.s.components[t.r1].value = "10k\xff\xfe ok";
    t.d.s.components[t.r1].description = "cut \xe2\x80";  // a sequence broken off at the end
    t.d.s.components[t.u1].value = "NE555 \xe2\x80\x94 timer";  // valid: kept as UTF-8, not escaped
    const json dump = vq::schematicJson(t.d.s);
    for (int indent : {-1, 2}) {
        const std::string text = vq::jsonText(dump, indent);
        const json back = json::parse(text);  // throws on invalid UTF-8
        const std::string value = back["components"][0]["value"];
        EXPECT_EQ(value.substr(0, 3), "10k");
        EXPECT_NE(value.find("\xef\xbf\xbd"), std::string::npos) << value;
        EXPECT_EQ(value.substr(value.size() - 3), " ok");
        const std::string description = back["components"][0]["description"];
        EXPECT_EQ(description.substr(0, 4), "cut ");
        EXPECT_NE(description.find("\xef\xbf\xbd"), std::string::npos) << description;
        EXPECT_NE(text.find("NE555 \xe2\x80\x94 timer"), std::string::npos);
    }
    EXPECT_EQ(vq::jsonText(json{{"a", 1}}), "{\"a\":1}");
    EXPECT_EQ(vq::jsonText(json{{"a", 1}}, 2), "{\n  \"a\": 1\n}");
}

}  // namespace
