// The settings a desktop player expects, in a window on an X server of the test's own: keys bound
// from the settings file, the pause when the window loses focus, the window's last place and full
// screen; and the real game keeping them between runs in its files.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/window.h"
#include "engine/engine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/game_fixture.h"
#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace gs::desktop {
namespace {

// Checks the player's settings at two levels. The first fixture runs an engine and a window inside
// the test process: a test fills in WindowOptions, opens the window, sends real keys or focus
// changes through xdotool, and runs frames until the engine shows the effect. The second fixture
// starts the game itself as a child process and compares the settings and window files it leaves
// behind. In the first, nothing reaches the game unless frames are run, and the window must be
// detached from the engine before it is destroyed.
class WindowSettings : public testing::GameTest {
protected:
    // Narrower than the default 1280-wide window. The sizes expected below, such as 1024x768 in
    // full screen, follow from this screen.
    testing::Xvfb xvfb{1024, 768};
    // Null until open() succeeds, and so still null in TearDown when SetUp skipped the test.
    std::unique_ptr<Window> window;

    // The environment is set before a window is opened, because SDL looks for its display when its
    // video starts. Wayland is taken away so that a developer's own session is not chosen instead
    // of the test's X server.
    void SetUp() override {
        if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
        if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    // Detaches first, while the window still exists. The window is null afterwards, so a test may
    // call this halfway through, open another window, and leave the framework to call it again.
    void TearDown() override {
        if (window) detach(*engine);
        window.reset();
    }
    void open(WindowOptions opts) {
        opts.mute = true;
        std::string error;
        window = Window::open(opts, &error);
        ASSERT_TRUE(window) << error;
        attach(*engine, *window);
    }
    // The condition is tested after every single frame, so a state that lasts one frame is not
    // stepped over. Gives up after 3 s and returns false.
    template <class Pred>
    bool frames_until(Pred pred) {
        return testing::wait_until(
            [&] {
                engine->run_frame();
                return pred();
            },
            3);
    }
    // Gives back the first line only, since a search prints one window id per line and the callers
    // want one. Without a line break, find gives npos and substr keeps the whole text.
    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        int rc = 0;
        std::string out = testing::run_on(args, xvfb.display(), &rc);
        EXPECT_EQ(rc, 0) << args[1];
        return out.substr(0, out.find('\n'));
    }
    // The inner call finds the window's id and the outer one focuses it, waiting until the X
    // server has done so. The title is anchored at both ends, so a longer title that contains it
    // does not match.
    void focus(const std::string& title) {
        xdotool({"windowfocus", "--sync", xdotool({"search", "--name", "^" + title + "$"})});
    }
};

TEST_F(WindowSettings, AReboundKeyPressesItsActionAndTheOldKeyNoLonger) {
    std::vector<std::string> problems;
    WindowOptions opts;
    opts.settings = parse_settings("key.Space = J\nstick.up = I\n", "settings.conf", &problems);
    ASSERT_TRUE(problems.empty()) << problems.front();
    open(opts);
    // The middle of the 1024x768 screen, to have the pointer over the window before keys are sent.
    xdotool({"mousemove", "512", "384"});
    focus("Gigastomp");
    xdotool({"key", "j"});
    ASSERT_TRUE(frames_until([&] { return engine->input().key_down("Space"); }));
    xdotool({"keydown", "i"});
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Vertical") == 1; }));
    xdotool({"keyup", "i"});
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Vertical") == 0; }));
    // The old keys do nothing now: W no longer walks, Space no longer attacks.
    xdotool({"keydown", "w", "key", "space"});
    // That nothing happens cannot be waited for, so W stays held over twenty frames and each of
    // them is checked.
    for (int i = 0; i < 20; ++i) {
        engine->run_frame();
        EXPECT_EQ(engine->input().axis("Vertical"), 0);
        EXPECT_FALSE(engine->input().key("Space"));
    }
    xdotool({"keyup", "w"});
}

TEST_F(WindowSettings, LosingFocusPausesTheMissionAsItsButtonDoesAndComingBackResumes) {
    testing::load(*engine);
    WindowOptions opts;
    opts.pause_button = "/Canvas/HUD/PauseButton";
    opts.resume_button = "/Canvas/PausePanel/ResumeButton";
    open(opts);
    GameObject* panel = scene::find("/Canvas/PausePanel");
    ASSERT_TRUE(panel);
    focus("Gigastomp");
    // Lets the gain of focus be taken in, so that the asserts below describe a running mission
    // before the focus is lost.
    for (int i = 0; i < 5; ++i) engine->run_frame();
    ASSERT_FALSE(panel->active_self());
    ASSERT_EQ(time::scale(), 1);

    // Another window takes the focus, as a person switching to another program does.
    SDL_Window* other = SDL_CreateWindow("Other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(other) << SDL_GetError();
    focus("Other");
    ASSERT_TRUE(frames_until([&] { return panel->active_self(); }));
    EXPECT_EQ(time::scale(), 0);
    // The window keeps note that this pause came from the focus; the note is gone again after the
    // resume below.
    EXPECT_TRUE(window->paused_for_focus());
    EXPECT_TRUE(log.contains("Window lost focus: paused"));

    focus("Gigastomp");
    ASSERT_TRUE(frames_until([&] { return !panel->active_self(); }));
    EXPECT_EQ(time::scale(), 1);
    EXPECT_FALSE(window->paused_for_focus());
    SDL_DestroyWindow(other);
}

TEST_F(WindowSettings, FocusLossDoesNothingWhenTheSettingIsOff) {
    testing::load(*engine);
    WindowOptions opts;
    opts.pause_button = "/Canvas/HUD/PauseButton";
    opts.resume_button = "/Canvas/PausePanel/ResumeButton";
    // The only difference from the test above, which leaves this setting at its default and does
    // pause.
    opts.settings.pause_on_focus_loss = false;
    open(opts);
    GameObject* panel = scene::find("/Canvas/PausePanel");
    ASSERT_TRUE(panel);
    focus("Gigastomp");
    SDL_Window* other = SDL_CreateWindow("Other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(other) << SDL_GetError();
    focus("Other");
    // A fixed number of frames, as there is no change to wait for. The focus has already moved
    // when they start, because focus() waits for it.
    for (int i = 0; i < 30; ++i) engine->run_frame();
    EXPECT_FALSE(panel->active_self()) << "the setting is off";
    SDL_DestroyWindow(other);
}

TEST_F(WindowSettings, ARememberedFullScreenComesBackAndKeepsTheWindowedSize) {
    WindowOptions opts;
    // In order: x, y, width, height and whether it was full screen. The 800x600 is the size to go
    // back to, not the size shown.
    opts.placement = WindowPlacement{40, 30, 800, 600, true};
    open(opts);
    // Waits for the size as well as the flag, since the X server may report the new size later
    // than the switch.
    ASSERT_TRUE(frames_until([&] { return window->fullscreen() && window->width() == 1024; }));
    EXPECT_EQ(window->height(), 768);
    // Although the window now measures 1024x768, its placement must still hold the windowed size,
    // or leaving full screen in a later run would have no size to return to.
    WindowPlacement kept = window->placement();
    EXPECT_TRUE(kept.fullscreen);
    EXPECT_EQ(kept.width, 800);
    EXPECT_EQ(kept.height, 600);
    // Out of full screen (with no window manager here, nothing puts the window back at its size).
    window->toggle_fullscreen();
    ASSERT_TRUE(frames_until([&] { return !window->fullscreen(); }));
    EXPECT_FALSE(window->placement().fullscreen);
}

TEST_F(WindowSettings, VsyncIsOnByDefaultAndOffWhenTheSettingsSaySo) {
    open({});
    // Xvfb's GL has no swap control: the window then says so once.
    EXPECT_TRUE(SDL_GL_GetSwapInterval() == 1 || log.count("Vsync is not available") == 1);
    // Closes the first window so that the second can be attached to the same engine. The log is
    // cleared too, or the first window's vsync message would count against the second.
    TearDown();
    log.clear();
    WindowOptions off;
    off.settings.vsync = false;
    open(off);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    EXPECT_FALSE(log.contains("Vsync")) << "off is not asked for, so nothing is missing";
}

TEST_F(WindowSettings, APlaceOffEveryDisplayIsLeftToTheCentre) {
    WindowOptions opts;
    // A corner at (5000, 4000) lies far outside the 1024x768 screen, as when a second monitor has
    // been unplugged.
    opts.placement = WindowPlacement{5000, 4000, 640, 480, false};
    open(opts);
    for (int i = 0; i < 3; ++i) engine->run_frame();
    WindowPlacement p = window->placement();
    EXPECT_EQ(p.width, 640);
    // The corner must be more than 64 pixels inside the right and bottom edges: x below 960 and y
    // below 704. Centred exactly, a 640x480 window would be at (192, 144).
    EXPECT_LT(p.x, 1024 - 64);
    EXPECT_LT(p.y, 768 - 64);
}

// The real game, twice, with its files in folders of the test's own.
class WindowFiles : public ::testing::Test {
protected:
    testing::Xvfb xvfb{1024, 768};
    testing::TempDir dir;

    void SetUp() override {
        if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
        if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
        // The game started by play_once takes these folders from its environment, which keeps the
        // test away from the settings of whoever runs it.
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    }
    std::string log() { return testing::read_file(dir.file("game.log")); }
    // Plays until the window shows, then ends it as the desktop's session end does (SIGTERM).
    void play_once(const std::string& check_while_open = "") {
        testing::Spawned game({GIGASTOMP_EXE, "play", "--window", "--mute", "--data-dir", dir.file("data")},
                              xvfb.display(), dir.file("game.log"));
        // The signal must not be sent before the window is up, or there would be no placement to
        // remember.
        ASSERT_TRUE(testing::wait_until([&] { return log().find("Window: ") != std::string::npos; }, 10)) << log();
        // Looked at here, before the signal, because the search by class needs the window to
        // exist.
        if (check_while_open == "fullscreen") {
            EXPECT_NE(log().find("Window: 1024x768 pixels, full screen"), std::string::npos) << log();
            // The application id is the window's class.
            int rc = 0;
            testing::run_on({"xdotool", "search", "--classname", "^org.gigastomp.game$"}, xvfb.display(), &rc);
            EXPECT_EQ(rc, 0) << "no window of class org.gigastomp.game";
        }
        // An exit code of 0 shows an orderly close, not a death by the signal. Callers read the
        // files the game wrote only after this wait.
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(20), 0) << log();
    }
    std::string file(const std::string& name) { return testing::read_file(dir.file(name)); }
    // An ofstream does not create missing folders, so they are made first. The temporary stream
    // closes at the end of its statement, so the text is on disk before the game starts.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        std::ofstream(dir.file(name)) << text;
    }
};

TEST_F(WindowFiles, TheFirstRunWritesTheDefaultSettingsAndClosingRemembersTheWindow) {
    play_once();
    const std::string settings = file("config/gigastomp/settings.conf");
    // The whole file is compared with the formatted defaults; the two lines searched for after it
    // pin down defaults a player would notice.
    EXPECT_EQ(settings, format_settings({}));
    EXPECT_NE(settings.find("vsync = on"), std::string::npos);
    EXPECT_NE(settings.find("key.Space = Space"), std::string::npos);
    auto placement = parse_placement(file("state/gigastomp/window.conf"));
    ASSERT_TRUE(placement) << file("state/gigastomp/window.conf");
    // The default 1280x720 opened shrunk into the 1024-wide screen, and that is what is kept.
    EXPECT_EQ(placement->width, 1024);
    // The shape is kept: 720 * 1024 / 1280 = 576.
    EXPECT_EQ(placement->height, 576);
    EXPECT_FALSE(placement->fullscreen);
}

TEST_F(WindowFiles, ARememberedFullScreenComesBackInTheNextRun) {
    write("state/gigastomp/window.conf", format_placement({10, 20, 800, 600, true}));
    play_once("fullscreen");
    auto placement = parse_placement(file("state/gigastomp/window.conf"));
    ASSERT_TRUE(placement);
    EXPECT_TRUE(placement->fullscreen);
    EXPECT_EQ(placement->width, 800) << "the windowed size is kept through full screen";
    EXPECT_EQ(placement->height, 600);
}

TEST_F(WindowFiles, AWrongLineOfTheSettingsIsNamedAndTheFileKeptAsThePlayerWroteIt) {
    const std::string mine = "# mine\nvsync = sometimes\nkey.Space = J\n";
    write("config/gigastomp/settings.conf", mine);
    play_once();
    EXPECT_NE(log().find(dir.file("config/gigastomp/settings.conf") + ":2: vsync is on or off, not 'sometimes'"),
              std::string::npos)
        << log();
    // Compared whole: the player's comment and the wrong line both survive the run.
    EXPECT_EQ(file("config/gigastomp/settings.conf"), mine);
}

}  // namespace
}  // namespace gs::desktop
