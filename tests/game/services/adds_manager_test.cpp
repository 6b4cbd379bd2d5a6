// The ad service over the simulated networks: consent, the placements' waterfall, the single-network
// shows, the rewarded video and its revive, the handlers' log lines, and the lookup callers use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/mission/GameManager.h"
#include "game/mission/Roles.h"
#include "game/services/AddsManager.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/fake_ads.h"
#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

using engine::AdMode;

// The tests start a whole engine on a private copy of the assets, take the ad service through the
// splash scene and its consent question, and then judge it by what it leaves behind: log lines,
// the list of shown ads and the list of sent analytics events. These records keep growing, so a
// test notes their length before it acts and looks only at what came after. Most tests begin with
// answered_run, which stores a consent answer before the first scene loads and hands back the
// running manager. The manager outlives scene loads, so the revive tests can load a mission on top
// of it and keep using the same pointer.
constexpr const char* kUnit = "test-unit-interstitial-4418";

class AdsTest : public ::testing::Test {
protected:
    // A copy per test, so that a test may overwrite or delete scene files without touching the
    // real assets.
    TempDir assets;
    // Stored preferences live here and survive boot(), which is how a second boot becomes a later
    // run of the same player. Emptying it makes the next boot a first run again.
    TempDir data;
    engine::LogCapture log;
    // Declared last so that it is destroyed first, while the log capture and the two directories
    // it works with still exist.
    std::unique_ptr<engine::Engine> engine;

    AdsTest() {
        std::filesystem::copy(assets_without_opening(), assets.path(), std::filesystem::copy_options::recursive);
        // A menu of our own, so that the tests do not depend on what the real one calls.
        assets.write("scenes/MainMenu.scene.json", R"({"objects": [ {"name": "Menu"} ]})");
    }

    // Starts a fresh engine but loads no scene, which leaves the caller room to set preferences
    // before launch().
    void boot(AdMode mode = AdMode::None) {
        // The old engine has to be gone before the new one is built; the assignment below alone
        // would construct the second while the first was still alive.
        engine.reset();
        auto o = game_options(data.path());
        o.assets_dir = assets.path();
        o.ads = mode;
        engine = std::make_unique<engine::Engine>(o);
    }
    // As a player starts the app: the first scene of the build order, and one frame.
    void launch() {
        auto order = engine->scene_order();
        ASSERT_FALSE(order.empty());
        ASSERT_TRUE(engine->load_scene_now(order.front())) << engine->last_load_error();
        engine->run_frame();
    }
    // A later run: consent answered before, the manager started and the menu open.
    AddsManager& answered_run(int consent = 1, AdMode mode = AdMode::None) {
        // The order matters: preferences need a running engine, and the answer must be stored
        // before launch() starts the manager, or the consent popup would open. launch() ends with
        // the menu loaded, and the extra frame lets that scene run once. A missing manager throws,
        // because gtest's fatal assertions cannot be used in a function that returns a value.
        boot(mode);
        prefs::set_int("isConsentYes", consent);
        launch();
        engine->run_frame();
        EXPECT_EQ(scene::active_name(), "MainMenu");
        AddsManager* m = AddsManager::Instance();
        if (!m) throw std::runtime_error("no ad service after launch");
        return *m;
    }
    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // after a press that did not work.
    void press(const char* path) {
        GameObject* o = scene::find(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->get_component<Button>()->press()) << path;
    }
    // A position in the captured log, to be handed to since() or count_since(). Clearing the log
    // makes earlier marks meaningless, while a new boot does not, since the capture outlives the
    // engines.
    size_t mark() const { return log.lines().size(); }
    std::vector<std::string> since(size_t m) const {
        std::vector<std::string> out;
        for (size_t i = m; i < log.lines().size(); ++i) out.push_back(log.lines()[i].text);
        return out;
    }
    // Counts lines that contain the text, not occurrences, so a line that holds it twice adds one.
    size_t count_since(size_t m, std::string_view text) const {
        size_t n = 0;
        for (const std::string& l : since(m)) n += l.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(AdsTest, ConsentIsAskedOnTheFirstRunOnlyAndTheAnswerOpensTheMenu) {
    boot();
    launch();
    AddsManager* m = AddsManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(scene::find("/Canvas/ConsentPopup")->active_self());
    EXPECT_EQ(prefs::get_int("IsFirstTime"), 1);
    EXPECT_FALSE(prefs::has_key("isConsentYes"));
    EXPECT_EQ(time::sleep_timeout(), time::kNeverSleep);
    // The two creation lines, one right after the other.
    const auto& lines = log.lines();
    // The text is compared whole, including the three spaces, so a change of spacing in the
    // manager's line fails here.
    auto it = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.text == "show consent value   True"; });
    ASSERT_NE(it, lines.end());
    // Checked before the next line reads it + 1, which would otherwise run past the end of the
    // log.
    ASSERT_NE(it + 1, lines.end());
    EXPECT_EQ((it + 1)->text, "pref value   0");

