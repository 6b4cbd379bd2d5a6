// A mission that can never show its end must not keep the bot playing for ever: a completion
// without its panel stops time, and the bot gives up by real time, not by game time alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/session.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

TEST(AutoplayGiveUp, AMissionWithoutItsCompletionPanelEndsInAClearGiveUp) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    std::string assets = dir.file("assets");
    fs::copy(testing::assets_without_opening(), assets, fs::copy_options::recursive);
    std::string scene = assets + "/scenes/Gameplay.scene.json";
    std::stringstream text;
    text << std::ifstream(scene).rdbuf();
    std::string s = text.str();
    const std::string from = "\"CompletePanel\": \"/Canvas/CompletePanel\"";
    auto at = s.find(from);
    ASSERT_NE(at, std::string::npos);
    s.replace(at, from.size(), "\"CompletePanel\": null");
    std::ofstream(scene) << s;

    auto opts = testing::game_options(dir.file("data"));
    opts.assets_dir = assets;
    ::testing::internal::CaptureStdout();
    int code = run_autoplay(opts, SessionOptions{});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(code, 0);
    EXPECT_NE(
        out.find("outcome: gave up: game time stood still for 60 s (time scale 0) and no panel ended the mission"),
        std::string::npos)
        << out;
}

}  // namespace
}  // namespace gs::cli
