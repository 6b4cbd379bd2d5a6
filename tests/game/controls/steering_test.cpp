// The monster of the gameplay level steered as a player steers it: the stick (and W) read against
// the third-person camera's view, the camera trailing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "game/mission/GameManager.h"
#include "kits/character/character.h"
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

}  // namespace
}  // namespace gs::testing
