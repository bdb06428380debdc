// The readability rule both readers apply to their texts.
#include "text_layout.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(TextLayout, MakeUprightTurnsHalfRoundAndJustifiesAtTheOtherEnd) {
    struct Row {
        double angle;
        double wantAngle;
        bool flipped;
        const char* why;
    };
    const Row rows[] = {
        {0, 0, false, "level stays"},
        {90, 90, false, "reading upward stays"},
        {180, 0, true, "upside down: level, justified at its other end"},
        {270, 90, true, "reading downward: upward"},
        {-90, 90, true, "a negative angle is normalised first"},
        {450, 90, false, "past a whole turn"},
        {135, 315, true, "an odd angle past 90"},
        {300, 300, false, "an odd angle that still reads left to right"},
    };
    for (const Row& r : rows) {
        double angle = r.angle;
        int h = -1, v = 1;
        makeUpright(angle, h, v);
        EXPECT_DOUBLE_EQ(angle, r.wantAngle) << r.why;
        EXPECT_EQ(h, r.flipped ? 1 : -1) << r.why;
        EXPECT_EQ(v, r.flipped ? -1 : 1) << r.why;
    }
}

}  // namespace
}  // namespace vq
