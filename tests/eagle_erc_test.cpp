// The rule check on Eagle designs: wire ends that Eagle joins by its own rules.
#include "eagle_reader.h"
#include "erc.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::shared_ptr<vq::Schematic> loadSheet(const std::string& sheetBody) {
    std::string err;
    auto s = vq::loadEagleFromText("<?xml version=\"1.0\"?>\n<eagle version=\"9.6.2\"><drawing><schematic>"
                                   "<sheets><sheet>" + sheetBody + "</sheet></sheets></schematic></drawing></eagle>",
                                   "wires.sch", &err);
    EXPECT_TRUE(s) << err;
    return s;
}

std::vector<std::string> dangling(const vq::Schematic& s) {
    std::vector<std::string> out;
    for (const vq::ErcIssue& i : vq::runErc(s, vq::ErcSettings{}))
        if (i.code == "WIRE_DANGLING") out.push_back(i.message);
    return out;
}

TEST(EagleErc, BusTapsLabelledStubsAndPortStubsAreNotDangling) {
    // Each net's far end sits on a junction, so only the end under test can dangle.
    auto s = loadSheet(
        "<busses><bus name=\"D[0..3]\"><segment><wire x1=\"0\" y1=\"0\" x2=\"0\" y2=\"40\"/></segment></bus></busses>"
        "<nets>"
        // A tap that ends inside the bus, and one that ends on the bus's end.
        "<net name=\"D0\"><segment><wire x1=\"0\" y1=\"10\" x2=\"10\" y2=\"10\"/><junction x=\"10\" y=\"10\"/>"
        "</segment></net>"
        "<net name=\"D1\"><segment><wire x1=\"0\" y1=\"40\" x2=\"5\" y2=\"45\"/><junction x=\"5\" y=\"45\"/>"
        "</segment></net>"
        // A stub whose label sits inside it: the label names the segment's net.
        "<net name=\"EN\"><segment><wire x1=\"20\" y1=\"0\" x2=\"25\" y2=\"0\"/><label x=\"22\" y=\"0\"/>"
        "</segment></net>"
        // A stub to a module's port.
        "<net name=\"CLK\"><segment><wire x1=\"30\" y1=\"0\" x2=\"35\" y2=\"0\"/>"
        "<portref moduleinst=\"M1\" port=\"CLK\"/></segment></net>"
        // A bare stub of that labelled net, in a segment of its own without label: both ends dangle.
        "<net name=\"EN\"><segment><wire x1=\"40\" y1=\"20\" x2=\"45\" y2=\"20\"/></segment></net>"
        "</nets>");
    ASSERT_TRUE(s);
    // Positions in the messages are those of the file (y up), the finding's own in the model's frame.
    EXPECT_EQ(dangling(*s), (std::vector<std::string>{
                                "Wire end at (40, 20) on net EN connects to nothing",
                                "Wire end at (45, 20) on net EN connects to nothing",
                            }));
    for (const vq::ErcIssue& i : vq::runErc(*s, vq::ErcSettings{})) {
        if (i.code != "WIRE_DANGLING") continue;
        EXPECT_EQ(i.at.y, -20) << i.message;
    }
}

}  // namespace
