// The mission controller with its partners played by fakes: the ad service, the dispersal
// controller and the registered pickup.
#include <filesystem>

#include "game/mission/GameManager.h"
#include "game/mission/Roles.h"
#include "kits/dispersal/dispersal.h"
#include "platform/ads.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "support/fake_ads.h"
#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// The fakes are behaviours on objects that survive scene loads, as the real partners are.
class FakePickup : public Component, public PickupRole {
public:
    // Filled through set_player and compared in the revival test, so it shows which monster the
    // pickup was last handed.
    Ref<GameObject> player;
    void set_player(Ref<GameObject> p) override { player = p; }
};
GS_REGISTER(FakePickup)

class FakeDisperser : public Component, public DispersalRole {
public:
    // Names are kept in call order, so one comparison checks which calls came, how many and in
    // what sequence.
    std::vector<std::string> calls;
    Ref<PixelDispersal> dispersal;
    // This fake takes its role itself on waking; the ad service and the pickup are claimed from
    // outside, in start().
    void awake() override { roles::dispersal.claim(*this); }
    void PlayAction() override { calls.push_back("PlayAction"); }
    void ChangeMode() override { calls.push_back("ChangeMode"); }
    void set_dispersal(Ref<PixelDispersal> d) override { dispersal = d; }
};
GS_REGISTER(FakeDisperser)

class Mission : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the engine goes first and the folder it loads
    // from is removed after it.
    TempDir assets;
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;
    // Both pointers are null until start() sets them; the scene owns the objects, not the fixture.
    FakeAds* ads = nullptr;
    FakePickup* pickup = nullptr;

    template <class C>
    C* survivor(const char* name) {
        // Tests load the level after start(), some of them several times. Without the mark below,
        // a load would take the object away and leave the fixture's pointers dangling.
        GameObject* o = scene::create(name);
        scene::dont_destroy_on_load(o);
        return o->add_component<C>();
    }

    // Call this before load(), and edit scene files in between: it fills the temporary folder and
    // makes the engine that reads from it.
    void start(bool with_ads = true) {
        std::filesystem::copy(assets_without_opening(), assets.path(), std::filesystem::copy_options::recursive);
        // The copied menu is overwritten with a single empty object, enough for a load of MainMenu
        // to succeed.
        assets.write("scenes/MainMenu.scene.json", R"({"objects": [ {"name": "Menu"} ]})");
        auto o = game_options();
        o.assets_dir = assets.path();
        engine = std::make_unique<engine::Engine>(o);
        ads = survivor<FakeAds>("Ads");
        pickup = survivor<FakePickup>("Pickup");
        // The fake ad object exists either way; only the claim makes it the game's ad service.
        if (with_ads) roles::ad_service.claim(*ads);
        roles::pickup.claim(*pickup);
    }
    void load() { testing::load(*engine); }
    // Counts 60 frames to the second and rounds to the nearest: 3 gives 180.5, cut to 180, and a
    // product a hair under 180 still gives 180.
    void seconds(double s) { engine->run_frames(static_cast<int64_t>(s * 60 + 0.5)); }
};

// The position of "ShowAdds" tells who asked for it. After a completion it precedes the event, so
// it belongs to GameComplete and the restart adds none; after a failure it follows the event and
// comes from the restart.
TEST_F(Mission, RestartShowsAnInterstitialOnlyAfterAFailureRevivedOrNot) {
    start();
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain restart", [] {}, {}},
        {"after completion", [] { gm().GameComplete(); }, {"ShowAdds", "LogEvent Game Complete"}},
        {"after a failure", [] { gm().GameFail(); }, {"LogEvent Game Fail", "ShowAdds"}},
        {"after a revived failure",
         [] {
             gm().GameFail();
             gm().GameRevive();
         },
         {"LogEvent Game Fail", "ShowAdds"}},
    };
    for (const Case& c : cases) {
        load();
        // Cleared after the load, so the list holds just what the case and the restart call.
        ads->calls.clear();
        c.before();
        gm().GameReStart();
        EXPECT_EQ(ads->calls, c.expected) << c.name;
        // Checked before another frame runs: the restart itself must set time going again, since a
        // failure leaves the scale at 0.
        EXPECT_EQ(time::scale(), 1.0f) << c.name;
        engine->run_frame();
        EXPECT_EQ(scene::active_name(), "Gameplay") << c.name;
    }
}

TEST_F(Mission, BackToMainMenuShowsAnInterstitialAndLoadsTheMenu) {
    start();
    load();
    // Pausing first gives the time scale something to recover from.
    gm().GamePause();
    ads->calls.clear();
    gm().BackToMainMenu();
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"ShowAdds"}));
    EXPECT_TRUE(gm().Loading->active_self());
    EXPECT_EQ(time::scale(), 1.0f);
    // The load asked for above is carried out within this frame, which is why the loading panel is
    // checked before it.
    engine->run_frame();
    EXPECT_EQ(scene::active_name(), "MainMenu");
    // The controller went with the gameplay scene, so the reference to it reads as empty.
    EXPECT_FALSE(GameManager::instance);
}

