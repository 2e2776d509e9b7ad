#include "output/tv/presentation_clock.h"

#include <gtest/gtest.h>

using namespace zentrio;

TEST(PresentationClock, PicturesWaitForTheLatestStreamAndAJumpStartsAfresh) {
    PresentationClock c;
    EXPECT_FALSE(c.anchored());
    // A picture sent 800 ms ahead of its time anchors the schedule ...
    c.arrived(10'000'000, 1'000'000);
    EXPECT_EQ(c.due_us(10'000'000), 1'000'000 + kPresentationLeadUs);
    // ... the sound of that moment arrives 700 ms later: everything waits for it.
    c.arrived(10'000'000, 1'700'000);
    EXPECT_EQ(c.due_us(10'000'000), 1'700'000 + kPresentationLeadUs);
    // Early units do not pull the schedule back.
    c.arrived(10'040'000, 1'600'000);
    EXPECT_EQ(c.due_us(10'040'000), 1'740'000 + kPresentationLeadUs);
    EXPECT_EQ(c.restarts(), 0);
    // The feed loops: its timestamps jump back by a minute.
    c.arrived(1'000'000, 2'000'000);
    EXPECT_EQ(c.due_us(1'000'000), 2'000'000 + kPresentationLeadUs);
    EXPECT_EQ(c.restarts(), 1);
    // And forward.
    c.arrived(100'000'000, 2'100'000);
    EXPECT_EQ(c.due_us(100'000'000), 2'100'000 + kPresentationLeadUs);
    EXPECT_EQ(c.restarts(), 2);
    c.reset();
    EXPECT_FALSE(c.anchored());
}
