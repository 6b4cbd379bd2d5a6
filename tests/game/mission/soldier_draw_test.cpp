// Soldiers' fire as a player sees it: the level drawn offscreen the frame a soldier shoots.
#include <gtest/gtest.h>

#include "kits/character/character.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class SoldierDrawTest : public GameplayTest {
protected:
    render::Picture draw() {
        std::string error;
        render::Backend* b = engine->draw_now(&error);
        EXPECT_TRUE(b) << error;
        return b ? b->read_pixels() : render::Picture{};
    }
    bool on_screen(Vec3 at, float* x, float* y) {
        const engine::Screen& s = engine->input().screen();
        return render::world_to_screen(engine->last_frame().camera, s.width, s.height, at, x, y);
    }
};

TEST_F(SoldierDrawTest, ASoldierThatSeesTheMonsterFiresWithinItsReactionTimeAndItsTracerIsDrawn) {
    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({640, 360, 96});
    load();
    // Straight to the fight: no opening cutscene, base one's soldiers out, the monster among them.
    scene::find("/CutScenes/OpeningCutScene")->set_active(false);
    for (GameObject* o : {&monster(), scene::find("/MainCamera"), scene::find("/Canvas/HUD")}) o->set_active(true);
    GameObject* soldier = scene::find("/Soldiers/Base1_Soldier2");
    soldier->set_active(true);
    auto* ai = soldier->get_component<SoldierAI>();
    monster().set_position(soldier->position() + Vec3{-6, 0, -12});
    frames(1);
    ASSERT_TRUE(ai->sees_target()) << "nothing stands between them";
    int waited = 0;
    while (ai->shots_fired() == 0 && waited < 60) {
        frames(1);
        ++waited;
    }
    ASSERT_EQ(ai->shots_fired(), 1);
    EXPECT_LE(waited, 25) << "fired within its reaction time of seeing the monster";

    render::Picture with = draw();
    keep_picture(with, "soldier-tracer");
    ai->muzzle->clear();
    render::Picture without = draw();
    // Along the middle of the tracer the picture is lit up, warm, by the streak.
    Vec3 from = ai->last_shot_from(), to = ai->last_shot_to();
    int lit = 0, looked = 0;
    for (float t : {0.3f, 0.4f, 0.5f, 0.6f, 0.7f}) {
        float x = 0, y = 0;
        if (!on_screen(from + (to - from) * t, &x, &y) || x < 0 || y < 0 || x >= 640 || y >= 360) continue;
        ++looked;
        Rgb a = pixel(with, static_cast<int>(x), static_cast<int>(y));
        Rgb b = pixel(without, static_cast<int>(x), static_cast<int>(y));
        if (a.r + a.g > b.r + b.g + 80 && a.r >= a.b) ++lit;
    }
    ASSERT_GE(looked, 3) << "the tracer is in view";
    EXPECT_GE(lit, looked - 1) << "the tracer is drawn along its way";
}

}  // namespace
}  // namespace gs::testing
