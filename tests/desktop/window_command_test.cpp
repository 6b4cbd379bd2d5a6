// The command line's window: when play and run open one, and what they say when they cannot.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace gs::testing {
namespace {

// Each test starts the game's executable as a child process, with its output going to a file in a
// temporary folder, and judges it by exit code and by text found in that file. The codes expected
// are 1 when no window can open, 2 when options clash or do not belong to the command, and 0 when
// the scenario passes. The first two tests hand the child an empty display; the last needs an X
// server and xdotool, and skips without them. Output is searched only after the child has ended.
TEST(WindowCommand, WindowWithoutADisplayIsAClearErrorAndExitOne) {
    TempDir dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"play", "--window"}, {"run", "--window", "x.scn"}}) {
        // The program goes in front, which makes args[1] the command word that a failure prints.
        args.insert(args.begin(), GIGASTOMP_EXE);
        args.insert(args.end(), {"--data-dir", dir.path()});
        Spawned game(args, "", dir.file("out.log"));
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.wait(10), 1) << args[1];
        std::string out = read_file(dir.file("out.log"));
        EXPECT_NE(out.find("no display to open a window on (DISPLAY or WAYLAND_DISPLAY)"), std::string::npos) << out;
        EXPECT_EQ(out.find("playing headless"), std::string::npos) << "--window never falls back to the bot";
    }
}

TEST(WindowCommand, WindowOptionsThatContradictOrDoNotApplyAreUsageErrors) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"play", "--window", "--headless"}, "--window and --headless exclude each other"},
        {{"autoplay", "--window"}, "--window is an option of play and run"},
        {{"run", "--headless", "x.scn"}, "--headless is an option of play"},
        {{"play", "--headless", "--no-vsync"}, "--vsync and --no-vsync are for the window, not --headless"},
        {{"autoplay", "--vsync"}, "--vsync is an option of play and run"},
    };
    // Taken by reference because the program's path is inserted into the case's own list;
    // c.args[1] is then the command.
    for (Case& c : cases) {
        c.args.insert(c.args.begin(), GIGASTOMP_EXE);
        Spawned game(c.args, "", dir.file("out.log"));
        EXPECT_EQ(game.wait(10), 2) << c.args[1];
        std::string out = read_file(dir.file("out.log"));
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST(WindowCommand, RunWindowShowsTheScenarioAtItsRealSpeed) {
    Xvfb xvfb;
    if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    TempDir dir;
    // 1.5 s of game time at 20 frames a second.
    dir.write("walk.scn", "load \"MainMenu\"\nwait 1.5\nexpect scene == \"MainMenu\"\n");
    // Started before the child is, so the time measured includes its start-up and only a lower
    // bound can be checked.
    auto start = std::chrono::steady_clock::now();
    Spawned game(
        {GIGASTOMP_EXE, "run", "--window", "--fps", "20", dir.file("walk.scn"), "--data-dir", dir.file("data")},
        xvfb.display(), dir.file("out.log"));
    std::string geometry;
    // Polled while the scenario plays, since the window is gone once the child exits. An empty
    // answer means that the window is not up yet.
    EXPECT_TRUE(wait_until(
        [&] {
            geometry = run_on({"xdotool", "search", "--name", "^Gigastomp$", "getwindowgeometry"}, xvfb.display());
            return !geometry.empty();
        },
        5))
        << read_file(dir.file("out.log"));
    EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;
    EXPECT_EQ(game.wait(10), 0) << read_file(dir.file("out.log"));
    // The scenario's 30 frames at 20 a second take 1.5 s; the bound of 1.4 leaves a little slack.
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Shown frame by frame at the target rate, not run through as fast as the machine goes.
    EXPECT_GE(took, 1.4);
    EXPECT_NE(read_file(dir.file("out.log")).find("PASS " + dir.file("walk.scn")), std::string::npos);
}

}  // namespace
}  // namespace gs::testing
