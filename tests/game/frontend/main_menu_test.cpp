// The main menu scene as a player meets it: panels switched by command, settings kept across
// restarts, store links, the ad service present and absent, the popups and the rating popup.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/app/app_services.h"
#include "engine/engine.h"
#include "engine/prefs/store.h"
#include "game/frontend/LoadingGame_Manager.h"
#include "game/frontend/MainMenu_Manager.h"
#include "game/frontend/RateUS_Popup.h"
#include "game/mission/Roles.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Loads the MainMenu scene into an engine over a temporary data directory and checks what a player
// would meet: panels, volumes, stored settings and opened pages. start_app replaces the engine but
// keeps the directory, so a second call acts as a restart on the same stored settings. Tests act
// by sending words to the manager or by pressing buttons found by scene path, then read the scene,
// the prefs and the list of opened links. The rating tests add the popup's occasion counter, and
// the quitting test presses its buttons from inside a running frame.
constexpr const char* kStorePage = "https://play.google.com/store/apps/details?id=org.gigastomp.game";
constexpr const char* kDeveloperPage = "https://play.google.com/store/apps/developer?id=Gigastomp%20Games";

// Plays the ad service in both of its roles. Its calls are written down for the tests to compare,
// except that reading a link leaves no entry; a request for a rewarded video is answered with
// false. It claims the service role on waking, so adding the component is all a test has to do.
class MenuAds : public Component, public AdServiceRole, public AdMenuRole {
public:
    std::vector<std::string> calls;
    void awake() override { roles::ad_service.claim(*this); }
    void ShowAdds() override { calls.push_back("ShowAdds"); }
    void LogEvent(const std::string& name) override { calls.push_back("LogEvent " + name); }
    bool ShowRewardedAd(const std::string& type, int) override {
        calls.push_back("ShowRewardedAd " + type);
        return false;
    }
    void Exit() override { calls.push_back("Exit"); }
    std::string privacy_policy_link() const override { return "https://maker.test/privacy"; }
    std::string more_games_link() const override { return "https://maker.test/games"; }
    std::string facebook_link() const override { return "maker.page"; }
};
GS_REGISTER(MenuAds)

const char* const kPanels[] = {"MainMenuPanel", "ExitPanel",   "SettingPanel", "RateUsPanel",
                               "MoreGamePanel", "PolicyPanel", "LoadingPanel"};

class Menu : public ::testing::Test {
public:
    TempDir data;
    engine::LogCapture log;
    // Declared after data and log, and so destroyed before them: the engine shuts down while its
    // directory still exists and the log can still capture.
    std::unique_ptr<engine::Engine> engine;
    MenuAds* ads = nullptr;

    void SetUp() override { start_app(); }

