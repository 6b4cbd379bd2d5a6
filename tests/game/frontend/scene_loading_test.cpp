// Loading panels and the once-per-run welcome panel, through the scenes that hold them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/app/app_services.h"
#include "engine/engine.h"
#include "game/frontend/LoadingGame_Manager.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

// Runs the real scenes in an engine that can be thrown away and rebuilt, to tell what lasts for
// one run of the app from what lasts for one scene. Each test starts on the main menu after one
// frame; load() changes scene within the run, while restart() begins a new run. The tests then
// press buttons or keys and look at which panels are active, which addresses were opened and what
// the loading panels read.
class SceneLoading : public ::testing::Test {
protected:
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;

    void SetUp() override { restart(); }
    /// A new run of the app: class-wide state starts again as it does in a new process.
    void restart() {
        // The old engine must go first: assigning straight from make_unique would build the new
        // one while the old one still exists.
        engine.reset();
        // A static outlives the engine, so without this line a second run in the same process
        // would inherit the first one's value.
        LoadingGame_Manager::isDisplayed = false;
        engine = std::make_unique<engine::Engine>(game_options());
        load("MainMenu");
    }
    void load(const std::string& name) {
        std::string error;
        ASSERT_TRUE(engine->load_scene_now(name, &error)) << error;
        engine->run_frame();
    }
    static GameObject* welcome() { return scene::find("/Canvas/WelcomePanel"); }
    static void press(const std::string& path) {
        ASSERT_TRUE(scene::find(path)->get_component<Button>()->press()) << path;
    }
};

TEST_F(SceneLoading, TheWelcomePanelShowsOnTheMenusFirstStartInARunOnly) {
    EXPECT_TRUE(welcome()->active_self());
    // Covers coming back from another scene and reloading the menu directly; the Gameplay step is
    // there just to leave the menu.
    for (const char* next : {"Gameplay", "MainMenu", "MainMenu"}) {
        load(next);
        if (std::string(next) == "MainMenu") {
            EXPECT_FALSE(welcome()->active_self());
        }
    }
    restart();
    EXPECT_TRUE(welcome()->active_self());
}

TEST_F(SceneLoading, ThePanelsButtonsAndTheBackKeyCloseIt) {
    struct Case {
        const char* how;
        size_t links;
    };
    for (const Case& c : {Case{"play", 0}, Case{"link", 1}, Case{"back", 0}, Case{"held", 0}}) {
        SCOPED_TRACE(c.how);
        restart();
        const std::string how = c.how;
        if (how == "play") press("/Canvas/WelcomePanel/PlayButton");
        if (how == "link") press("/Canvas/WelcomePanel/MoreLink");
        if (how == "back" || how == "held") {
            input::set_key("Escape", true);
            engine->run_frames(3);
            // Held down, the key does not close the panel: its release does.
            EXPECT_TRUE(welcome()->active_self());
            if (how == "back") input::set_key("Escape", false);
            engine->run_frame();
        }
        // Of the four ways, just the key still held down leaves the panel open.
        EXPECT_EQ(welcome()->active_self(), how == "held");
        // The list belongs to the engine, and restart() makes a new one, so the count is for this
        // case alone: "back" expects 0 although "link" before it opened 1.
        EXPECT_EQ(engine->get<gs::engine::AppServices>().opened_urls.size(), c.links);
    }
    EXPECT_EQ(engine->get<gs::engine::AppServices>().opened_urls.size(), 0u);
}

TEST_F(SceneLoading, ALinkButtonOpensItsOwnAddress) {
    press("/Canvas/WelcomePanel/RateLink");
    ASSERT_EQ(engine->get<gs::engine::AppServices>().opened_urls.size(), 1u);
    EXPECT_EQ(engine->get<gs::engine::AppServices>().opened_urls[0],
              "https://play.google.com/store/apps/details?id=org.gigastomp.game");
    EXPECT_FALSE(welcome()->active_self());
}

TEST_F(SceneLoading, EveryLoadingPanelReadsZeroEachTimeItIsShown) {
    for (const char* scene_name : {"MainMenu", "Gameplay"}) {
        SCOPED_TRACE(scene_name);
        load(scene_name);
        const std::string path = std::string(scene_name) == "MainMenu" ? "/Canvas/LoadingPanel" : "/Canvas/Loading";
        GameObject* panel = scene::find(path);
        ASSERT_NE(panel, nullptr);
        Image* bar = scene::find(path + "/Bar")->get_component<Image>();
        Text* counter = scene::find(path + "/Counter")->get_component<Text>();
        // The second showing catches a reset that happens just the first time the panel is
        // activated.
        for (int shown = 0; shown < 2; ++shown) {
            // Stale values first, so that a zero read below must come from the showing and not
            // from the scene's defaults.
            bar->fillAmount = 0.7f;
            counter->text = "70 %";
            panel->set_active(true);
            // Read before a frame runs: the reset has to happen inside set_active, or the old 70 %
            // would be seen for a frame.
            EXPECT_EQ(bar->fillAmount, 0.0f);
            EXPECT_EQ(counter->text, "0 %");
            // Being shown for 30 frames must not move the counter by itself.
            engine->run_frames(30);
            EXPECT_EQ(counter->text, "0 %");
            panel->set_active(false);
        }
    }
}

}  // namespace
}  // namespace gs::testing