    engine->run_frames(120);
    EXPECT_EQ(scene::active_name(), "Splash") << "nothing opens before the player answers";

    press("/Canvas/ConsentPopup/AcceptButton");
    EXPECT_TRUE(log.contains("Here"));
    // The press only asks for the menu; the scene changes while this frame runs.
    engine->run_frame();
    EXPECT_EQ(scene::active_name(), "MainMenu");
    EXPECT_EQ(AddsManager::Instance(), m) << "the manager survives the load";
    EXPECT_EQ(scene::find("/Canvas/ConsentPopup"), nullptr) << "the popup stays behind with its scene";
    engine->run_frame();

    // The next run: the stored answer, no popup, the menu at the end of the first frame.
    boot();
    // Drops the first run's lines, so that the values looked for below can only come from this
    // run.
    log.clear();
    // Loaded directly and not through launch(), so that the popup can be seen hidden before any
    // frame has run.
    ASSERT_TRUE(engine->load_scene_now("Splash"));
    EXPECT_FALSE(scene::find("/Canvas/ConsentPopup")->active_self());
    engine->run_frame();
    EXPECT_EQ(prefs::get_int("isConsentYes", -1), 1);
    EXPECT_TRUE(log.contains("show consent value   False"));
    EXPECT_TRUE(log.contains("pref value   1"));
    EXPECT_EQ(scene::active_name(), "MainMenu");
    EXPECT_NE(AddsManager::Instance(), nullptr);
}

TEST_F(AdsTest, ANextSceneThatIsMissingFailsWithItsNameAndTheRunStaysPut) {
    std::filesystem::remove(assets.file("scenes/MainMenu.scene.json"));
    boot();
    launch();
    // Refusing asks for the menu just as accepting does, so the missing scene file is reached this
    // way too. The failed load leaves the splash scene and its manager in place.
    press("/Canvas/ConsentPopup/RejectButton");
    engine->run_frame();
    EXPECT_TRUE(log.contains("Scene 'MainMenu' couldn't be loaded"));
    EXPECT_EQ(scene::active_name(), "Splash");
    EXPECT_NE(AddsManager::Instance(), nullptr);
}