    /// A run of the app on the same data dir, straight into the menu; with an ad service when asked.
    void start_app(bool with_ads = false) {
        // The old engine has to go first. A plain assignment would build the new one while the old
        // one was still alive on the same directory.
        engine.reset();
        // A static outlives the engine, so it is reset by hand; otherwise a value left by an
        // earlier run in this process would reach this one.
        LoadingGame_Manager::isDisplayed = false;
        engine = std::make_unique<engine::Engine>(game_options(data.path()));
        // The old pointer went with the old engine; without a service it stays null.
        ads = nullptr;
        if (with_ads) {
            GameObject* o = scene::create("AdService");
            // The service is made before the menu scene loads, so it must be kept through that
            // load to be there when the menu starts and logs its event.
            scene::dont_destroy_on_load(o);
            ads = o->add_component<MenuAds>();
        }
        std::string error;
        ASSERT_TRUE(engine->load_scene_now("MainMenu", &error)) << error;
        // The first frame runs the menu's start, which applies the stored settings; tests begin
        // after it.
        engine->run_frame();
    }
    static GameObject* at(const std::string& path) {
        GameObject* o = scene::find(path);
        // Names the missing path in the test output, which a bare null would not.
        if (!o) ADD_FAILURE() << "no object " << path;
        return o;
    }
    static bool shown(const std::string& path) { return at(path)->active_self(); }
    static void press(const std::string& path) {
        // A button that refuses the press fails here, so a later check is not blamed for it.
        ASSERT_TRUE(at(path)->get_component<Button>()->press()) << path << " cannot be pressed";
    }
    MainMenu_Manager& manager() { return *at("/MenuManager")->get_component<MainMenu_Manager>(); }
    void command(const std::string& name) { ASSERT_TRUE(call_operation(manager(), "MainMenu", Value(name))); }
    AudioSource& click() { return *manager().SoundAudio; }
    AudioSource& music() { return *manager().MusicAudio; }
    // Lists the shown panels in the order of kPanels, parted by spaces. Comparing the result with
    // a single name therefore also proves that the other panels are hidden.
    std::string panels() {
        std::string s;
        for (const char* p : kPanels)
            if (shown(std::string("/Canvas/") + p)) s += std::string(s.empty() ? "" : " ") + p;
        return s;
    }
    // The list belongs to the running engine, so it starts afresh with each start_app; do not hold
    // the reference across one.
    std::vector<std::string>& opened() { return engine->get<gs::engine::AppServices>().opened_urls; }
    // One digit per quality button, in the order low, medium, high: "010" means that Medium alone
    // carries the mark.
    std::string marks() {
        std::string s;
        for (const char* q : {"Low", "Medium", "High"})
            s += shown(std::string("/Canvas/SettingPanel/Quality/") + q + "Button/Mark") ? '1' : '0';
        return s;
    }
};

TEST_F(Menu, AFreshInstallPlaysSoundAndMusicAndStoresQualityOne) {
    EXPECT_EQ(panels(), "MainMenuPanel");
    EXPECT_EQ(click().volume, 1.0f);
    EXPECT_EQ(music().volume, 1.0f);
    // The visible button is the one for the next action, so while sound is on it is the off
    // button.
    EXPECT_TRUE(shown("/Canvas/SettingPanel/Sound/SoundOffButton"));
    EXPECT_FALSE(shown("/Canvas/SettingPanel/Sound/SoundOnButton"));
    EXPECT_TRUE(shown("/Canvas/SettingPanel/Music/MusicOffButton"));
    EXPECT_FALSE(shown("/Canvas/SettingPanel/Music/MusicOnButton"));
    // Sound and music defaults are applied without being stored; their keys appear only once a
    // switch is used. Quality differs, as the menu's start writes it.
    EXPECT_FALSE(prefs::has_key("Sounds"));
    EXPECT_FALSE(prefs::has_key("Music"));
    EXPECT_EQ(prefs::get_int("Quality"), 1);
    EXPECT_EQ(render::quality_level(), 1);
    EXPECT_EQ(marks(), "100");
    // Menu start sets the quality through the quality control, which clicks.
    EXPECT_EQ(click().play_count(), 1);
    EXPECT_EQ(time::scale(), 1.0f);
}

TEST_F(Menu, EachPanelCommandReplacesTheMainPanelAndItsAnswersBringItBack) {
    struct Case {
        const char* open;
        const char* panel;
        std::vector<const char*> answers;
    };
    // The exit panel is listed with its "no" only, because its "yes" quits the app and is covered
    // by the quitting test.
    const Case cases[] = {{"more", "MoreGamePanel", {"moreyes", "moreno"}},
                          {"policy", "PolicyPanel", {"policyyes", "policyno"}},
                          {"rate", "RateUsPanel", {"yes", "no"}},
                          {"exit", "ExitPanel", {"exitno"}},
                          {"setting", "SettingPanel", {"ok"}}};
    for (const Case& c : cases) {
        for (const char* answer : c.answers) {
            SCOPED_TRACE(std::string(c.open) + " then " + answer);
            const int clicks = click().play_count();
            command(c.open);
            EXPECT_EQ(panels(), c.panel);
            command(answer);
            EXPECT_EQ(panels(), "MainMenuPanel");
            // One click for the command that opens the panel and one for the answer.
            EXPECT_EQ(click().play_count(), clicks + 2);
        }
    }
    EXPECT_FALSE(engine->get<gs::engine::AppServices>().quit);
}

