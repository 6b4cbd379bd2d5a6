// The main menu as a player meets its controls: the backdrop drawn upright at 9:16 and
// letterboxed, the monster turned by its button and by one finger, the drag threshold taken from
// the screen's density and the frame-rate cap.
#include <cstdlib>

#include "engine/input/input.h"
#include "game/controls/Look.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "render/png_write.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class MenuControls : public GameTest {
protected:
    void load(engine::Screen screen = {640, 360, 96}) {
        engine->input().set_screen(screen);
        ASSERT_TRUE(engine->load_scene_now("MainMenu")) << engine->last_load_error();
    }
    static GameObject& monster() { return *scene::find("/Backdrop/Monster"); }
};

TEST_F(MenuControls, TheMainCameraIsUprightAndTheWindowLetterboxesIt) {
    GS_NEED_OFFSCREEN(gl);
    load();
    frames(1);
    Camera* cam = render::main_camera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(&cam->game_object(), scene::find("/Backdrop/Camera"));
    EXPECT_FLOAT_EQ(cam->aspect, 0.5625f);
    EXPECT_EQ(time::sleep_timeout(), time::kNeverSleep);
    // Past the welcome, which covers the whole menu.
    scene::find("/Canvas/WelcomePanel")->set_active(false);
    frames(1);
    render::Picture p = draw_frame();
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 360);
    if (const char* dir = std::getenv("GS_TEST_PICTURES")) {
        std::string error;
        render::write_png(p, std::string(dir) + "/menu_letterbox.png", &error);
    }
    // 360 × 9 / 16 = 202.5 pixels of scene in the middle: the sky shows there, and the bars at the
    // sides are darker than it, under the same see-through menu background.
    const int middle = 320, bar_left = 60, bar_right = 580, row = 20;
    Rgb sky = pixel(p, middle, row), left = pixel(p, bar_left, row), right = pixel(p, bar_right, row);
    EXPECT_GT(sky.r + sky.g + sky.b, left.r + left.g + left.b + 60);
    EXPECT_LE(difference(left, right), 6);
    // The scene ends at its edges: just inside the picture differs from just outside it.
    const int edge = (640 - 203) / 2;
    EXPECT_GT(difference(pixel(p, edge + 3, row), pixel(p, edge - 3, row)), 30);
    EXPECT_LE(difference(pixel(p, edge - 3, row), left), 6);
}

TEST_F(MenuControls, TheTurnButtonTurnsTheBackdropsMonsterAnEighthPerPress) {
    load();
    frames(1);
    float yaw = monster().local_rotation().to_euler().y;
    auto* turn = scene::find("/Canvas/RotateMonster")->get_component<Button>();
    ASSERT_TRUE(turn->press());
    ASSERT_TRUE(turn->press());
    EXPECT_NEAR(std::fmod(monster().local_rotation().to_euler().y - yaw + 360, 360.0f), 90, 1e-2f);
}

TEST_F(MenuControls, OneFingerOnTheScreenSpinsTheMonsterWhileItStaysDown) {
    load({1280, 720, 96});
    frames(1);
    float yaw = monster().local_rotation().to_euler().y;
    // 300 across and 400 up from the bottom-left corner: 500 pixels, a degree a frame.
    engine->input().push_pointer({engine::PointerEvent::Kind::Down, 1, 300, 720 - 400});
    frames(30);
    EXPECT_NEAR(std::fmod(monster().local_rotation().to_euler().y - yaw + 360, 360.0f), 30, 0.05f);
    engine->input().push_pointer({engine::PointerEvent::Kind::Up, 1, 300, 720 - 400});
    frames(1);
    float after = monster().local_rotation().to_euler().y;
    frames(10);
    EXPECT_NEAR(monster().local_rotation().to_euler().y, after, 1e-3f);
}

TEST_F(MenuControls, AtStartTheDragThresholdFollowsTheScreensDensityAndTheFrameRateIsCapped) {
    struct Case {
        float dpi;
        int pixels;
    } cases[] = {{96, 8}, {160, 13}, {420, 34}, {480, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        load({1280, 720, c.dpi});
        frames(1);
        EXPECT_EQ(ui::drag_threshold(), c.pixels);
        EXPECT_EQ(time::target_frame_rate(), 60);
    }
}

}  // namespace
}  // namespace gs::testing
