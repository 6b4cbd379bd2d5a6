// Whole autoplay runs over one data dir, where what an earlier run stored changes what shows: the
// consent question is asked once, and a chest whose wait has run out is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/cli/session.h"
#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "game/frontend/ChestByTime.h"
#include "support/game_fixture.h"
#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

struct RunResult {
    int code;
    std::string summary;
    engine::LogCapture log;
};

void autoplay(const std::string& data_dir, SessionOptions session, RunResult& run) {
    auto opts = testing::game_options(data_dir);
    opts.ads = engine::AdMode::Ready;
    ::testing::internal::CaptureStdout();
    run.code = run_autoplay(opts, session);
    run.summary = ::testing::internal::GetCapturedStdout();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AutoplayRun, TheConsentIsAskedOnceAndASecondRunCopesWithoutThePopup) {
    struct Case {
        bool reject;
        const char* button;
        const char* answer;
    } cases[] = {
        {false, "press /Canvas/ConsentPopup/AcceptButton", "consent: given"},
        {true, "press /Canvas/ConsentPopup/RejectButton", "consent: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing::TempDir dir;
        SessionOptions session{.reject_consent = c.reject};
        RunResult first;
        autoplay(dir.file("data"), session, first);
        EXPECT_EQ(first.code, 0) << first.summary;
        EXPECT_TRUE(first.log.contains(c.button));
        EXPECT_TRUE(has(first.summary, std::string(c.answer) + " (answered in this run)")) << first.summary;
        EXPECT_TRUE(has(first.summary, "outcome: won and quit")) << first.summary;
        EXPECT_TRUE(has(first.summary, "scenes: Splash, MainMenu, Gameplay, MainMenu\n")) << first.summary;
        // The completion's placement, shown by the video network; no death, so no revive video.
        EXPECT_TRUE(has(first.summary, "ads shown: video/video: ")) << first.summary;
        EXPECT_FALSE(has(first.summary, "rewardedVideo")) << first.summary;
        EXPECT_TRUE(has(first.summary, "events sent: MainMenu, Game Complete, MainMenu\n")) << first.summary;
        // A fresh data dir: the chest waits out its first interval.
        EXPECT_TRUE(first.log.contains("Autoplay: the chest is locked, so on to the quit"));

        RunResult second;
        autoplay(dir.file("data"), session, second);
        EXPECT_EQ(second.code, 0) << second.summary;
        EXPECT_FALSE(second.log.contains("ConsentPopup/"));
        EXPECT_TRUE(has(second.summary, std::string(c.answer) + " (answered in an earlier run)")) << second.summary;
        EXPECT_TRUE(has(second.summary, "scenes: Splash, MainMenu, Gameplay, MainMenu\n")) << second.summary;
        EXPECT_TRUE(second.log.contains("press /Canvas/Popups/ExitPopup/YesButton"));
    }
}

TEST(AutoplayRun, TheHudLayoutEditedInOneRunIsStoredAndAppliedWhenTheNextLoadsTheLevel) {
    testing::TempDir dir;
    RunResult first;
    autoplay(dir.file("data"), {}, first);
    EXPECT_EQ(first.code, 0) << first.summary;
    EXPECT_FALSE(first.log.contains("HUD layout applied"));
    EXPECT_TRUE(first.log.contains("Autoplay: HUD layout saved: stick at 220, 190"));
    {
        engine::PrefStore stored(dir.file("data") + "/prefs.sqlite");
        EXPECT_EQ(stored.get_int("IsPositionChanged", 0), 1);
        EXPECT_NEAR(stored.get_float("0positionX", 0), 220, 1e-3);
        EXPECT_NEAR(stored.get_float("1scaleX", 0), 1.5, 1e-3);
        EXPECT_NEAR(stored.get_float("1Transparency", 0), 0.5, 1e-3);
    }
    RunResult second;
    autoplay(dir.file("data"), {}, second);
    EXPECT_EQ(second.code, 0) << second.summary;
    EXPECT_TRUE(has(second.summary, "outcome: won and quit")) << second.summary;
    EXPECT_TRUE(second.log.contains("HUD layout applied at load: 7 controls"));
    // Reset before the edit: run after run saves the same layout, so the stick never walks away.
    EXPECT_TRUE(second.log.contains("Autoplay: HUD layout saved: stick at 220, 190"));
    EXPECT_FALSE(second.log.contains("stick at 260"));
}

// A disk that refuses every commit (here another process holds the store's turn to write for the
// whole run): the run plays as ever, but its summary says what was lost and it fails.
TEST(AutoplayRun, ARunWhoseCommitsAreRefusedSaysTheLayoutWasNotSavedAndFails) {
    testing::TempDir dir;
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    RunResult refused;
    {
        int claim = open(data.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(claim, 0);
        ASSERT_EQ(flock(claim, LOCK_EX), 0);
        autoplay(data, {}, refused);
        close(claim);
    }
    EXPECT_EQ(refused.code, 1) << refused.summary;
    EXPECT_TRUE(has(refused.summary, "outcome: won and quit")) << refused.summary;
    EXPECT_TRUE(has(refused.summary, "\n  preferences: NOT SAVED: the HUD layout save failed: ")) << refused.summary;
    EXPECT_TRUE(has(refused.summary, " refused commit(s) (")) << refused.summary;
    EXPECT_TRUE(refused.log.contains("Autoplay: the HUD layout save failed"));
    EXPECT_FALSE(engine::PrefStore(data + "/prefs.sqlite").has_key("IsPositionChanged"));

    // The same run on a disk that takes its commits says nothing of the kind.
    RunResult saved;
    autoplay(data, {}, saved);
    EXPECT_EQ(saved.code, 0) << saved.summary;
    EXPECT_FALSE(has(saved.summary, "preferences:")) << saved.summary;
    EXPECT_EQ(engine::PrefStore(data + "/prefs.sqlite").get_int("IsPositionChanged", 0), 1);
}

TEST(AutoplayRun, AnOpenChestIsClaimedBeforeTheQuit) {
    testing::TempDir dir;
    {
        // A chest whose wait ran out an hour ago, as a player finds it on coming back.
        engine::Engine e(testing::game_options(dir.file("data")));
        e.prefs().set_string("UnlockChestTime",
                             chest_time::encode(chest_time::local_now() - chest_time::kTicksPerHour));
        ASSERT_TRUE(e.prefs().commit());
    }
    RunResult run;
    autoplay(dir.file("data"), {}, run);
    EXPECT_EQ(run.code, 0) << run.summary;
    EXPECT_TRUE(run.log.contains("Autoplay: claimed the chest"));
    EXPECT_TRUE(run.log.contains("Add Cash Here. Cash To Add is = 500"));
    EXPECT_FALSE(run.log.contains("the chest is locked"));
}

TEST(AutoplayRun, DyingWithoutAVideoToReviveIsAFailedRun) {
    testing::TempDir dir;
    auto opts = testing::game_options(dir.file("data"));
    opts.ads = engine::AdMode::None;
    engine::LogCapture log;
    ::testing::internal::CaptureStdout();
    int code = run_autoplay(opts, SessionOptions{.die = true});
    std::string summary = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(summary, "outcome: failed: no revive was offered")) << summary;
    EXPECT_TRUE(has(summary, "events sent: ") && has(summary, "Game Fail")) << summary;
    EXPECT_FALSE(log.contains("ExitPopup"));
}

// The consent answer asks for the menu, which cannot load: the first scene stays on screen with
// nothing for the bot to press, and the run must end with the reason rather than wait it out.
TEST(AutoplayRun, AMenuThatCannotLoadEndsTheRunWithTheReason) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    std::string assets = dir.file("assets");
    fs::copy(testing::assets_without_opening(), assets, fs::copy_options::recursive);
    std::ofstream(assets + "/scenes/MainMenu.scene.json") << "{\"objects\": [";
    auto opts = testing::game_options(dir.file("data"));
    opts.assets_dir = assets;
    engine::LogCapture log;
    ::testing::internal::CaptureStdout();
    int code = run_autoplay(opts, {});
    std::string summary = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(summary, "outcome: gave up: a scene did not load: ")) << summary;
    EXPECT_TRUE(has(summary, "MainMenu.scene.json")) << summary;
    EXPECT_TRUE(has(summary, "scenes: Splash\n")) << summary;
}

// A menu that asks for a rating at the first return from a mission: the popup shows over the menu,
// the bot answers it as a person who does not rate, and the run ends as planned.
TEST(AutoplayRun, TheRatingPopupOnTheReturnToTheMenuIsDeclinedAndTheRunEndsAsPlanned) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    std::string assets = dir.file("assets");
    fs::copy(testing::assets_without_opening(), assets, fs::copy_options::recursive);
    testing::edit_scene_field(assets + "/scenes/MainMenu.scene.json", "/RateUsPopup", "RateUS_Popup",
                              "displayPopupAfter", 1);
    auto opts = testing::game_options(dir.file("data"));
    opts.assets_dir = assets;
    opts.ads = engine::AdMode::Ready;
    engine::LogCapture log;
    ::testing::internal::CaptureStdout();
    int code = run_autoplay(opts, {});
    std::string summary = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << summary;
    EXPECT_TRUE(has(summary, "outcome: won and quit")) << summary;
    EXPECT_EQ(log.count("Autoplay: asked to rate the game: No thanks"), 1u);
    EXPECT_TRUE(log.contains("press /Canvas/Popups/ExitPopup/YesButton"));
    EXPECT_FALSE(log.contains("Opening link"));
}

}  // namespace
}  // namespace gs::cli