TEST_F(Menu, AnUnknownCommandOnlyClicks) {
    // Starts away from the main panel, so a word wrongly taken for "ok" or "play" would change
    // what is shown.
    command("setting");
    const int clicks = click().play_count();
    // "OK" and "exit " differ from real commands only in case or a trailing space, which shows
    // that words must match exactly.
    for (const char* word : {"OK", "Play", "", "exit "}) command(word);
    EXPECT_EQ(panels(), "SettingPanel");
    EXPECT_EQ(click().play_count(), clicks + 4);
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(engine->get<gs::engine::AppServices>().quit);
}

TEST_F(Menu, StoreLinksUseTheProjectsStoreAndWithoutAnAdServiceNothingElseOpens) {
    // Answers work without their panel being open first. "moreyes" leads to the developer page and
    // "yes" to the reviews, while "policyyes" only closes its panel, since the policy page comes
    // from the ad service.
    command("moreyes");
    command("yes");
    command("policy");
    command("policyyes");
    EXPECT_EQ(panels(), "MainMenuPanel");
    EXPECT_EQ(opened(), (std::vector<std::string>{kDeveloperPage, std::string(kStorePage) + "&showAllReviews=true"}));
    // The popups' yes buttons need the ad service's pages: they stay open.
    for (const char* popup : {"/Canvas/Popups/PrivacyPolicyPopup", "/Canvas/Popups/MoreGamesPopup"}) {
        at(popup)->set_active(true);
        press(std::string(popup) + "/YesButton");
        EXPECT_TRUE(shown(popup)) << popup;
        press(std::string(popup) + "/NoButton");
        EXPECT_FALSE(shown(popup)) << popup;
    }
    // Still the two pages from the commands: the popups' yes buttons added none.
    EXPECT_EQ(opened().size(), 2u);
}

TEST_F(Menu, WithAnAdServiceTheMenuLogsItsEventShowsAdsAndOpensItsPages) {
    start_app(/*with_ads=*/true);
    // Comes from the menu's own start; no command has been sent yet.
    EXPECT_EQ(ads->calls, std::vector<std::string>{"LogEvent MainMenu"});
    command("exit");
    command("exitno");
    command("policy");
    command("policyyes");
    for (const char* popup : {"/Canvas/Popups/PrivacyPolicyPopup", "/Canvas/Popups/MoreGamesPopup"}) {
        at(popup)->set_active(true);
        press(std::string(popup) + "/YesButton");
        EXPECT_FALSE(shown(popup)) << popup;
    }
    // The privacy page is there twice, first from the "policyyes" command and then from the
    // popup's yes button.
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://maker.test/privacy", "https://maker.test/privacy",
                                                  "https://maker.test/games"}));
    // Drops the start event, so that the list below holds only what "play" causes.
    ads->calls.clear();
    command("play");
    // All in the frame of the press: the loading panel, the ad and the load request.
    EXPECT_EQ(panels(), "LoadingPanel");
    EXPECT_EQ(ads->calls, std::vector<std::string>{"ShowAdds"});
    EXPECT_EQ(scene::active_name(), "MainMenu");
    // The scene changes in the frame after the request, which is why the menu was still the active
    // scene above.
    engine->run_frame();
    EXPECT_EQ(scene::active_name(), "Gameplay");
}

