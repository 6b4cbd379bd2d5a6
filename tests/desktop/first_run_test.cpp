// A new player's first minute in the window, end to end: the real game on the test's own X server,
// driven through xdotool by clicks and keys at the places a person sees, and judged by F12's
// pictures of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/web/web.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace gs::testing {
namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

struct Shot {
    web::Image img;
    Rgb at(int x, int y) const {
        const uint8_t* p =
            &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    /// The share of pixels (every 4th row and column) that differ clearly from `o`'s, in the
    /// rectangle x0..x1 × y0..y1 (all of the picture by default).
    double changed_from(const Shot& o, int x0 = 0, int y0 = 0, int x1 = 1280, int y1 = 720) const {
        int n = 0, changed = 0;
        for (int y = y0; y < std::min(y1, img.height); y += 4)
            for (int x = x0; x < std::min(x1, img.width); x += 4, ++n)
                if (at(x, y).distance(o.at(x, y)) > 30) ++changed;
        return n ? static_cast<double>(changed) / n : 0;
    }
};

class WindowEndToEnd : public ::testing::Test {
protected:
    Xvfb xvfb;
    TempDir dir;
    std::unique_ptr<Spawned> game;
    size_t shots_seen = 0;

    void SetUp() override {
        if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
        if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
        // The run's log goes to a state folder of the test's own, never the user's.
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);  // the settings file too
        game = std::make_unique<Spawned>(std::vector<std::string>{GIGASTOMP_EXE, "play", "--window", "--ads", "ready",
                                                                  "--data-dir", dir.file("data")},
                                         xvfb.display(), dir.file("game.log"));
        ASSERT_TRUE(wait_until([&] { return log().find("Window: 1280x720 pixels") != std::string::npos; }, 10))
            << log();
        xdo({"mousemove", "640", "360"});  // no window manager: keys go to the window under the pointer
    }
    std::string log() { return read_file(dir.file("game.log")); }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        int rc = 0;
        run_on(args, xvfb.display(), &rc);
        ASSERT_EQ(rc, 0) << args[1];
    }
    void click(int x, int y) { xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
    /// F12, then the picture it wrote.
    Shot shot() {
        xdo({"key", "F12"});
        std::string path;
        EXPECT_TRUE(wait_until(
            [&] {
                std::string text = log();
                size_t at = 0, seen = 0;
                while ((at = text.find("Screenshot: ", at)) != std::string::npos) {
                    size_t end = text.find('\n', at);
                    if (++seen > shots_seen) path = text.substr(at + 12, end - at - 12);
                    at = end;
                }
                return !path.empty();
            },
            5))
            << log();
        ++shots_seen;
        Shot s;
        std::string why;
        EXPECT_EQ(path.rfind(dir.file("data/screenshots/screenshot-"), 0), 0u) << path;
        s.img = engine::decode_image(read_file(path), why);
        EXPECT_EQ(s.img.width, 1280) << path << why;
        return s;
    }
    /// Takes pictures until `pred` holds for one (at most `seconds`).
    template <class Pred>
    Shot shot_until(Pred pred, double seconds, const char* what) {
        Shot s;
        bool ok = wait_until(
            [&] {
                s = shot();
                return s.img.width == 1280 && pred(s);
            },
            seconds);
        EXPECT_TRUE(ok) << "never saw " << what;
        return s;
    }
};

const Rgb kAcceptGreen{51, 153, 76};  // the consent's accept button
const Rgb kPlayOrange{242, 141, 30};  // the menu's play buttons

TEST_F(WindowEndToEnd, ConsentMenuPlayWalkAttackAndPauseAsANewPlayerDoes) {
    // The consent question, its accept button on the left.
    shot_until([](const Shot& s) { return s.at(470, 480).distance(kAcceptGreen) < 40; }, 5, "the consent popup");
    click(470, 500);
    // The menu's welcome panel, its play button in the middle; then the menu's own play button.
    shot_until([](const Shot& s) { return s.at(640, 345).distance(kPlayOrange) < 40; }, 5, "the welcome panel");
    click(640, 360);
    shot_until(
        [](const Shot& s) {
            return s.at(640, 200).distance(kPlayOrange) < 40 && s.at(640, 345).distance(kPlayOrange) < 40;
        },
        5, "the main menu");
    click(640, 213);
    // The mission: once the opening hands over, the monster is the player's.
    ASSERT_TRUE(wait_until([&] { return log().find("Enable Player 1") != std::string::npos; }, 20)) << log();
    shot_until(
        [](const Shot& s) {
            Rgb attack = s.at(1130, 600);
            return attack.r > 150 && attack.g < 100 && attack.b < 100;
        },
        10, "the HUD's attack button");
    // The camera settles behind the monster as it forms: wait for two pictures in a row alike
    // where the base ahead stands, above the monster's head.
    auto ahead = [](const Shot& a, const Shot& b) { return a.changed_from(b, 440, 110, 840, 330); };
    Shot idle = shot(), still = shot();
    for (int i = 0; i < 40 && ahead(still, idle) > 0.03; ++i) {
        idle = still;
        still = shot();
    }
    xdo({"keydown", "w"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    xdo({"keyup", "w"});
    Shot walked = shot();
    double idle_change = ahead(still, idle), walk_change = ahead(walked, still);
    EXPECT_GT(walk_change, 0.1) << "walking brings the base ahead closer";
    EXPECT_GT(walk_change, 3 * idle_change) << "idle " << idle_change << ", walked " << walk_change;
    xdo({"key", "space"});
    xdo({"key", "Escape"});
    // The pause panel: one window colour across the middle, where the scene showed before.
    Shot paused = shot_until(
        [](const Shot& s) {
            Rgb c = s.at(370, 250);
            for (auto [x, y] : {std::pair{910, 250}, {370, 450}, {910, 450}, {370, 360}})
                if (s.at(x, y).distance(c) > 12) return false;
            return true;
        },
        5, "the pause panel");
    EXPECT_GT(paused.at(370, 360).distance(walked.at(370, 360)) + paused.at(910, 450).distance(walked.at(910, 450)),
              60);
    EXPECT_GT(paused.changed_from(walked), 0.3) << "the panel and its dimmer cover the middle";
    game.reset();  // SIGTERM: the game ends as when its window is closed
    EXPECT_NE(log().find("Window closed"), std::string::npos) << log();
    // The same lines in the run's own log file.
    std::vector<std::filesystem::path> runs;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("state/gigastomp")))
        if (e.path().extension() == ".log") runs.push_back(e.path());  // window.conf is there too
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(read_file(runs[0].string()).find("Window closed"), std::string::npos);
    EXPECT_NE(read_file(runs[0].string()).find("Enable Player 1"), std::string::npos);
}

}  // namespace
}  // namespace gs::testing
