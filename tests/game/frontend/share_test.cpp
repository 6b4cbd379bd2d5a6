// The share button: one capture however often it is tapped in a frame, a PNG of exactly the frame
// that was drawn, named by local capture time, the share sheet's intent, and every failing step
// logged with the button working again after it.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "device/android/android_sim.h"
#include "device/clock/wall_clock.h"
#include "game/frontend/ShareChanged.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "support/pictures.h"
#include "support/time_zone.h"

namespace gs::testing {
namespace {

constexpr int64_t kCaptureMs = 1'935'817'689'250;  // 2031-05-06 07:08:09.25 UTC
constexpr const char* kCaptureName = "2031-05-06-070809.png";

render::Picture decode(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    render::Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    // 24-bit RGB as written: no alpha channel to drop.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

class Share : public ::testing::Test {
protected:
    TimeZone utc{"UTC"};
    TempDir data;
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;
    ShareChanged* share = nullptr;

    void start(bool editor = false, const char* panel = "CompletePanel", const std::string& data_dir = "") {
        auto o = game_options(data_dir.empty() ? data.path() : data_dir);
        o.editor = editor;
        engine = std::make_unique<engine::Engine>(o);
        engine->get<gs::engine::WallClock>().use_virtual(kCaptureMs);
        std::string error;
        ASSERT_TRUE(engine->load_scene_now("Gameplay", &error)) << error;
        engine->run_frames(2);
        GameObject* p = scene::find(std::string("/Canvas/") + panel);
        ASSERT_NE(p, nullptr);
        p->set_active(true);
        share = scene::find(std::string("/Canvas/") + panel + "/ShareButton")->get_component<ShareChanged>();
        ASSERT_NE(share, nullptr);
    }
    void tap() { ASSERT_TRUE(share->game_object().get_component<Button>()->press()); }
    /// Frames until the share has ended (the write runs in real time; frames keep pace with it).
    void finish() {
        for (int i = 0; i < 600 && share->isProcessing; ++i) engine->run_frame();
        ASSERT_FALSE(share->isProcessing) << "the share never ended";
    }
    /// Where a capture of that name goes: the data dir's screenshots/ folder.
    std::string shot(const std::string& name) const { return data.file("screenshots/" + name); }
    std::vector<engine::SharedIntent>& sheet() { return engine->get<gs::engine::AndroidSim>().share_sheet; }
};

TEST_F(Share, TwoTapsInOneFrameMakeOneCaptureWhosePngIsTheDrawnFrameAndOneIntent) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    start();
    // Drawn every frame, as a window's frames are: the capture reads back what step 7 drew.
    std::string why;
    engine->attach_backend(render::make_offscreen_backend(&why));
    ASSERT_NE(engine->backend(), nullptr) << why;
    tap();
    tap();
    EXPECT_TRUE(share->isProcessing);
    engine->run_frame();  // the capture, at the end of this frame
    render::Picture drawn = engine->backend()->read_pixels();
    finish();
    EXPECT_EQ(log.count("shareCall"), 1u);
    const std::string path = shot(kCaptureName);
    render::Picture file = decode(path);
    ASSERT_EQ(file.width, drawn.width);
    ASSERT_EQ(file.height, drawn.height);
    EXPECT_TRUE(file.rgb == drawn.rgb) << "the PNG differs from the frame that was drawn";
    // The panel is in the picture: its share button's blue beside the label.
    EXPECT_LT(difference(pixel(file, 500, 530), to_rgb({0.23f, 0.35f, 0.6f, 1})), 12);
    ASSERT_EQ(sheet().size(), 1u);
    EXPECT_EQ(sheet()[0].action, "android.intent.action.SEND");
    EXPECT_EQ(sheet()[0].type, "image/png");
    EXPECT_EQ(sheet()[0].text, share->shareText);
    EXPECT_EQ(sheet()[0].stream, "file://" + path);
}

TEST_F(Share, AFailedWriteIsLoggedWithItsStepAndPathAndTheButtonWorksAgain) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    start();
    // A folder where the picture's file would go: the file cannot be opened for writing.
    std::filesystem::create_directories(shot(kCaptureName));
    tap();
    finish();
    EXPECT_TRUE(log.contains("Share: cannot write PNG " + shot(kCaptureName) + ": opening the file"));
    EXPECT_TRUE(sheet().empty());
    engine->get<gs::engine::WallClock>().move_by_ms(1000);
    tap();
    finish();
    ASSERT_EQ(sheet().size(), 1u);
    EXPECT_EQ(sheet()[0].stream, "file://" + shot("2031-05-06-070810.png"));
}

// The share sheet hands the file to another app, which does not share our working folder.
TEST_F(Share, ARelativeDataDirStillGivesTheShareSheetAnAbsolutePath) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{was};
    for (const char* relative : {"rel/./data", "."}) {
        SCOPED_TRACE(relative);
        engine.reset();
        start(false, "CompletePanel", relative);
        sheet().clear();
        tap();
        finish();
        const std::string path =
            (std::filesystem::path(data.path()) / relative / "screenshots" / kCaptureName).lexically_normal().string();
        ASSERT_EQ(sheet().size(), 1u);
        EXPECT_EQ(sheet()[0].stream, "file://" + path);
        EXPECT_GT(decode(path).width, 0);
    }
}

TEST_F(Share, InsideTheDevelopmentEditorTheFileIsWrittenAndNothingOpens) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    start(/*editor=*/true);
    tap();
    finish();
    EXPECT_GT(decode(shot(kCaptureName)).width, 0);
    EXPECT_TRUE(sheet().empty());
    EXPECT_FALSE(log.contains("Share sheet"));
}

TEST_F(Share, ThePausePanelSharesWhileGameTimeStandsStill) {
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    start(false, "PausePanel");
    time::set_scale(0);
    tap();
    finish();
    EXPECT_EQ(sheet().size(), 1u);
}

TEST_F(Share, HidingThePanelMidShareLeavesTheButtonReadyForItsNextShowing) {
    start();
    tap();
    share->game_object().set_active(false);
    share->game_object().set_active(true);
    EXPECT_FALSE(share->isProcessing);
}

TEST(ShareFileName, IsTheLocalCaptureTimeToTheSecond) {
    struct Case {
        const char* tz;
        int64_t utc_ms;
        const char* name;
    };
    const Case cases[] = {
        {"UTC", 0, "1970-01-01-000000.png"},
        {"UTC", -1, "1969-12-31-235959.png"},
        {"UTC", 1'709'251'199'999, "2024-02-29-235959.png"},
        {"Europe/Berlin", 1'935'817'689'250, "2031-05-06-090809.png"},  // summer time, +2
        {"America/New_York", 946'683'000'000, "1999-12-31-183000.png"},
        {"Asia/Kathmandu", 946'683'000'000, "2000-01-01-051500.png"},  // +5:45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        TimeZone tz(c.tz);
        EXPECT_EQ(share::capture_file_name(c.utc_ms), c.name);
    }
}

}  // namespace
}  // namespace gs::testing
