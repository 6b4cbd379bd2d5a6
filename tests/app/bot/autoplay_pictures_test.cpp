// autoplay --pictures: a whole run leaves a PNG of each moment worth seeing, in the order they
// came, named in the summary; without the option nothing is drawn or written.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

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
    const char* names[] = {"01-menu.png",          "02-opening.png",        "03-break-up.png",
                           "04-base1-wrecked.png", "05-base1-restored.png", "06-creature-swing.png",
                           "07-base2-wrecked.png", "08-base2-restored.png", "09-creature-stomp.png",
                           "10-base3-wrecked.png", "11-base3-restored.png", "12-finale.png",
                           "13-complete.png"};
    std::string listed;
    for (const char* n : names) listed += std::string(listed.empty() ? "" : ", ") + n;
    EXPECT_NE(summary.find("pictures in " + dir.file("pictures") + ": " + listed + "\n"), std::string::npos) << summary;
    for (const char* n : names) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_file(&image, dir.file(std::string("pictures/") + n).c_str())) << n;
        EXPECT_EQ(image.width, 1280u) << n;
        png_image_free(&image);
    }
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