TEST_F(Menu, SoundAndMusicSettingsSurviveARestart) {
    struct Case {
        const char* off;
        const char* on;
        const char* key;
        const char* on_button;
        const char* off_button;
        // A member function rather than a pointer to the source, because each start_app builds a
        // new manager with new sources.
        AudioSource& (Menu::*source)();
    };
    const Case cases[] = {
        {"soundoff", "soundon", "Sounds", "/Canvas/SettingPanel/Sound/SoundOnButton",
         "/Canvas/SettingPanel/Sound/SoundOffButton", &Menu::click},
        {"musicoff", "musicon", "Music", "/Canvas/SettingPanel/Music/MusicOnButton",
         "/Canvas/SettingPanel/Music/MusicOffButton", &Menu::music},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        start_app();
        command(c.off);
        // The stored number means muted, the reverse of what the key suggests: 1 is off and 0 is
        // on.
        EXPECT_EQ(prefs::get_int(c.key), 1);
        start_app();
        EXPECT_TRUE(shown(c.on_button));
        EXPECT_FALSE(shown(c.off_button));
        EXPECT_EQ((this->*c.source)().volume, 0.0f);
        // Switching on after the restart shows that the full volume comes back from a run that
        // began muted.
        command(c.on);
        EXPECT_EQ((this->*c.source)().volume, 1.0f);
        EXPECT_FALSE(shown(c.on_button));
        EXPECT_TRUE(shown(c.off_button));
        // Switching on stores a 0; it does not remove the key.
        EXPECT_EQ(prefs::get_int(c.key), 0);
    }
}

TEST_F(Menu, AnyNonZeroStoredSoundOrMusicReadsAsMuted) {
    prefs::set_int("Sounds", 2);
    prefs::set_int("Music", -7);
    // Written out by hand, so the next engine finds these values on disk when it opens the store.
    ASSERT_TRUE(engine->prefs().commit());
    start_app();
    EXPECT_EQ(click().volume, 0.0f);
    EXPECT_EQ(music().volume, 0.0f);
    EXPECT_TRUE(shown("/Canvas/SettingPanel/Sound/SoundOnButton"));
    EXPECT_TRUE(shown("/Canvas/SettingPanel/Music/MusicOnButton"));
    // Showing the stored state writes nothing.
    EXPECT_EQ(prefs::get_int("Sounds"), 2);
}

TEST_F(Menu, TheSecondWayToSwitchTakesOnAndOffOnlyAndDoesNotClick) {
    // Taken after the menu's start, which clicks once itself.
    const int clicks = click().play_count();
    ASSERT_TRUE(call_operation(manager(), "SoundOnOff", Value(std::string("off"))));
    ASSERT_TRUE(call_operation(manager(), "MusicOnOff", Value(std::string("off"))));
    EXPECT_EQ(click().volume, 0.0f);
    EXPECT_EQ(music().volume, 0.0f);
    EXPECT_EQ(prefs::get_int("Sounds"), 1);
    EXPECT_EQ(prefs::get_int("Music"), 1);
    // Both sources are muted at this point, so a word wrongly read as "on" would raise the volume.
    // "On" differs only in case, and "soundon" belongs to the other way of switching.
    for (const char* word : {"On", "", "soundon"}) {
        ASSERT_TRUE(call_operation(manager(), "SoundOnOff", Value(std::string(word))));
        ASSERT_TRUE(call_operation(manager(), "MusicOnOff", Value(std::string(word))));
    }
    EXPECT_EQ(click().volume, 0.0f);
    EXPECT_EQ(music().volume, 0.0f);
    ASSERT_TRUE(call_operation(manager(), "SoundOnOff", Value(std::string("on"))));
    EXPECT_EQ(click().volume, 1.0f);
    EXPECT_EQ(prefs::get_int("Sounds"), 0);
    EXPECT_TRUE(shown("/Canvas/SettingPanel/Sound/SoundOffButton"));
    // Nothing in this test has clicked, neither the accepted words nor the ignored ones.
    EXPECT_EQ(click().play_count(), clicks);
}

TEST_F(Menu, TheStoredQualityIsMarkedAndSetWhenTheMenuOpens) {
    struct Case {
        int stored;
        int level;
        const char* marks;
    };
    for (const Case& c : {Case{2, 2, "010"}, Case{3, 3, "001"}, Case{1, 1, "100"},
                          // Not offered by any control: the menu falls back to the low level.
                          Case{7, 1, "100"}, Case{0, 1, "100"}}) {
        SCOPED_TRACE(c.stored);
        prefs::set_int("Quality", c.stored);
        ASSERT_TRUE(engine->prefs().commit());
        start_app();
        EXPECT_EQ(render::quality_level(), c.level);
        EXPECT_EQ(marks(), c.marks);
        // The level in use is written back: a stored 7 or 0 becomes 1, while 1, 2 and 3 stay as
        // they were.
        EXPECT_EQ(prefs::get_int("Quality"), c.level);
    }
    // The log belongs to the fixture and not to the engine, so a line from an earlier run in the
    // loop can still be found.
    EXPECT_TRUE(log.contains("quality 7 is not 1, 2 or 3; quality 1 is used"));
    command("setting");
    press("/Canvas/SettingPanel/Quality/HighButton");
    EXPECT_EQ(marks(), "001");
    EXPECT_EQ(prefs::get_int("Quality"), 3);
}

