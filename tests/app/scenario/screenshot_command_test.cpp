// The scenario command `screenshot FILE`: the current state drawn and written as PNG, a relative
// name under the data dir's screenshots/ folder, and a clear error when the file cannot be written.
#include <gtest/gtest.h>
#include <png.h>

#include <sstream>

#include "app/scenario/scenario.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

bool run(const std::string& text, const std::string& data_dir, std::string* out) {
    std::ostringstream o;
    bool ok = scenario::run_scenario_text("t.scn", text, game_options(data_dir), o);
    *out = o.str();
    return ok;
}

TEST(ScreenshotCommand, WritesTheDrawnFrameUnderTheDataDirsScreenshotsFolder) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    TempDir data;
    std::string out;
    ASSERT_TRUE(run("load Gameplay\nframes 30\nscreenshot \"shots/level.png\"\n", data.path(), &out)) << out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, data.file("screenshots/shots/level.png").c_str()));
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // The sky at the top, the ground at the bottom: a drawn level, not an empty picture.
    const uint8_t* top = &rgb[(5 * 1280 + 640) * 3];
    const uint8_t* bottom = &rgb[(715 * 1280 + 40) * 3];
    EXPECT_GT(top[2], top[1]) << "sky is bluish";
    EXPECT_GT(bottom[1], bottom[2]) << "ground is greenish";
}

TEST(ScreenshotCommand, FileThatCannotBeWrittenFailsItsLineNamingThePath) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    TempDir data;
    data.write("screenshots/taken", "a file, not a folder");
    std::string out;
    EXPECT_FALSE(run("load MainMenu\nscreenshot \"taken/shot.png\"\n", data.path(), &out));
    EXPECT_EQ(out.rfind("t.scn:2: ", 0), 0u) << out;
    EXPECT_NE(out.find(data.file("screenshots/taken")), std::string::npos) << out;
}

}  // namespace
}  // namespace gs::testing