// Personalised ads only after a yes; the first requests go out while the question is still open.
TEST_F(AdsTest, AdRequestsCarryTheAnswer) {
    struct Case {
        const char* button;
        int stored;
        const char* kind;
    } cases[] = {
        {"/Canvas/ConsentPopup/AcceptButton", 1, "personalised ads"},
        {"/Canvas/ConsentPopup/RejectButton", 0, "non-personalised ads"},
    };
    for (const Case& c : cases) {
        // Each case has to be a first run, otherwise the answer stored by the case before would
        // keep the popup closed and its button could not be used.
        std::filesystem::remove_all(data.path());
        std::filesystem::create_directories(data.path());
        boot();
        log.clear();
        launch();
        // Expected for both buttons: at launch no answer exists yet, so even the player who is
        // about to accept gets a non-personalised first request.
        std::string first = "request for interstitial \"" + std::string(kUnit) + "\", non-personalised ads";
        EXPECT_TRUE(log.contains(first)) << c.button;
        press(c.button);
        // The default of -1 tells a stored refusal, which is 0, from no answer at all.
        EXPECT_EQ(prefs::get_int("isConsentYes", -1), c.stored) << c.button;
        engine->run_frame();
        // Needed for the refusal, where the new request reads exactly like the one made at launch;
        // without the mark the count would be 2 and not 1.
        size_t m = mark();
        AddsManager::Instance()->ShowAdds();  // a miss, which requests a fresh interstitial
        std::string again = "request for interstitial \"" + std::string(kUnit) + "\", " + c.kind;
        EXPECT_EQ(count_since(m, again), 1u) << c.button;
        AddsManager::Instance()->RequestRewardBasedVideo();
        EXPECT_EQ(count_since(m, std::string("request for reward-based video \"test-unit-rewarded-4419\", ") + c.kind),
                  1u)
            << c.button;
    }
    // A later run after a refusal requests the same ads as after a yes, non-personalised.
    size_t m = mark();
    // The mark was taken before this boot, so the counts cover the requests the manager makes
    // while starting.
    answered_run(0);
    EXPECT_EQ(count_since(m, "request for banner \"test-unit-banner-4417\", non-personalised ads"), 1u);
    EXPECT_EQ(count_since(m, "request for interstitial \"test-unit-interstitial-4418\", non-personalised ads"), 1u);
}

