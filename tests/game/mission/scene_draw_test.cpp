// The gameplay level as a player sees it: gathered from the world and drawn offscreen.
#include <gtest/gtest.h>

#include "engine/graphics/frame_gather.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class SceneDrawTest : public GameplayTest {
protected:
    // Where the monster's middle lands on the picture.
    bool monster_on_screen(float* x, float* y) {
        const engine::Screen& s = engine->input().screen();
        return render::world_to_screen(engine->last_frame().camera, s.width, s.height,
                                       monster().position() + Vec3{0, 3, 0}, x, y);
    }
};

TEST_F(SceneDrawTest, MonsterIsDrawnInItsColourNearTheMiddleOfTheLowerHalf) {
    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({320, 180, 96});
    load();
    frames(90);  // the camera follows with a lag: let it settle behind the monster
    render::Picture p = draw_frame();
    ASSERT_EQ(p.width, 320);
    float x = 0, y = 0;
    ASSERT_TRUE(monster_on_screen(&x, &y));
    EXPECT_GT(x, 320 * 0.35f);
    EXPECT_LT(x, 320 * 0.65f);
    EXPECT_GT(y, 180 * 0.5f);
    EXPECT_LT(y, 180 * 0.9f);
    // The monster is green: green leads there, well above the grey-blue sky and the dull ground.
    Rgb c = pixel(p, static_cast<int>(x), static_cast<int>(y));
    EXPECT_GT(c.g, c.r + 20) << c.r << "," << c.g << "," << c.b;
    EXPECT_GT(c.g, c.b + 20) << c.r << "," << c.g << "," << c.b;
    // The sky fills the top row.
    EXPECT_LE(difference(pixel(p, 5, 0), to_rgb(engine->last_frame().sky)), 6);
}

TEST_F(SceneDrawTest, WalkingTheMonsterForwardChangesTheFrame) {
    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({320, 180, 96});
    load();
    render::Picture before = draw_frame();
    Vec3 start = monster().position();
    engine->input().set_axis("Vertical", 1);
    frames(60);
    engine->input().set_axis("Vertical", 0);
    ASSERT_GT(distance(monster().position(), start), 3.0f) << "the monster did not walk";
    render::Picture after = draw_frame();
    int changed = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) changed += difference(pixel(before, x, y), pixel(after, x, y)) > 24;
    EXPECT_GT(changed, before.width * before.height / 50) << "of " << before.width * before.height;
}

TEST_F(SceneDrawTest, QualityLevelsDrawAtTheirOwnScaleWithShadowsFromMediumUp) {
    struct Case {
        int level;
        float scale;
        bool shadows;
    };
    for (Case c : {Case{0, 0.5f, false}, Case{1, 0.5f, false}, Case{2, 0.75f, true}, Case{3, 1.0f, true}}) {
        engine::QualityLook q = engine::quality_look(c.level);
        EXPECT_EQ(q.resolution_scale, c.scale) << c.level;
        EXPECT_EQ(q.shadows, c.shadows) << c.level;
    }
    EXPECT_GT(engine::quality_look(0).particle_stride, engine::quality_look(3).particle_stride);

    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({320, 180, 96});
    load();
    frames(90);
    render::Picture pic[2];
    for (int i = 0; i < 2; ++i) {
        render::set_quality_level(i == 0 ? 0 : 3);
        pic[i] = draw_frame();
        EXPECT_EQ(engine->last_frame().resolution_scale, i == 0 ? 0.5f : 1.0f);
    }
    // The monster's shadow on the ground around its feet, in the lower half: darker at high
    // quality, where shadows are drawn, than at low.
    int shaded = 0;
    for (int y = 90; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            Rgb lo = pixel(pic[0], x, y), hi = pixel(pic[1], x, y);
            shaded += (lo.r + lo.g + lo.b) - (hi.r + hi.g + hi.b) > 60;
        }
    // Edges alone (the coarser picture) differ at about 150 pixels here; the shadow adds some 450.
    EXPECT_GT(shaded, 350);
}

TEST_F(SceneDrawTest, HeadlessFramesDrawNothingUntilABackendIsAttached) {
    load();
    frames(2);
    EXPECT_TRUE(engine->last_frame().meshes.empty());
    GS_NEED_OFFSCREEN(gl);
    (void)gl;
    std::string error;
    std::unique_ptr<render::Backend> own = render::make_offscreen_backend(&error);
    ASSERT_TRUE(own) << error;
    render::Backend* raw = own.get();
    engine->attach_backend(std::move(own));
    frames(1);
    EXPECT_GT(engine->last_frame().meshes.size(), 100u) << "the whole level's parts";
    EXPECT_GT(raw->read_pixels().width, 0);
}

}  // namespace
}  // namespace gs::testing
