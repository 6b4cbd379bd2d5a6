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

    render::Picture with = draw_frame();
    keep_picture(with, "soldier-tracer");
    ai->muzzle->clear();
    render::Picture without = draw_frame();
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

// Where the soldier's own drawing shows: the frame with it against the frame without it.
bool drawn_at(const render::Picture& with, const render::Picture& without, float x, float y) {
    if (x < 0 || y < 0 || x >= static_cast<float>(with.width) || y >= static_cast<float>(with.height)) return false;
    return difference(pixel(with, static_cast<int>(x), static_cast<int>(y)),
                      pixel(without, static_cast<int>(x), static_cast<int>(y))) > 40;
}

TEST_F(SoldierDrawTest, ASoldierStruckButNotKilledFallsStaysDownWithoutFiringAndIsRemovedFourSecondsLater) {
    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({960, 540, 96});
    load();
    scene::find("/CutScenes/OpeningCutScene")->set_active(false);
    for (GameObject* o : {&monster(), scene::find("/MainCamera")}) o->set_active(true);
    scene::find("/Canvas")->set_active(false);  // no button over the soldier
    GameObject* soldier = scene::find("/Soldiers/Base1_Soldier2");
    soldier->set_active(true);
    Ref<GameObject> kept(soldier);
    auto* ai = soldier->get_component<SoldierAI>();
    auto* health = soldier->get_component<CharacterHealth>();
    auto* look = soldier->get_component<Renderer>();
    // Beside it, looking past it: the camera behind the monster sees it fall across the view.
    monster().set_position(soldier->position() + Vec3{-6, 0, 0});
    monster().set_rotation({});
    frames(90);  // the camera settles behind the monster, and the soldier has opened fire
    ASSERT_GT(ai->shots_fired(), 0);
    ASSERT_FALSE(ai->is_down());

    // Its chest, standing: drawn there.
    const Vec3 feet = soldier->position();
    auto shows_soldier = [&](Vec3 at, const char* picture) {
        ai->muzzle->clear();
        render::Picture with = draw_frame();
        keep_picture(with, picture);
        look->set_enabled(false);
        render::Picture without = draw_frame();
        look->set_enabled(true);
        float x = 0, y = 0;
        return on_screen(at, &x, &y) && drawn_at(with, without, x, y);
    };
    ASSERT_TRUE(shows_soldier(feet + Vec3{0, 1.25f, 0}, "soldier-standing")) << "the soldier is in view";

    // One blow of the monster's blade: it takes it and lives.
    const float blade = monster().get_component<CharacterMotor>()->weapon->damage;
    health->apply_damage(blade);
    ASSERT_TRUE(health->is_alive());
    const int shots = ai->shots_fired();
    frames(30);
    EXPECT_TRUE(ai->is_down());
    EXPECT_LT(soldier->up().y, 0.01f) << "lying on the ground";
    Vec3 away = soldier->position() - monster().position();
    away.y = 0;
    EXPECT_GT(dot(soldier->up(), away.normalized()), 0.9f) << "it faced the monster: knocked away from it";
    EXPECT_FALSE(shows_soldier(feet + Vec3{0, 1.25f, 0}, "soldier-struck")) << "no longer standing";
    EXPECT_TRUE(shows_soldier(soldier->position() + soldier->up() * 1.25f, "soldier-struck"))
        << "its body on the ground beyond its feet";

    // Down until it is taken away, 4 seconds after the blow, with no shot in between.
    frames(4 * 60 - 30 - 6);
    ASSERT_NE(kept.get(), nullptr) << "still there just before";
    EXPECT_TRUE(ai->is_down());
    EXPECT_LT(soldier->up().y, 0.01f);
    EXPECT_EQ(ai->shots_fired(), shots);
    frames(12);
    EXPECT_EQ(kept.get(), nullptr) << "removed 4 seconds after the blow";
}

}  // namespace
}  // namespace gs::testing