TEST_F(Menu, TheOpenersSwitchOnTheirPopups) {
    const std::map<std::string, std::string> openers = {{"MoreGamesIcon", "/Canvas/Popups/MoreGamesPopup"},
                                                        {"PolicyIcon", "/Canvas/Popups/PrivacyPolicyPopup"},
                                                        {"FreeCashIcon", "/Canvas/Popups/FreeCashPopup"},
                                                        {"QuitIcon", "/Canvas/Popups/ExitPopup"},
                                                        {"RateIcon", "/RateUsPopup/Popup"},
                                                        {"FacebookIcon", "/Canvas/Popups/FacebookPopup"}};
    // Popups stay open from one round to the next. As each is checked to be hidden just before its
    // own press, an icon that also opened a later popup would be caught.
    for (const auto& [icon, popup] : openers) {
        EXPECT_FALSE(shown(popup)) << popup;
        press("/Canvas/MainMenuPanel/Icons/" + icon);
        EXPECT_TRUE(shown(popup)) << popup;
    }
    EXPECT_FALSE(log.contains("is not set; nothing to show"));
}

TEST_F(Menu, PopupsDrawTheirDescriptionsAndTilesFromTheSeededSource) {
    struct Draws {
        std::set<std::string> descriptions, tiles;
    };
    auto open_many = [&] {
        Draws d;
        GameObject* popup = at("/Canvas/Popups/ExitPopup");
        // Enough openings to see each choice. If three choices are equally likely, the chance that
        // one is missing after 60 draws is about 3 * (2/3)^60, less than one in ten billion.
        for (int i = 0; i < 60; ++i) {
            popup->set_active(true);
            d.descriptions.insert(at("/Canvas/Popups/ExitPopup/Description")->get_component<Text>()->text);
            int shown_tiles = 0;
            for (const char* tile : {"Game1", "Game2", "Game3"})
                if (shown(std::string("/Canvas/Popups/ExitPopup/Games/") + tile)) {
                    ++shown_tiles;
                    d.tiles.insert(tile);
                }
            // Each opening shows a single tile, so the one drawn before must have been hidden
            // again.
            EXPECT_EQ(shown_tiles, 1);
            // Closing makes the next set_active(true) a real opening with a new draw.
            press("/Canvas/Popups/ExitPopup/NoButton");
        }
        return d;
    };
    Draws first = open_many();
    EXPECT_EQ(first.descriptions.size(), 3u);
    EXPECT_EQ(first.tiles.size(), 3u);

    // A popup that does not draw keeps its text; one set to draw from nothing says so and keeps it.
    GameObject* more = at("/Canvas/Popups/MoreGamesPopup");
    Text* label = at("/Canvas/Popups/MoreGamesPopup/Description")->get_component<Text>();
    // The first round has drawing switched off; the second switches it on with an empty list. Both
    // must leave the label alone.
    for (bool draws : {false, true}) {
        // Closed before its fields change, so that the opening below is the one that reads them.
        more->set_active(false);
        label->text = "kept";
        // Looked up by its registered name, and its fields are set by name below, so this test
        // needs no header for the class.
        Component* c = more->get_component(*detail::find_type("_MoreGames"));
        ASSERT_TRUE(c->type().field("showRandomDescriptions")->set(c, Value(draws)));
        if (draws) {
            ASSERT_TRUE(c->type().field("descritions")->set(c, Value(ValueList{})));
        }
        more->set_active(true);
        EXPECT_EQ(label->text, "kept");
    }
    EXPECT_TRUE(log.contains("showRandomDescriptions is set but descritions is empty"));

    at("/Canvas/Popups/ExitPopup")->set_active(true);
    for (const char* tile : {"Game1", "Game2", "Game3"}) {
        std::string path = std::string("/Canvas/Popups/ExitPopup/Games/") + tile;
        // Only the drawn tile is visible, so exactly one page opens.
        if (shown(path)) press(path);
    }
    ASSERT_EQ(opened().size(), 1u);
    // rfind with position 0 tests for a prefix. The end of the address is left open because it
    // depends on which tile was drawn.
    EXPECT_EQ(opened()[0].rfind("https://play.google.com/store/apps/details?id=org.gigastomp.", 0), 0u);
}

