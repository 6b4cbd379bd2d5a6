// The simulated services behind the platform headers, each driven through the header the game uses.
#include <fstream>

#include <nlohmann/json.hpp>

#include "device/analytics/analytics.h"
#include "device/clock/wall_clock.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/input.h"
#include "platform/time.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

using Services = EngineTest;

// Values given through set_key and set_axis wait until the next frame begins, so reads in between
// still show the old state. key_down follows the change from up to down: it is true for the one
// frame where the press first shows, while key stays true until a release has been taken in by a
// frame.
TEST_F(Services, InputGivenDuringAFrameIsSeenFromTheNextAndAPressCountsForOneFrame) {
    input::set_key("Jump", true);
    input::set_axis("Horizontal", 0.5f);
    EXPECT_FALSE(input::key("Jump"));
    EXPECT_EQ(input::axis("Horizontal"), 0.0f);
    frames(1);
    EXPECT_TRUE(input::key("Jump"));
    EXPECT_TRUE(input::key_down("Jump"));
    EXPECT_EQ(input::axis("Horizontal"), 0.5f);
    frames(1);
    EXPECT_TRUE(input::key("Jump")) << "still held";
    EXPECT_FALSE(input::key_down("Jump")) << "pressed on the frame before only";
    // Giving true for a key that is already down is no change from up to down, so the frame after
    // it must not report a second press.
    input::set_key("Jump", true);  // held again: no new press
    frames(1);
    EXPECT_FALSE(input::key_down("Jump"));
    input::set_key("Jump", false);
    frames(1);
    EXPECT_FALSE(input::key("Jump"));
    EXPECT_FALSE(input::key("Never")) << "a key never given is up";
}

// Each case needs its own frame between the write and the read, since an axis shows its new value
// only from the next frame. A given -3 reads as -1 and 7 as 1, while -0.25 passes through
// unchanged.
TEST_F(Services, AxesAreClampedToPlusMinusOne) {
    const std::pair<float, float> cases[] = {{-3, -1}, {-1, -1}, {-0.25f, -0.25f}, {0, 0}, {1, 1}, {7, 1}};
    for (auto [given, read] : cases) {
        input::set_axis("Vertical", given);
        frames(1);
        EXPECT_EQ(input::axis("Vertical"), read) << given;
    }
}

TEST_F(Services, PinnedAdReadinessIsPerNetworkAndPlacement) {
    ads::set_ready(ads::kVideo, "rewardedVideo", true);
    EXPECT_TRUE(ads::is_ready(ads::kVideo, "rewardedVideo"));
    EXPECT_FALSE(ads::is_ready(ads::kMobile, "rewardedVideo"));
    EXPECT_FALSE(ads::is_ready(ads::kVideo, "video"));
    EXPECT_FALSE(ads::is_ready("nonsense", "rewardedVideo"));
    ads::video::show("rewardedVideo");
    EXPECT_TRUE(ads::is_ready(ads::kVideo, "rewardedVideo")) << "a pinned placement stays ready after a show";
    // A show is recorded as the network and the placement joined by a slash.
    EXPECT_EQ(ads::shown(), (std::vector<std::string>{"video/rewardedVideo"}));
    ads::set_ready(ads::kVideo, "rewardedVideo", false);
    EXPECT_FALSE(ads::is_ready(ads::kVideo, "rewardedVideo"));
}

TEST(ServicesWallClock, AVirtualClockRunsWithRealTimeEvenWhileTheGameIsPausedAndAnalyticsStampItsTime) {
    // The directory is declared before the engine so that it is destroyed after it, and the engine
    // never outlives the place its data goes.
    TempDir data;
    engine::LogCapture log;
    engine::Engine e(quiet_options(data.path()));
    constexpr int64_t kStart = 1'700'000'000'000;
    e.get<gs::engine::WallClock>().use_virtual(kStart);
    EXPECT_EQ(wall_clock::now_ms(), kStart);
    // At scale 0 game time stands still, yet the 30 frames below must still move the wall clock by
    // 500 ms, which is 1/60 s a frame.
    time::set_scale(0);
    e.run_frames(30);
    EXPECT_EQ(wall_clock::now_ms(), kStart + 500);
    // This is 24 * 60 * 60 * 1000 ms, one day back; the move adds to the 500 ms already run and
    // does not restart the clock.
    e.get<gs::engine::WallClock>().move_by_ms(-86'400'000);
    EXPECT_EQ(wall_clock::now_ms(), kStart + 500 - 86'400'000);
    analytics::send_event("Game Fail");
    EXPECT_EQ(analytics::sent(), (std::vector<std::string>{"Game Fail"}));
    // The expected stamp leaves out this frame's time: an event carries the clock's reading from
    // when it was sent.
    e.run_frames(1);
    std::ifstream in(data.file("analytics.jsonl"));
    std::string line;
    // A fatal check, because parsing an empty line would throw.
    ASSERT_TRUE(std::getline(in, line));
    // Whole objects are compared, so an extra or absent field fails as well as a wrong value.
    EXPECT_EQ(nlohmann::json::parse(line), (nlohmann::json{{"name", "Game Fail"},
                                                           {"time", kStart + 500 - 86'400'000},
                                                           {"session", e.get<gs::engine::Analytics>().session_id()}}));
}

}  // namespace
}  // namespace gs::testing