TEST_F(AdsTest, EachPlacementShowsTheFirstReadyNetworkInItsOrderOrMisses) {
    AddsManager& m = answered_run();
    const std::string video = "video/video", mobile = std::string("mobile/") + kUnit, inter = "interstitial/Default";
    // Each row gives the networks that are ready and the one that must win. Read together, the
    // rows give the orders: ShowAdds tries video, mobile, interstitial; LoadingGame tries mobile,
    // video, interstitial; Exit and Pause try interstitial, video, mobile. MoreGames uses the
    // interstitial network alone, so "vm" is a miss there although two networks are ready. For
    // GameOver video comes before mobile, and for GameComplete mobile comes before interstitial.
    struct Case {
        void (AddsManager::*placement)();
        const char* name;
        const char* ready;  // v: video default placement, m: mobile interstitial, i: interstitial "Default"
        std::string shown;  // "" for a miss
        const char* miss_event;
    } cases[] = {
        {&AddsManager::ShowAdds, "ShowAdds", "", "", "Add_Miss_ShowAdd"},
        {&AddsManager::ShowAdds, "ShowAdds", "vm", video, nullptr},
        {&AddsManager::ShowAdds, "ShowAdds", "mi", mobile, nullptr},
        {&AddsManager::ShowAdds, "ShowAdds", "i", inter, nullptr},
        {&AddsManager::LoadingGame, "LoadingGame", "vmi", mobile, nullptr},
        {&AddsManager::LoadingGame, "LoadingGame", "vi", video, nullptr},
        {&AddsManager::LoadingGame, "LoadingGame", "i", inter, nullptr},
        {&AddsManager::LoadingGame, "LoadingGame", "", "", "Add_Miss_Loading"},
        {&AddsManager::Exit, "Exit", "vi", inter, nullptr},
        {&AddsManager::Exit, "Exit", "vm", video, nullptr},
        {&AddsManager::Exit, "Exit", "m", mobile, nullptr},
        {&AddsManager::Exit, "Exit", "", "", "Add_Miss_Exit"},
        {&AddsManager::MoreGames, "MoreGames", "vm", "", "Add_Miss_MoreGame"},
        {&AddsManager::MoreGames, "MoreGames", "vmi", inter, nullptr},
        {&AddsManager::Pause, "Pause", "vmi", inter, nullptr},
        {&AddsManager::Pause, "Pause", "vm", video, nullptr},
        {&AddsManager::Pause, "Pause", "m", mobile, nullptr},
        {&AddsManager::Pause, "Pause", "", "", "Add_Miss_Pause"},
        {&AddsManager::GameOver, "GameOver", "vmi", video, nullptr},
        {&AddsManager::GameOver, "GameOver", "mi", mobile, nullptr},
        {&AddsManager::GameOver, "GameOver", "", "", "Add_Miss_GameOver"},
        {&AddsManager::GameComplete, "GameComplete", "mi", mobile, nullptr},
        {&AddsManager::GameComplete, "GameComplete", "i", inter, nullptr},
        {&AddsManager::GameComplete, "GameComplete", "", "", "Add_Miss_GameComplete"},
    };
    for (const Case& c : cases) {
        std::string r = c.ready, what = std::string(c.name) + " ready \"" + r + "\"";
        // All three networks are set in every case, ready or not, so nothing carries over from the
        // row before.
        ads::set_ready(ads::kVideo, "video", r.find('v') != std::string::npos);
        ads::set_ready(ads::kMobile, kUnit, r.find('m') != std::string::npos);
        ads::set_ready(ads::kInterstitial, "Default", r.find('i') != std::string::npos);
        engine->run_frame();
        // A show leaves this flag true, so it is lowered by hand; otherwise a miss that follows a
        // show would seem to have raised it.
        m.showingAdd = false;
        size_t shows = ads::shown().size(), events = analytics::sent().size(), at = mark();
        // Every new request gives the interstitial another id, so comparing ids tells whether one
        // was requested.
        ads::mobile::AdId before = m.interstitial;

        (m.*c.placement)();

        std::vector<std::string> shown(ads::shown().begin() + shows, ads::shown().end());
        std::vector<std::string> sent(analytics::sent().begin() + events, analytics::sent().end());
        if (c.miss_event) {
            EXPECT_TRUE(shown.empty()) << what;
            EXPECT_EQ(sent, std::vector<std::string>{c.miss_event}) << what;
            EXPECT_EQ(count_since(at, "Interstitial is not ready yet."), 1u) << what;
            EXPECT_FALSE(m.showingAdd) << what;
            EXPECT_NE(m.interstitial, before) << what << ": a fresh interstitial is requested";
            // The network words this request in one of two ways, so the two counts are added:
            // exactly one line of either kind must appear.
            EXPECT_EQ(count_since(at, "Interstitial ad network: loading \"Default\"") +
                          count_since(at, "Interstitial ad network: cache at \"Default\""),
                      1u)
                << what << ": a cache request at Default";
            EXPECT_EQ(count_since(at, "Video ad network:"), 0u) << what << ": the video network is asked nothing";
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{c.shown}) << what;
            EXPECT_TRUE(sent.empty()) << what;
            EXPECT_EQ(count_since(at, "Interstitial is not ready yet."), 0u) << what;
            EXPECT_TRUE(m.showingAdd) << what;
            // Only a mobile show replaces the interstitial; after any other show it stays loaded.
            EXPECT_EQ(m.interstitial != before, c.shown == mobile) << what;
            // Asked only when the mobile ad was ready and another network won, as for ShowAdds
            // with "vm": the video is shown and the mobile interstitial must still be there for
            // the next placement.
            if (c.shown != mobile && r.find('m') != std::string::npos) {
                EXPECT_TRUE(ads::mobile::is_loaded(m.interstitial)) << what;
            }
        }
    }
}

