// Our nets against the nets of the corpus designs' own circuit boards (corpus/boards/).
// A board is the designer's tool's record of the same schematic's connectivity, so a
// board net we split or merge is a wrong answer unless the board lags its schematic.
// Each design must agree on at least as many board nets as recorded below; the board
// nets that still differ are printed with how our nets split or merge them.
#include "corpus_designs.h"

#include "loader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Node = std::pair<std::string, std::string>;  // (reference, pad)

// The fewest agreeing board nets each design must keep. Every design agrees fully but
// one: the coldfire demo's +3.3V board net is two nets of ours, because its KiCad 6
// supply symbols of value "+3,3V" carry a power pin named "+3.3V" and the old format
// joined them by the pin's name.
const std::map<std::string, int> kMinAgreeing = {
    {"adafruit-motor-hat-revA", 63},
    {"glasgow-revC3", 226},
    {"kicad-demo-complex_hierarchy", 50},
    {"kicad-demo-ecc83", 9},
    {"kicad-demo-kit-dev-coldfire-xilinx_5213", 208},
    {"kicad-demo-video", 371},
    {"libresolar-bms-c1", 118},
    {"signpost-controller-revD", 127},
    {"signpost-debug-backplane-revD", 292},
    {"sparkfun-pro-micro-v13", 37},
    {"sparkfun-rtk-facet-connector-eagle", 19},
    {"sparkfun-rtk-facet-connector-kicad", 17},
    {"thunderscope-rev5.3", 475},
    {"tillitis-tk1", 40},
    {"ultimachine-rambo", 252},
};

struct Comparison {
    int agree = 0;
    int total = 0;
    std::vector<std::string> differences;
};

std::string nodeText(const Node& n) { return n.first + "." + n.second; }

Comparison compare(const vq::Schematic& s, const nlohmann::json& board) {
    std::set<std::string> ours, common;
    for (const vq::Component& c : s.components) ours.insert(c.reference);
    for (const auto& r : board.at("refs"))
        if (ours.count(r.get<std::string>())) common.insert(r.get<std::string>());

    // Our net of every (reference, pad); a pin that stands for several pads ("1 2 3") gives each.
    std::map<Node, int> netOf;
    for (size_t i = 0; i < s.nets.size(); ++i)
        for (const vq::PinRef& r : s.nets[i].pins) {
            const vq::Component& c = s.components[static_cast<size_t>(r.component)];
            if (!common.count(c.reference)) continue;
            const std::string& number = c.pins[static_cast<size_t>(r.pin)].number;
            std::istringstream pads(number);
            std::vector<std::string> split{std::istream_iterator<std::string>(pads), {}};
            if (split.empty()) split.push_back(number);
            for (const std::string& pad : split) netOf.emplace(Node{c.reference, pad}, static_cast<int>(i));
        }

    std::vector<std::pair<std::string, std::set<Node>>> boardNets;
    for (const auto& net : board.at("nets")) {
        std::set<Node> nodes;
        for (const auto& n : net.at("nodes"))
            if (common.count(n.at(0).get<std::string>()))
                nodes.insert({n.at(0).get<std::string>(), n.at(1).get<std::string>()});
        if (nodes.size() > 1) boardNets.emplace_back(net.at("name").get<std::string>(), std::move(nodes));
    }
    // What each of our nets holds of the compared pads.
    std::map<int, std::set<Node>> held;
    for (const auto& bn : boardNets)
        for (const Node& n : bn.second) {
            auto it = netOf.find(n);
            if (it != netOf.end()) held[it->second].insert(n);
        }

    Comparison out;
    for (const auto& bn : boardNets) {
        ++out.total;
        std::map<int, std::vector<Node>> spread;  // our net (-1: on none) -> pads
        for (const Node& n : bn.second) {
            auto it = netOf.find(n);
            spread[it == netOf.end() ? -1 : it->second].push_back(n);
        }
        if (spread.size() == 1 && spread.begin()->first >= 0 && held[spread.begin()->first] == bn.second) {
            ++out.agree;
            continue;
        }
        std::string line = bn.first + ":";
        for (const auto& part : spread) {
            line += part.first < 0 ? " (on no net of ours)" : " '" + s.nets[static_cast<size_t>(part.first)].name + "'";
            line += " " + nodeText(part.second.front()) + (part.second.size() > 1 ? " …" : "");
            if (part.first >= 0 && held[part.first].size() > part.second.size())
                line += " (also holds pads of other board nets)";
        }
        out.differences.push_back(line);
    }
    return out;
}

TEST(Boards, OurNetsAgreeWithTheDesignsOwnBoards) {
    const auto designs = vqtest::corpusDesigns();
    if (designs.empty()) GTEST_SKIP() << "no corpus at " << VQ_CORPUS_DIR;
    int compared = 0;
    for (const vqtest::CorpusDesign& d : designs) {
        std::ifstream in(vqtest::corpusDir() + "/boards/" + d.name + ".json", std::ios::binary);
        if (!in) continue;
        SCOPED_TRACE(d.name);
        const nlohmann::json board = nlohmann::json::parse(in);
        std::string err;
        auto s = vq::loadSchematicFile(d.path, &err);
        ASSERT_TRUE(s) << err;
        const Comparison c = compare(*s, board);
        ++compared;
        std::cout << d.name << ": " << c.agree << "/" << c.total << " board nets agree\n";
        for (const std::string& line : c.differences) std::cout << "  " << line << "\n";
        auto floor = kMinAgreeing.find(d.name);
        ASSERT_NE(floor, kMinAgreeing.end()) << "no recorded agreement for this design";
        EXPECT_GE(c.agree, floor->second);
    }
    EXPECT_EQ(compared, static_cast<int>(kMinAgreeing.size()));
}

}  // namespace
