// The monster of the gameplay level steered as a player steers it: the stick (and W) read against
// the third-person camera's view, the camera trailing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/frame_gather.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

Vec3 ground_unit(Vec3 v) {
    v.y = 0;
    return v.normalized();
}

class Steering : public GameplayTest {
protected:
    void stick(float x, float y) {
        engine->input().set_axis("Horizontal", x);
        engine->input().set_axis("Vertical", y);
    }
    GameObject& camera() { return gm().ThirdPerson_Camera->game_object(); }
    /// Holds the stick right, a frame at a time, until the camera has swung `degrees` round to the
    /// right after the monster: the frames that took, or -1 when `most` were not enough. Counted
    /// turn by turn, so where in a circle the view happens to be at some moment does not matter.
    int hold_right_until_the_view_turned(float degrees, int most) {
        auto yaw = [](Vec3 f) { return std::atan2(f.x, f.z) * 180 / 3.14159265f; };
        float turned = 0, last = yaw(camera().forward());
        stick(1, 0);
        for (int i = 1; i <= most; ++i) {
            frames(1);
            const float now = yaw(camera().forward());
            turned += std::remainder(now - last, 360.0f);
            last = now;
            if (turned >= degrees) return i;
        }
        return -1;
    }
};

TEST_F(Steering, AfterTheCameraHasTurnedTheSticksUpWalksTheMonsterWhereTheCameraLooks) {
    load();
    ASSERT_TRUE(gm().ThirdPerson_Camera.get());
    frames(120);  // the opening settles; the camera stands behind the monster
    ASSERT_GT(dot(ground_unit(camera().forward()), {0, 0, 1}), 0.95f) << "looking along the level's +z";
    // Holding right walks the monster round, and the camera swings after it: a quarter turn within
    // two seconds.
    ASSERT_GT(hold_right_until_the_view_turned(90, 120), 0);
    stick(0, 0);
    frames(1);
    const Vec3 view = ground_unit(camera().forward());
    ASSERT_LT(dot(view, {0, 0, 1}), 0.5f) << "the camera has turned away from the level's +z";
    // Up now walks along that view, not along the world's +z.
    stick(0, 1);
    const Vec3 before = monster().position();
    frames(30);
    const Vec3 walked = ground_unit(monster().position() - before);
    ASSERT_GT(distance(monster().position(), before), 2.0f) << "the monster walked";
    EXPECT_GT(dot(walked, view), 0.98f);
    EXPECT_GT(dot(ground_unit(monster().forward()), view), 0.95f) << "and turned to face its way";
    stick(0, 0);
}

// Steering sideways turns the view with the monster: a second of right swings the camera round
// after the monster's new heading by more than 60 degrees (trailing on its leash alone, it turns
// less than 40), so a way marker at the side comes ahead soon.
TEST_F(Steering, HoldingRightSwingsTheCameraRoundWithTheMonster) {
    load();
    frames(120);
    const Vec3 start = ground_unit(camera().forward());
    stick(1, 0);
    frames(60);
    stick(0, 0);
    ASSERT_LT(dot(ground_unit(monster().forward()), start), 0.5f) << "the monster turned";
    EXPECT_LT(dot(ground_unit(camera().forward()), start), 0.5f) << "and the view with it";
}

// But not so fast that a player overshoots what they turn towards: a second of right swings the
// view well under half a turn.
TEST_F(Steering, HoldingRightTurnsTheViewSlowlyEnoughToAimWith) {
    load();
    frames(120);
    EXPECT_EQ(hold_right_until_the_view_turned(150, 60), -1) << "150 degrees within a second";
    stick(0, 0);
}

// A tree between the following camera and the monster is cut away from the frame it draws, trunk
// and crown, so the player never loses the monster behind it; one beside the way stays, and a frame
// drawn from another eye (a cutscene's camera) cuts nothing.
TEST_F(Steering, ATreeBetweenTheCameraAndTheMonsterIsCutAwayTrunkAndCrown) {
    load();
    frames(120);
    const Vec3 eye = camera().position(), at = monster().position();
    auto plant = [](const char* name, Vec3 p) {
        GameObject* o = scene::create(name);
        o->set_position(p);
        o->add_component<Renderer>()->mesh = "tree";
        return o;
    };
    const Vec3 half = eye + (at - eye) * 0.5f;
    plant("InTheWay", {half.x, at.y, half.z});
    const Vec3 side = cross(ground_unit(at - eye), {0, 1, 0});
    plant("Beside", Vec3{half.x, at.y, half.z} + side * 12);
    frames(1);
    auto parts_cut = [](const render::FrameDesc& d, Vec3 near) {
        int cut = 0, kept = 0;
        for (const render::MeshDraw& m : d.meshes) {
            const Vec3 p{m.model.m[12], 0, m.model.m[14]};
            if (distance(p, Vec3{near.x, 0, near.z}) > 0.5f) continue;
            (m.cut_away ? cut : kept)++;
        }
        return std::pair{cut, kept};
    };
    render::FrameDesc d;
    engine::gather_scene(1280, 720, d);
    EXPECT_EQ(parts_cut(d, half), (std::pair{3, 0})) << "the trunk and both crowns";
    EXPECT_EQ(parts_cut(d, half + side * 12), (std::pair{0, 3}));
    camera().set_position(camera().position() + Vec3{0, 5, 0});  // another eye than the one that set it
    engine::gather_scene(1280, 720, d);
    EXPECT_EQ(parts_cut(d, half), (std::pair{0, 3}));
}

}  // namespace
}  // namespace gs::testing