// Unlike the placements, these calls try one network and stop. They neither raise showingAdd nor
// send an event, and a failed one requests no new interstitial.
TEST_F(AdsTest, SingleNetworkShowsShowTheirOwnNetworkOrLogWhyNot) {
    AddsManager& m = answered_run(1, AdMode::None);
    // The last case shows a rewarded video, so one is requested before the loop.
    m.RequestRewardBasedVideo();
    struct Case {
        void (AddsManager::*show)();
        const char* name;
        std::string network, placement;  // pinned ready or unready
        std::string shown;
        log::Level level;
        // Compared with the whole log line, so the trailing spaces in some of these texts count.
        const char* not_ready;
    } cases[] = {
        {&AddsManager::ShowOrrvaneInterstitial, "ShowOrrvaneInterstitial", "mobile", kUnit,
         std::string("mobile/") + kUnit, log::Level::Error, "orvane interstitial not cache  "},
        {&AddsManager::ShowVidoraVideoSkipable, "ShowVidoraVideoSkipable", "video", "video", "video/video",
         log::Level::Error, "Vidora vedio not cache "},
        {&AddsManager::ShowQuilletInterstitial, "ShowQuilletInterstitial", "interstitial", "Default",
         "interstitial/Default", log::Level::Info, "Quillet not loaded"},
        {&AddsManager::ShowOrvaneRewardBasedVideo, "ShowOrvaneRewardBasedVideo", "mobile", "test-unit-rewarded-4419",
         "mobile/test-unit-rewarded-4419", log::Level::Info, "Reward based video ad is not ready yet"},
    };
    for (const Case& c : cases) {
        for (bool ready : {false, true}) {
            std::string what = std::string(c.name) + (ready ? " ready" : " unready");
            ads::set_ready(c.network, c.placement, ready);
            m.showingAdd = false;
            size_t shows = ads::shown().size(), events = analytics::sent().size(), at = mark();
            ads::mobile::AdId before = m.interstitial;
            (m.*c.show)();
            std::vector<std::string> shown(ads::shown().begin() + shows, ads::shown().end());
            if (ready) {
                EXPECT_EQ(shown, std::vector<std::string>{c.shown}) << what;
                EXPECT_EQ(count_since(at, c.not_ready), 0u) << what;
            } else {
                EXPECT_TRUE(shown.empty()) << what;
                auto it = std::find_if(log.lines().begin() + at, log.lines().end(),
                                       [&](auto& l) { return l.text == c.not_ready; });
                ASSERT_NE(it, log.lines().end()) << what;
                EXPECT_EQ(it->level, c.level) << what;
            }
            // The id changes in one combination only, the mobile interstitial actually shown,
            // because that show is followed by a request for the next one.
            EXPECT_EQ(m.interstitial != before, ready && c.show == &AddsManager::ShowOrrvaneInterstitial) << what;
            EXPECT_FALSE(m.showingAdd) << what;
            EXPECT_EQ(analytics::sent().size(), events) << what;
            // Leaves no network ready for the following case, so an ad shown there can only come
            // from its own network.
            ads::set_ready(c.network, c.placement, false);
        }
    }
}

class Revive : public AdsTest {
protected:
    AddsManager* m = nullptr;
    // Leaves each test in a failed mission with a rewarded video ready. The manager has to be
    // running before the mission loads, and m stays valid because the manager survives that load.
    void SetUp() override {
        m = &answered_run();
        load(*engine);
        ads::set_ready(ads::kVideo, "rewardedVideo", true);
        gm().GameFail();
    }
    // Reads the mission's flag by its field name through the type information. A field that is
    // missing or not a bool gives a null pointer, which counts as not revived.
    static bool revived() {
        Value v = field_of(gm(), "Revive");
        return v.as<bool>() && *v.as<bool>();
    }
    void until_result() { engine->run_frames(90); }  // a simulated video lasts a second
};

