// The chest and the free-cash popup set up from a scene file, driven by its buttons.
#include <gtest/gtest.h>

#include "device/clock/wall_clock.h"
#include "game/frontend/ChestByTime.h"
#include "game/frontend/FreeCash.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace gs::testing {
namespace {

// Builds a small scene from JSON and drives it by its buttons, so the scene's field names, object
// paths and click links are tested together with the chest and the popup. A reference such as
// "/Chest/Info:Text" gives an object's path and the component wanted on it. The test loads the
// scene on a virtual clock, moves that clock past the chest's wait, claims the reward, then
// presses the popup's watch button.
constexpr const char* kScene = R"({"objects": [
  {"name": "Chest", "components": [{"type": "ChestByTime", "rewardCash": 40, "timeInHours": 1.5,
     "lockedObject": "/Chest/Locked", "unlockedObject": "/Chest/Unlocked",
     "cashDisplayerText": "/Chest/Unlocked/Amount:Text", "recievedCash": "/Chest/Unlocked/Line:Text",
     "hours": "/Chest/Locked/H:Text", "min": "/Chest/Locked/M:Text", "sec": "/Chest/Locked/S:Text",
     "chestInfo": "/Chest/Info:Text"}],
   "children": [
     {"name": "Locked", "children": [
       {"name": "H", "components": [{"type": "Text"}]},
       {"name": "M", "components": [{"type": "Text"}]},
       {"name": "S", "components": [{"type": "Text"}]}]},
     {"name": "Unlocked", "children": [
       {"name": "Amount", "components": [{"type": "Text"}]},
       {"name": "Line", "components": [{"type": "Text"}]},
       {"name": "Claim", "components": [{"type": "Button",
          "onClick": [{"target": "/Chest:ChestByTime", "op": "GetReward"}]}]}]},
     {"name": "Info", "components": [{"type": "Text"}]}]},
  {"name": "FreeCash", "components": [{"type": "FreeCash", "reward": 30,
     "popupGetReward": "/FreeCash/Get", "popupRewardNotAvailble": "/FreeCash/None",
     "popupViewAddsConfirmation": "/FreeCash/Offer", "cash": "/FreeCash/Get/Cash:Text"}],
   "children": [
     {"name": "Get", "children": [{"name": "Cash", "components": [{"type": "Text"}]}]},
     {"name": "None"},
     {"name": "Offer", "children": [{"name": "Watch", "components": [{"type": "Button",
        "onClick": [{"target": "/FreeCash:FreeCash", "op": "btnViewAdd"}]}]}]}]}
]})";

TEST(MenuRewardsScene, TheScenesFieldsAndButtonsReachTheChestAndThePopup) {
    TimeZone tz("UTC");
    TempDir assets;
    assets.write("scenes/MainMenu.scene.json", kScene);
    assets.write("scenes/order.json", R"({"scenes": ["MainMenu"]})");
    engine::LogCapture log;
    auto o = game_options();
    o.assets_dir = assets.path();
    engine::Engine e(o);
    // Set before the scene loads, because the chest works out its unlock time during the load:
    // 21:30 plus 1.5 hours is 23:00.
    e.get<gs::engine::WallClock>().use_virtual(1'798'061'400'000);  // 2026-12-23 21:30 UTC
    std::string error;
    ASSERT_TRUE(e.load_scene_now("MainMenu", &error)) << error;
    EXPECT_EQ(scene::find("/Chest/Info")->get_component<Text>()->text, "Get 40 cash in 1 : 30 : 0 .");
    // The number is a .NET-style binary date: 639336636000000000 ticks of 100 ns since year 1,
    // with the top bit set, which as a signed value subtracts 9223372036854775808.
    EXPECT_EQ(prefs::get_string("UnlockChestTime"), "-8584035400854775808");  // 23:00 UTC

    // Two hours on it is 23:30, half an hour past the unlock time; the frames then let the chest
    // notice.
    e.get<gs::engine::WallClock>().move_by_ms(2 * 3'600'000);
    e.run_frames(60);
    ASSERT_TRUE(scene::find("/Chest/Unlocked")->active_self());
    ASSERT_TRUE(scene::find("/Chest/Unlocked/Claim")->get_component<Button>()->press());
    EXPECT_TRUE(log.contains("Add Cash Here. Cash To Add is = 40"));
    // Claiming starts a new wait, so the locked view is back at once, without another frame.
    EXPECT_TRUE(scene::find("/Chest/Locked")->active_self());

    // No ad service in this scene: the watch button leads to the not-available view.
    ASSERT_TRUE(scene::find("/FreeCash/Offer/Watch")->get_component<Button>()->press());
    // Of the three views just this one may be left showing, so the other two are checked as well.
    EXPECT_TRUE(scene::find("/FreeCash/None")->active_self());
    EXPECT_FALSE(scene::find("/FreeCash/Offer")->active_self());
    EXPECT_FALSE(scene::find("/FreeCash/Get")->active_self());
}

}  // namespace
}  // namespace gs::testing
