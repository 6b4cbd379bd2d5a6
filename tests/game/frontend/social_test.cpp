// The maker's social page from the menu's popup and from a page button: the social app when the
// phone has exactly that package, the web page otherwise; and the sound-pool plugin's start.
#include <gtest/gtest.h>

#include "device/android/android_sim.h"
#include "device/app/app_services.h"
#include "game/frontend/FacebookPage.h"
#include "game/frontend/SoundPoolInit.h"
#include "game/frontend/facebook.h"
#include "game/mission/Roles.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

// Checks where the social buttons lead and how the sound-pool plugin starts, using simulated phone
// services that record opened addresses, installed packages and plugin starts. The popup takes its
// page from whoever holds the ad service role, here a small component that answers with a fixed
// page, while the page button uses its own pageId. Both then choose between the app's address and
// the web address by the installed packages. The later tests build their own engine, because they
// need a real scene or their own project settings.
class PageAds : public Component, public AdServiceRole, public AdMenuRole {
public:
    // Claiming the role is what lets the popup find this component; with no holder the popup opens
    // nothing.
    void awake() override { roles::ad_service.claim(*this); }
    void ShowAdds() override {}
    void LogEvent(const std::string&) override {}
    bool ShowRewardedAd(const std::string&, int) override { return false; }
    void Exit() override {}
    std::string privacy_policy_link() const override { return ""; }
    std::string more_games_link() const override { return ""; }
    // A page's id, not a full address: the popup puts it after the app's or the web site's prefix.
    std::string facebook_link() const override { return "ads.page"; }
};
GS_REGISTER(PageAds)

class Social : public GameTest {
protected:
    std::vector<std::string>& opened() { return engine->get<gs::engine::AppServices>().opened_urls; }
    // Replaces the whole list, so packages from an earlier case do not linger.
    void installed(std::vector<std::string> names) {
        engine->get<gs::engine::AndroidSim>().installed_packages = std::move(names);
    }
};

TEST_F(Social, BothButtonsOpenTheAppOnlyForThatExactPackage) {
    struct Case {
        std::vector<std::string> packages;
        bool app;
    };
    // The package may stand anywhere in the list, but a longer name, a shorter one or one in
    // capitals does not count as a match.
    const Case cases[] = {
        {{"com.facebook.katana"}, true},
        {{"org.example.notes", "com.facebook.katana"}, true},
        {{}, false},
        {{"com.facebook.katana.lite"}, false},
        {{"com.facebook"}, false},
        {{"COM.FACEBOOK.KATANA"}, false},
    };
    make("Ads")->add_component<PageAds>();
    GameObject* popup = make("Popup");
    auto* fb = popup->add_component<facebook>();
    auto* page = make("PageButton")->add_component<FacebookPage>();
    page->pageId = "own.page";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packages.empty() ? "none" : c.packages.back());
        installed(c.packages);
        opened().clear();
        // btnYes() hides the popup, so each case has to show it again.
        popup->set_active(true);
        fb->btnYes();
        EXPECT_FALSE(popup->active_self());
        page->ButtonClick();
        EXPECT_EQ(fb->checkPackageAppIsPresent("com.facebook.katana"), c.app);
        EXPECT_EQ(page->checkPackageAppIsPresent("com.facebook.katana"), c.app);
        if (c.app) {
            // Comparing the whole list also checks the order, popup first, and that each button
            // opened one address and no more.
            EXPECT_EQ(opened(), (std::vector<std::string>{"fb://page/ads.page", "fb://page/own.page"}));
        } else {
            EXPECT_EQ(opened(), (std::vector<std::string>{"https://www.facebook.com/ads.page",
                                                          "https://www.facebook.com/own.page"}));
        }
    }
}

TEST_F(Social, WithoutTheAdServiceThePopupOpensNothingAndThePageButtonStillDoes) {
    // With the app present, an empty list below can be put down to the absent ad service and not
    // to the phone.
    installed({"com.facebook.katana"});
    auto* fb = make("Popup")->add_component<facebook>();
    auto* page = make("PageButton")->add_component<FacebookPage>();
    fb->FacebookClick();
    EXPECT_TRUE(opened().empty());
    page->ButtonClick();
    EXPECT_EQ(opened(), std::vector<std::string>{"fb://page/" + page->pageId});
}