TEST_F(Revive, OnlyAFinishedReviveVideoRevivesTheMonster) {
    struct Case {
        // The type is kept in one static that each accepted show overwrites, and the result is
        // judged by what it holds on arrival. So "cash" then "revive" revives and logs no cash,
        // while "revive" then "cash" does the opposite. The comparison is exact: "Revive" with a
        // capital earns nothing.
        std::vector<std::string> types;  // ShowRewardedAd in this order, before the result arrives
        ads::Outcome outcome;
        bool revived;
        const char* line;
        log::Level level;
    } cases[] = {
        {{"revive"}, ads::Outcome::Finished, true, "The ad was successfully shown.", log::Level::Info},
        {{"revive"}, ads::Outcome::Skipped, false, "The ad was skipped before reaching the end.", log::Level::Info},
        {{"revive"}, ads::Outcome::Failed, false, "The ad failed to be shown.", log::Level::Error},
        {{"cash"}, ads::Outcome::Finished, false, "The ad was successfully shown.", log::Level::Info},
        {{"Revive"}, ads::Outcome::Finished, false, "The ad was successfully shown.", log::Level::Info},
        {{"cash", "revive"}, ads::Outcome::Finished, true, "The ad was successfully shown.", log::Level::Info},
        {{"revive", "cash"}, ads::Outcome::Finished, false, "The ad was successfully shown.", log::Level::Info},
    };
    for (const Case& c : cases) {
        std::string what = c.types.front() + (c.types.size() > 1 ? " then " + c.types.back() : "");
        // A new mission for each case, since a revive in the previous one would leave its flag set
        // and its fail panel closed.
        load(*engine);
        gm().GameFail();
        ads::set_next_outcome(c.outcome);
        // Both calls return true although no frame runs between them, so the second is accepted
        // before the first has a result.
        for (const std::string& t : c.types) EXPECT_TRUE(m->ShowRewardedAd(t, 5)) << what;
        EXPECT_EQ(AddsManager::_rewardType, c.types.back()) << what;
        EXPECT_EQ(AddsManager::_reward, 5) << what;
        size_t at = mark();
        until_result();
        EXPECT_EQ(revived(), c.revived) << what;
        EXPECT_EQ(gm().FailPanel->active_self(), !c.revived) << what;
        auto it = std::find_if(log.lines().begin() + at, log.lines().end(), [&](auto& l) { return l.text == c.line; });
        ASSERT_NE(it, log.lines().end()) << what;
        EXPECT_EQ(it->level, c.level) << what;
        EXPECT_EQ(AddsManager::_rewardType, c.types.back()) << what << ": a result leaves the type as it was";
        // Cash is logged only when the video finished and the last type was "cash"; the 5 in the
        // line is the amount passed to ShowRewardedAd.
        bool cash_in_hand = c.types.back() == "cash" && c.outcome == ads::Outcome::Finished;
        bool cash_logged = std::any_of(log.lines().begin() + at, log.lines().end(), [](auto& l) {
            return l.text == "Add Cash Here. Cash To Add is = 5 (rewarded video)";
        });
        EXPECT_EQ(cash_logged, cash_in_hand) << what;
    }
}

TEST_F(Revive, TheReviveButtonReachesTheManagerAndAVideoThatIsNotReadyGrantsNothing) {
    ads::set_next_outcome(ads::Outcome::Finished);
    press("/Canvas/FailPanel/ReviveButton");
    EXPECT_EQ(AddsManager::_rewardType, "revive");
    until_result();
    EXPECT_TRUE(revived());

    // The first half revived this mission, so a fresh one is loaded before checking that nothing
    // is granted.
    load(*engine);
    // A value the refused call would replace if it stored its type before checking for a video.
    // Finding "cash" afterwards shows that a refusal changes nothing.
    AddsManager::_rewardType = "cash";
    ads::set_ready(ads::kVideo, "rewardedVideo", false);
    gm().GameFail();
    EXPECT_FALSE(m->ShowRewardedAd("revive", 0));
    EXPECT_TRUE(log.contains("vidora rewarded not available"));
    EXPECT_EQ(AddsManager::_rewardType, "cash");
    // Waits as long as a real video would need, so that a late result would be noticed too.
    until_result();
    EXPECT_FALSE(revived());

    size_t at = mark();
    m->HandleShowResult(7);  // no outcome the network has
    EXPECT_TRUE(since(at).empty());
}

TEST_F(AdsTest, TheMissionsEventsAndInterstitialsReachTheManager) {
    answered_run();
    load(*engine);
    size_t events = analytics::sent().size();
    gm().GameFail();
    gm().GameComplete();
    std::vector<std::string> sent(analytics::sent().begin() + events, analytics::sent().end());
    // No network is ready, so an attempt to show an ad leaves a miss event behind, and the event's
    // name shows that the mission went through ShowAdds.
    EXPECT_EQ(sent, (std::vector<std::string>{"Game Fail", "Add_Miss_ShowAdd", "Game Complete"}));
}