TEST_F(Menu, TheSameSeedDrawsTheSameDescriptions) {
    auto draws = [&] {
        std::vector<std::string> d;
        GameObject* popup = at("/Canvas/Popups/MoreGamesPopup");
        for (int i = 0; i < 10; ++i) {
            popup->set_active(true);
            d.push_back(at("/Canvas/Popups/MoreGamesPopup/Description")->get_component<Text>()->text);
            popup->set_active(false);
        }
        return d;
    };
    // Keeps copies of the texts, which stay valid after the engine that drew them is gone.
    const auto first = draws();
    // Both series begin right after a fresh start, so the same number of draws has gone before
    // each. A draw added between the start and only one of them would shift the sequence.
    start_app();
    EXPECT_EQ(draws(), first);
}

// ---- the rating popup ----------------------------------------------------------------------

class Rating : public Menu {
protected:
    // Read anew at each call, since a restart replaces the popup behind the static instance.
    RateUS_Popup& rating() { return *RateUS_Popup::instance; }
    bool popup_shown() { return rating().popUp->active_self(); }
    void check() { ASSERT_TRUE(call_operation(rating(), "CheckRateUS")); }
};

TEST_F(Rating, TheThirdOccasionShowsThePopupAndTheCountStartsAgain) {
    std::string seen;
    for (int i = 1; i <= 6; ++i) {
        check();
        seen += popup_shown() ? 'S' : '.';
        // "No" closes the popup without marking the game as rated, so the counting goes on.
        if (popup_shown()) press("/RateUsPopup/Popup/NoButton");
    }
    // The count runs 1, 2 and shows at the third check, then starts from 0 and shows again at the
    // sixth.
    EXPECT_EQ(seen, "..S..S");
    EXPECT_FALSE(prefs::has_key("isRated"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(Rating, OnceRatedThePopupNeverShowsByItselfButStillOpensOnRequest) {
    // Two checks bring the count to 2, one short of showing the popup.
    check();
    check();
    press("/Canvas/MainMenuPanel/Icons/RateIcon");
    press("/RateUsPopup/Popup/YesButton");
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage});
    EXPECT_EQ(prefs::get_int("isRated"), 1);
    EXPECT_FALSE(popup_shown());
    for (int i = 0; i < 6; ++i) check();
    EXPECT_FALSE(popup_shown());
    // The six checks after the rating did not move the count: it stands at the 2 reached before,
    // so rating stops the counting as well as the popup.
    EXPECT_EQ(rating().rateUScount, 2);
    press("/Canvas/MainMenuPanel/Icons/RateIcon");
    EXPECT_TRUE(popup_shown());
}

TEST_F(Rating, StarsBelowTheThresholdRateWithoutTheStorePage) {
    start_app(/*with_ads=*/true);
    // Removes the menu's start event, leaving only the star events for the comparison at the end.
    ads->calls.clear();
    struct Case {
        int stars;
        bool store;
    };
    // Four is the highest rating that stays away from the store and five the one that opens it.
    // After the first round isRated is already 1, and the icon still opens the popup.
    for (const Case& c : {Case{4, false}, Case{1, false}, Case{5, true}}) {
        SCOPED_TRACE(c.stars);
        opened().clear();
        press("/Canvas/MainMenuPanel/Icons/RateIcon");
        press("/RateUsPopup/Popup/Stars/Star" + std::to_string(c.stars));
        EXPECT_EQ(opened(), c.store ? std::vector<std::string>{kStorePage} : std::vector<std::string>{});
        EXPECT_FALSE(popup_shown());
        EXPECT_EQ(prefs::get_int("isRated"), 1);
    }
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"LogEvent 4_Rates", "LogEvent 1_Rates", "LogEvent 5_Rates"}));
}

