// autoplay --pictures: a whole run leaves a PNG of each moment worth seeing, in the order they
// came, named in the summary; without the option nothing is drawn or written.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <vector>

#include "app/cli/session.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

std::string autoplay(const std::string& data_dir, cli::SessionOptions session, int* code) {
    engine::EngineOptions opts = game_options(data_dir);
    opts.assets_dir = GIGASTOMP_SOURCE_ASSETS;  // with the opening, which has a picture of its own
    opts.ads = engine::AdMode::Ready;
    engine::LogCapture log;
    ::testing::internal::CaptureStdout();
    *code = cli::run_autoplay(opts, session);
    return ::testing::internal::GetCapturedStdout();
}

TEST(AutoplayPictures, DyingRunLeavesEachMomentInOrder) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    TempDir dir;
    int code = 1;
    std::string summary = autoplay(dir.file("data"), {.die = true, .pictures_dir = dir.file("pictures")}, &code);
    EXPECT_EQ(code, 0) << summary;
    const char* names[] = {
        "01-menu.png",          "02-menu-720x1280.png",     "03-opening.png",        "04-layout-saved.png",
        "05-hud-720x1280.png",  "06-soldier-firing.png",    "07-break-up.png",       "08-revive-ad.png",
        "09-base1-wrecked.png", "10-base1-restoring.png",   "11-base1-restored.png", "12-way-to-base2.png",
        "13-base2-wrecked.png", "14-base2-restored.png",    "15-creature-swing.png", "16-creature-stomp.png",
        "17-hit-flash.png",     "18-base3-wrecked.png",     "19-base3-restored.png", "20-finale.png",
        "21-complete.png",      "22-sound-first-minute.png"};
    std::string listed;
    for (const char* n : names) listed += std::string(listed.empty() ? "" : ", ") + n;
    EXPECT_NE(summary.find("pictures in " + dir.file("pictures") + ": " + listed + "\n"), std::string::npos) << summary;
    for (const char* n : names) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_file(&image, dir.file(std::string("pictures/") + n).c_str())) << n;
        EXPECT_EQ(image.width, std::string(n).find("720x1280") == std::string::npos ? 1280u : 720u) << n;
        png_image_free(&image);
    }
    // The strip of the first minute: the menu's theme, then the level's music and what the monster
    // does in it, heard all the way along, on both sides and nowhere near full scale.
    png_image strip{};
    strip.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&strip, dir.file("pictures/22-sound-first-minute.png").c_str()));
    strip.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(strip));
    ASSERT_TRUE(png_image_finish_read(&strip, nullptr, rgb.data(), 0, nullptr));
    const int w = static_cast<int>(strip.width), h = static_cast<int>(strip.height);
    // Sound is drawn in blues; the ten-second marks are grey.
    auto lit = [&](int x, int y) {
        const uint8_t* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return px[2] > 100 && px[0] < 150;
    };
    int heard_left = 0, heard_right = 0, clipped = 0;
    for (int x = 0; x < w; ++x) {
        heard_left += lit(x, h / 2 - 3);
        heard_right += lit(x, h / 2 + 3);
        clipped += lit(x, 0) || lit(x, h - 1);
    }
    EXPECT_GT(heard_left, w * 3 / 4);  // the level's loop has its rests
    EXPECT_GT(heard_right, w * 3 / 4);
    EXPECT_EQ(clipped, 0);
}

TEST(AutoplayPictures, WithoutTheOptionNoPictureIsTaken) {
    TempDir dir;
    int code = 1;
    std::string summary = autoplay(dir.file("data"), {}, &code);
    EXPECT_EQ(code, 0) << summary;
    EXPECT_EQ(summary.find("pictures"), std::string::npos) << summary;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".png") << e.path();
}

}  // namespace
}  // namespace gs::testing
