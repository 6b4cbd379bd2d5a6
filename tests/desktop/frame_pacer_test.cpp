#include "desktop/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using gs::desktop::FramePacer;
using namespace std::chrono_literals;

TEST(FramePacer, TheSwapPacesOnlyWithVsyncOnADisplayAtAboutTheTargetRateOrSlower) {
    struct Case {
        bool vsync;
        int hz, fps;
        bool sleeps;
    } cases[] = {
        {true, 60, 60, false}, {true, 59, 60, false}, {true, 63, 60, false},  // about the rate
        {true, 50, 60, false},                                                // slower: vsync caps anyway
        {true, 144, 60, true}, {true, 120, 60, true}, {true, 60, 30, true},   // the game would run fast
        {false, 60, 60, true}, {true, 0, 60, true},   {true, 60, 0, true},    // no vsync, unknown rates
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramePacer(c.vsync, c.hz, c.fps).sleeps(), c.sleeps)
            << "vsync " << c.vsync << ", " << c.hz << " Hz, " << c.fps << " fps";
}

TEST(FramePacer, ASwapThatDoesNotWaitIsSeenWithinARunAndTheLoopSleepsFromThenOn) {
    FramePacer waits(true, 60, 60);
    // Frames at the display's period, with a missed refresh now and then: the swap waits.
    for (int i = 0; i < 300; ++i) EXPECT_FALSE(waits.frame_took(i % 10 == 0 ? 33ms : 16ms));
    EXPECT_FALSE(waits.sleeps());

    FramePacer returns_at_once(true, 60, 60);
    int seen_at = -1;
    for (int i = 0; i < 60 && seen_at < 0; ++i)
        if (returns_at_once.frame_took(2ms)) seen_at = i;
    EXPECT_GE(seen_at, 0) << "frames of 2 ms at 60 Hz were never noticed";
    EXPECT_LT(seen_at, 30);
    EXPECT_TRUE(returns_at_once.sleeps());
    EXPECT_FALSE(returns_at_once.frame_took(2ms)) << "said once, not again";
}

}  // namespace