TEST(SocialPopup, TheFollowIconShowsThePopupWithItsDescriptionAndButtonsOverTheMenu) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    engine::LogCapture log;
    engine::Engine e(game_options());
    std::string error;
    ASSERT_TRUE(e.load_scene_now("MainMenu", &error)) << error;
    e.run_frame();
    // On a first start the welcome panel lies over the menu and would hide the pixels read here.
    scene::find("/Canvas/WelcomePanel")->set_active(false);
    auto picture = [&] {
        // A failed draw gives an empty picture, which the width check stops before any pixel of
        // the first one is read.
        render::Backend* b = e.draw_now(&error);
        return b ? b->read_pixels() : render::Picture{};
    };
    const Rgb orange = to_rgb({0.95f, 0.55f, 0.1f, 1});
    render::Picture before = picture();
    ASSERT_EQ(before.width, 1280);
    // The same point is read before and after the press, so the orange must come from the popup
    // and not from the menu.
    EXPECT_GT(difference(pixel(before, 440, 500), orange), 100) << "no yes button before the popup opens";
    ASSERT_TRUE(scene::find("/Canvas/MainMenuPanel/Icons/FacebookIcon")->get_component<Button>()->press());
    render::Picture after = picture();
    EXPECT_LT(difference(pixel(after, 440, 500), orange), 12) << "the Follow button";
    EXPECT_LT(difference(pixel(after, 1000, 300), to_rgb({0.08f, 0.1f, 0.18f, 1})), 24) << "the popup's window";
    // The description's line of white text, beside where the menu's own buttons stand.
    auto white = [](const render::Picture& p) {
        int n = 0;
        for (int x = 300; x < 980; ++x) {
            // Leaves out the columns of the menu's own buttons, whose white labels would count
            // even with the popup closed. What remains is 180 columns on each side by 40 rows,
            // 14400 pixels, of which the text must fill more than 400.
            if (x >= 480 && x < 800) continue;
            for (int y = 255; y < 295; ++y) {
                Rgb c = pixel(p, x, y);
                n += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_EQ(white(before), 0);
    EXPECT_GT(white(after), 400);
}

TEST(SocialAddress, IsAProjectSettingThatMustBeAWebAddress) {
    // A null link means nothing may be opened, and a null error means the log may not mention the
    // settings file at all.
    struct Case {
        const char* json;
        const char* link;
        const char* error;
    };
    // The first two cases differ in the closing slash: the page id is joined with exactly one
    // slash whether the setting ends in one or not.
    const Case cases[] = {
        {R"({"social": "https://social.test/pages"})", "https://social.test/pages/p1", nullptr},
        {R"({"social": "http://social.test/"})", "http://social.test/p1", nullptr},
        // Without a usable address there is no page to open, and nothing is opened.
        {R"({})", nullptr, "Not opening \"p1\""},
        {R"({"social": "social.test"})", nullptr, "social: expected an http:// or https:// address"},
        {R"({"social": 7})", nullptr, "social: expected a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TempDir assets;
        assets.write("project.json", c.json);
        // Stands before the engine so that complaints about the settings are caught even if they
        // are logged while the engine is being built.
        engine::LogCapture log;
        auto o = game_options();
        o.assets_dir = assets.path();
        engine::Engine e(o);
        FacebookPage* page = scene::create("Page")->add_component<FacebookPage>();
        page->pageId = "p1";
        page->ButtonClick();
        const auto& opened = e.get<gs::engine::AppServices>().opened_urls;
        if (c.link) EXPECT_EQ(opened, std::vector<std::string>{c.link});
        else EXPECT_TRUE(opened.empty());
        if (c.error) EXPECT_TRUE(log.contains(c.error));
        else EXPECT_EQ(log.count("project.json"), 0u);
    }
}

TEST(SoundPool, TheFirstSceneStartsThePluginWithTheCurrentActivity) {
    engine::LogCapture log;
    engine::Engine e(game_options());
    // The activity is static and may still hold a value from an earlier engine; emptied here, it
    // can pass the check below just if this scene sets it.
    SoundPoolInit::activity = {};
    std::string error;
    ASSERT_TRUE(e.load_scene_now("Splash", &error)) << error;
    e.run_frame();
    // One start after both the load and a frame shows that the plugin is not started again by the
    // frame.
    EXPECT_EQ(e.get<gs::engine::AndroidSim>().sound_pool_starts, 1);
    ASSERT_TRUE(SoundPoolInit::activity);
    auto* init = scene::find("/SoundPool")->get_component<SoundPoolInit>();
    EXPECT_TRUE(init->playerActivityContext == android::current_activity());
    EXPECT_EQ(log.count("Sound pool started"), 1u);
    // Emptied again so that later tests in this process do not find an activity from an engine
    // that is gone.
    SoundPoolInit::activity = {};
}

}  // namespace
}  // namespace gs::testing