TEST_F(Mission, WithoutAnAdServiceEverythingElseProceeds) {
    start(/*with_ads=*/false);
    load();
    gm().GameFail();
    gm().ReviveAds();
    gm().GameComplete();
    EXPECT_TRUE(gm().CompletePanel->active_self());
    gm().GameReStart();
    engine->run_frame();
    EXPECT_FALSE(gm().Fail);
    // Exceptions in the game's behaviours end up in the log instead of reaching the test, so a
    // call on the absent service would show only here.
    EXPECT_FALSE(log.contains("Exception"));
}

TEST_F(Mission, ReviveAdsAsksForARevivalVideoAndLeavesThePanelWhenNoneStarts) {
    start();
    ads->video_starts = false;
    load();
    gm().GameFail();
    ads->calls.clear();
    // Read after the failure, so that any sound GameFail plays is not taken for the button's
    // click.
    int clicks = gm().SoundAudio->play_count();
    gm().ReviveAds();
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"ShowRewardedAd revive 0"}));
    EXPECT_EQ(gm().SoundAudio->play_count(), clicks + 1);
    EXPECT_TRUE(gm().FailPanel->active_self());
    // With no video running the game stays stopped behind the fail panel.
    EXPECT_EQ(time::scale(), 0.0f);
}

TEST_F(Mission, ReviveRepointsEveryPartnerAndSwitchesTheDispersalModeThreeSecondsLater) {
    start();
    load();
    GameObject* d = scene::create("Disperser");
    auto* disperser = d->add_component<FakeDisperser>();
    gm()._Disperse = Ref<Component>(disperser);
    // It has to come after load(), when the scene's pickup has already taken the role.
    roles::pickup.claim(*pickup);  // in place of the scene's own registered pickup
    // A Ref, not a raw pointer, because it turns empty once its object is destroyed; that is what
    // the check after the next frame relies on.
    Ref<GameObject> old = gm().TpsPlayer;
    gm().GameFail();
    gm().GameRevive();
    GameObject* fresh = gm().TpsPlayer.get();
    ASSERT_NE(fresh, old.get());
    EXPECT_EQ(pickup->player.get(), fresh);
    EXPECT_EQ(disperser->dispersal.get(), fresh->get_component<PixelDispersal>());
    EXPECT_EQ(disperser->calls, (std::vector<std::string>{"PlayAction"}));
    engine->run_frame();
    EXPECT_FALSE(old) << "the old monster is gone after the frame";
    // Changed waits scaled time: a pause holds it.
    gm().GamePause();
    // Ten seconds' worth of frames, well past the three-second wait, and still no second call.
    engine->run_frames(600);
    EXPECT_EQ(disperser->calls.size(), 1u);
    gm().GameResume();
    // One frame already counted before the pause, so these 180 bring the wait to 181 frames, one
    // more than it needs.
    seconds(3);
    EXPECT_EQ(disperser->calls, (std::vector<std::string>{"PlayAction", "ChangeMode"}));
}

TEST_F(Mission, NonZeroMusicAndSoundValuesAllMeanOff) {
    start();
    for (int stored : {1, 2, -7}) {
        // Stored before load(), because the volumes are checked straight after the level starts.
        prefs::set_int("Music", stored);
        prefs::set_int("Sounds", stored);
        load();
        EXPECT_EQ(gm().MusicAudio->volume, 0) << stored;
        EXPECT_EQ(gm().SoundAudio->volume, 0) << stored;
        EXPECT_EQ(gm().PickUpSource->volume, 0) << stored;
        // Resuming and reviving are both moments at which music could be turned up again, so the
        // volume is checked after each.
        gm().GamePause();
        gm().GameResume();
        EXPECT_EQ(gm().MusicAudio->volume, 0) << stored;
        gm().GameFail();
        gm().GameRevive();
        EXPECT_EQ(gm().MusicAudio->volume, 0) << stored;
    }
}

TEST_F(Mission, FinaleWaitsThreeSecondsForTheFadeAndOneMoreForTheFinalCutscene) {
    start();
    load();
    // Setting the flags by hand reaches the finale without bringing down a single building.
    gm().BaseOne = gm().BaseTwo = gm().BaseThree = true;
    gm().CheckGameComplete();
    EXPECT_TRUE(gm().Complete);
    // Three seconds are 180 frames: the panel must be off after 179 and on after one more. The
    // cutscene is held to the same precision, 59 frames and then one.
    engine->run_frames(179);
    EXPECT_FALSE(gm().FadePanel->active_self());
    engine->run_frame();
    EXPECT_TRUE(gm().FadePanel->active_self());
    engine->run_frames(59);
    EXPECT_FALSE(gm().FinalCutScene->active_self());
    engine->run_frame();
    EXPECT_TRUE(gm().FinalCutScene->active_self());
}

TEST_F(Mission, ASceneWithBasesFlaggedDoneStartsWithTheirVegetation) {
    start();
    // The edit goes to the temporary copy, so it must follow start() and precede load(). Flagging
    // only the second base shows that each base's trees follow its own flag.
    edit_scene_field(assets.file("scenes/Gameplay.scene.json"), "/GameManager", "GameManager", "BaseTwo", true);
    load();
    EXPECT_FALSE(gm().base1Tree->active_self());
    EXPECT_TRUE(gm().base2Tree->active_self());
    EXPECT_FALSE(gm().base3Tree->active_self());
}

}  // namespace
}  // namespace gs::testing