TEST_F(Rating, ReloadingTheMenuKeepsOnePopupWithItsCount) {
    // Two occasions are counted before leaving, so a count lost in the reload would keep the popup
    // hidden later on.
    check();
    check();
    // The address is kept to tell the surviving popup from a new one that merely looks the same.
    RateUS_Popup* first = &rating();
    // Leaves for the mission, then comes back. The second load brings another popup with the menu
    // scene.
    for (int visit = 0; visit < 2; ++visit) {
        scene::load(visit == 0 ? "Gameplay" : "MainMenu");
        engine->run_frame();
    }
    engine->run_frame();  // the newcomer's destroy lands at the end of its first frame
    EXPECT_EQ(scene::active_name(), "MainMenu");
    EXPECT_EQ(&rating(), first);
    // Counts the active popups over all objects, since the instance alone would not reveal a
    // leftover newcomer.
    EXPECT_EQ(detail::all_active_components(type_of<RateUS_Popup>()).size(), 1u);
    // The return from the mission was the third rating occasion, heard by the surviving popup.
    EXPECT_EQ(rating().rateUScount, 0);
    EXPECT_TRUE(popup_shown());
    // The menu's opener reaches the surviving popup.
    press("/RateUsPopup/Popup/NoButton");
    EXPECT_FALSE(popup_shown());
    press("/Canvas/MainMenuPanel/Icons/RateIcon");
    EXPECT_TRUE(popup_shown());
}

// ---- quitting ------------------------------------------------------------------------------

/// Presses buttons in its update, as a person's touch is handled inside a frame, and notes that
/// the frame went on after them.
class PressInFrame : public Component {
public:
    std::vector<std::string> paths;
    bool late_ran = false;
    void update() {
        for (const std::string& p : paths) scene::find(p)->get_component<Button>()->press();
        // Cleared so that the buttons are pressed in one frame only.
        paths.clear();
    }
    void late_update() { late_ran = true; }
};
GS_REGISTER(PressInFrame)

TEST_F(Menu, QuittingFinishesTheFrameCommitsTheStoreAndRunsNoMoreFrames) {
    for (const char* quitter :
         {"/Canvas/ExitPanel/YesButton", "/Canvas/Popups/ExitPopup/YesButton", "/Canvas/WelcomePanel/QuitButton"}) {
        SCOPED_TRACE(quitter);
        // Each way of quitting gets a new run, as the engine from the round before has stopped.
        start_app();
        command("setting");
        command("exit");
        at("/Canvas/Popups/ExitPopup")->set_active(true);
        auto* presser = scene::create("Presser")->add_component<PressInFrame>();
        engine->run_frame();  // its start
        // Sound is switched off in the very frame that quits, so the check on disk shows whether
        // the last change before the end was kept.
        presser->paths = {"/Canvas/SettingPanel/Sound/SoundOffButton", quitter};
        const int64_t frame = time::frame_count();
        // Ten frames are asked for but the frame count rises by one: the quitting frame finishes,
        // late update included, and the other nine do not run.
        engine->run_frames(10);
        EXPECT_TRUE(app::quit_requested());
        EXPECT_TRUE(presser->late_ran);
        EXPECT_EQ(time::frame_count(), frame + 1);
        // On disk already, while the app still holds its store open.
        engine::PrefStore disk(data.file("prefs.sqlite"));
        // The -1 is returned when the key is missing, which tells a write that was lost from one
        // that stored the wrong value.
        EXPECT_EQ(disk.get_int("Sounds", -1), 1);
        prefs::set_int("Sounds", 0);  // for the next round
        // Committed by hand, because the stopped app has no later frame to write it.
        ASSERT_TRUE(engine->prefs().commit());
    }
}

}  // namespace
}  // namespace gs::testing