TEST_F(AdsTest, InstanceIsCachedWhileItLivesAndFoundAgainWhenItIsGone) {
    AddsManager& first = answered_run();
    // The cast gives the address of the role inside the manager, which is the pointer the lookup
    // returns.
    EXPECT_EQ(roles::ad_service.get(), static_cast<AdServiceRole*>(&first));
    // A claimed holder (a test's fake) comes first, and the manager is found again once it goes.
    GameObject* fake_object = scene::create("Fake");
    auto* fake = fake_object->add_component<FakeAds>();
    roles::ad_service.claim(*fake);
    EXPECT_EQ(roles::ad_service.get(), static_cast<AdServiceRole*>(fake));
    scene::destroy(fake_object);
    // The frame completes the removal; the lookup is asked only after that.
    engine->run_frame();
    EXPECT_EQ(roles::ad_service.get(), static_cast<AdServiceRole*>(&first));
    // The first scene opened again starts a second manager; the cached one is kept.
    first.game_object().set_name("FirstAds");
    // The first manager was renamed above because both would otherwise answer to "/AddsManager",
    // and the search below must find the new one.
    ASSERT_TRUE(engine->load_scene_now("Splash"));
    engine->run_frame();
    AddsManager* second = scene::find("/AddsManager")->get_component<AddsManager>();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, &first);
    EXPECT_EQ(AddsManager::Instance(), &first);
    // While it exists the cached one is returned, even switched off, without a new search.
    first.game_object().set_active(false);
    EXPECT_EQ(AddsManager::Instance(), &first);
    scene::destroy(&first.game_object());
    engine->run_frame();
    EXPECT_EQ(AddsManager::Instance(), second) << "the second manager is found once the first is gone";
    scene::destroy(&second->game_object());
    engine->run_frame();
    EXPECT_EQ(AddsManager::Instance(), nullptr);
    EXPECT_EQ(roles::ad_service.get(), nullptr);

    // Nobody left: every caller skips, and nothing is shown or sent.
    load(*engine);
    // Both videos are made ready so that the silence below can only come from the missing manager
    // and not from a lack of ads.
    ads::set_ready(ads::kVideo, "rewardedVideo", true);
    ads::set_ready(ads::kVideo, "video", true);
    size_t events = analytics::sent().size(), shows = ads::shown().size();
    gm().GameFail();
    gm().ReviveAds();
    gm().GameComplete();
    EXPECT_EQ(analytics::sent().size(), events);
    EXPECT_EQ(ads::shown().size(), shows);
}

TEST_F(AdsTest, HandlersWriteTheirLinesAsTheNetworksAnswer) {
    struct Case {
        AdMode mode;
        std::vector<std::string> lines;
    } cases[] = {
        {AdMode::None,
         {"HandleFailedToReceiveAd event received with message: No fill",
          "HandleInterstitialFailedToLoad event received with message: No fill",
          "HandleRewardBasedVideoFailedToLoad event received with message: No fill"}},
        {AdMode::Ready,
         {"HandleAdLoaded event received", "HandleInterstitialLoaded event received",
          "HandleRewardBasedVideoLoaded event received", "HandleRewardBasedVideoOpened event received",
          "HandleRewardBasedVideoStarted event received", "HandleRewardBasedVideoRewarded event received for 1 coins",
          "HandleRewardBasedVideoClosed event received"}},
    };
    for (const Case& c : cases) {
        // Fetched anew for each mode, because the boot inside answered_run destroys the engine and
        // the manager of the case before.
        AddsManager& m = answered_run(1, c.mode);
        m.RequestRewardBasedVideo();
        // Gives the requests time to be answered, with a failure or a loaded ad, before the show.
        // The second wait lets the rewarded video play through to its reward and close lines.
        engine->run_frames(90);
        m.ShowOrvaneRewardBasedVideo();
        engine->run_frames(90);
        for (const std::string& l : c.lines) EXPECT_TRUE(log.contains(l)) << l;
        log.clear();
    }
}

}  // namespace
}  // namespace gs::testing
