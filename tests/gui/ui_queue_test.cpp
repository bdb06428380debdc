// The worker → UI queue: messages posted from other threads are taken whole,
// in the order each thread posted them, and each message exactly once.
#include "gui/app.h"

#include <gtest/gtest.h>

#include <thread>

namespace vq {
namespace {

TEST(UiQueue, DrainsInOrderFromAnotherThread) {
    takeUiQueue();  // start empty
    const int count = 2000;
    std::thread worker([] {
        for (int i = 0; i < count; ++i) {
            UiMsg m;
            m.kind = "text";
            m.text = std::to_string(i);
            m.sheet = i;
            postUi(std::move(m));  // no App: nothing is posted to a window
        }
        UiMsg done;
        done.kind = "done";
        postUi(std::move(done));
    });
    std::vector<UiMsg> got;
    bool finished = false;
    int drains = 0;
    while (!finished) {
        for (UiMsg& m : takeUiQueue()) {
            finished = finished || m.kind == "done";
            got.push_back(std::move(m));
        }
        ++drains;
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)].sheet, i) << "posting order is kept";
        ASSERT_EQ(got[static_cast<size_t>(i)].text, std::to_string(i));
    }
    EXPECT_EQ(got.back().kind, "done");
    EXPECT_TRUE(takeUiQueue().empty()) << "a later drain finds the queue empty";
    EXPECT_GE(drains, 1);
}

TEST(UiQueue, OneDrainTakesEverythingPostedBeforeIt) {
    takeUiQueue();
    for (const char* kind : {"tool", "text", "view", "done"}) {
        UiMsg m;
        m.kind = kind;
        postUi(std::move(m));
    }
    const std::deque<UiMsg> taken = takeUiQueue();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].kind, "tool");
    EXPECT_EQ(taken[3].kind, "done");
    EXPECT_EQ(taken[2].sheet, -1) << "a message names no sheet unless given one";
    EXPECT_TRUE(takeUiQueue().empty());
}

}  // namespace
}  // namespace vq
