// Two whole autoplay runs against the project's own configuration service on loopback, over one
// data dir: the first fetches and stores the sample sheet's row and downloads its pictures, the
// second meets the update prompt (the stored 1.1 against the build's 1.0) and says "Later".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/cli/session.h"
#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "game/services/MoreGame.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"
#include "tools/config_server/config_server.h"

namespace gs::cli {
namespace {

TEST(AutoplayConfig, TheFirstRunStoresTheRowAndTheSecondDeclinesTheUpdate) {
    testing::TempDir dir;
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    // The client's copy of the password ends in a newline and the server's does not, so the runs
    // succeed only if the line end is dropped on reading.
    dir.write("data/config-password", "run-secret\n");
    std::string error;
    auto server = config_server::ConfigServer::create(
        {.sheet_dir = std::string(GIGASTOMP_SOURCE_ASSETS) + "/config/gigastomp", .password = "run-secret"}, error);
    ASSERT_TRUE(server) << error;
    std::thread serving([&] { server->run(); });

    // Each run gets a log capture of its own, so what the second run is checked for cannot come
    // from the first.
    auto run = [&](engine::LogCapture& log) {
        auto opts = testing::game_options(data);
        opts.ads = engine::AdMode::Ready;
        opts.config_url_override = "http://127.0.0.1:" + std::to_string(server->port()) + "/exec";
        ::testing::internal::CaptureStdout();
        int code = run_autoplay(opts, {});
        std::string summary = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << summary;
        EXPECT_NE(summary.find("outcome: won and quit"), std::string::npos) << summary;
        // The password must not reach any log line, whichever part of the run wrote it.
        for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("run-secret"), std::string::npos) << l.text;
    };
    {
        engine::LogCapture log;
        run(log);
        EXPECT_TRUE(log.contains("cubdle identifier org.gigastomp.game"));
        EXPECT_TRUE(log.contains("version 1.1"));
        const std::string images = "http://127.0.0.1:" + std::to_string(server->port()) + "/images/";
        EXPECT_TRUE(log.contains("ImageURL:" + images + "tinytanks.png"));
        EXPECT_TRUE(log.contains("ImageURL:" + images + "rockets.png"));
        // This run fetches 1.1 but is offered nothing: the prompt goes by what an earlier run
        // stored.
        EXPECT_FALSE(log.contains("Autoplay: an update is offered"));
        EXPECT_FALSE(log.contains("not used as an image"));
        // Stops here on a wrong count, since the loop below would pass over an empty list without
        // checking a picture.
        ASSERT_EQ(MoreGame::moreGameImage.size(), 2u);
        for (const auto& image : MoreGame::moreGameImage)
            EXPECT_EQ(image.width, 64) << "the sample pictures are real PNGs";
        EXPECT_EQ(MoreGame::MoreGameLinks.size(), 2u);
    }
    {
        // Opened between the runs to see what reached the disk, and closed at the end of the block
        // before the second run uses the same file.
        engine::PrefStore store((std::filesystem::path(data) / "prefs.sqlite").string());
        EXPECT_EQ(store.get("Version")->s, "1.1");
        // The sheet's placeholder for the server's address has to be filled in before the link is
        // stored.
        EXPECT_EQ(store.get("MoreGameImageLink")->s.find("{server}"), std::string::npos);
    }
    {
        engine::LogCapture log;
        run(log);
        EXPECT_TRUE(log.contains("Autoplay: press /UpDateGame/Canvas/UpdatePopup/btnCancel"));
        EXPECT_TRUE(log.contains("Autoplay: an update is offered: Later"));
    }
    // Stopping comes first, because join waits for run() to return; a thread still joinable when
    // destroyed would end the program.
    server->stop();
    serving.join();
}

}  // namespace
}  // namespace gs::cli
