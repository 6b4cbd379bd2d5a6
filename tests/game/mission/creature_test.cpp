// The monster as a creature: its swing lands with its blade, its feet keep their place while it
// walks, and its pose (and the shadow of it) changes what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graphics/animation.h"
#include "engine/graphics/frame_gather.h"
#include "kits/character/character.h"
#include "platform/input.h"
#include "render/creature.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

using render::creature::FootL;
using render::creature::FootR;
using render::creature::ForearmR;

class CreatureTest : public GameplayTest {
protected:
    Animator& animator() { return *monster().get_component<Animator>(); }
    engine::Pose pose() { return engine::creature_pose(engine::animation_input(animator())); }
    Vec3 to_world(Vec3 model) {
        const GameObject& m = monster();
        return m.position() + m.rotation().rotate(model);
    }
};

TEST_F(CreatureTest, TheSwingReachesItsHitPoseInTheFrameTheBladeIsArmed) {
    load();
    frames(30);
    auto* motor = monster().get_component<CharacterMotor>();
    auto* blade = monster().get_components_in_children<MeleeWeapon>(true).front();
    // Where the blade strikes, in the monster's own space.
    const Vec3 strike = blade->game_object().local_position();
    const Vec3 claws = render::creature::claw_tip(true);
    const float at_rest = distance(pose().place(ForearmR, claws), strike);
    ASSERT_TRUE(motor->attack());
    std::vector<float> reach;
    int armed = -1;
    for (int f = 0; f < 40; ++f) {
        frames(1);
        reach.push_back(distance(pose().place(ForearmR, claws), strike));
        if (armed < 0 && blade->is_scanning()) armed = f;
    }
    ASSERT_GE(armed, 1) << "the blade was never armed, or armed at once";
    const int nearest = static_cast<int>(std::min_element(reach.begin(), reach.end()) - reach.begin());
    EXPECT_EQ(nearest, armed) << "the claws come nearest the blade's target in another frame";
    EXPECT_LT(reach[static_cast<size_t>(armed)], at_rest - 1.0f) << "the hit pose reaches out toward the blade";
    EXPECT_GT(reach.front(), reach[static_cast<size_t>(armed)] + 0.5f) << "the swing starts wound up, away from it";
    EXPECT_NEAR(reach.back(), at_rest, 0.05f) << "the arm is back at rest once the attack is over";
}

TEST_F(CreatureTest, WalkingAndRunningFeetStayWhereTheyWerePutDown) {
    load();
    frames(30);
    auto* motor = monster().get_component<CharacterMotor>();
    const float full = motor->moveSpeed;
    const float rest_y = render::rig_skeleton(render::Rig::Creature)[FootL].head.y;
    struct Case {
        float stick;  // share of full speed: a walk, then a run
    };
    for (Case c : {Case{0.3f}, Case{1.0f}}) {
        input::set_axis("Vertical", c.stick);
        frames(60);  // up to speed
        EXPECT_NEAR(animator().ground_speed(), full * c.stick, 0.3f);
        int planted = 0;
        float worst = 0;
        Vec3 last[2];
        bool down[2] = {false, false};
        for (int f = 0; f < 120; ++f) {
            frames(1);
            engine::Pose p = pose();
            for (int side = 0; side < 2; ++side) {
                Vec3 foot = p.head[static_cast<size_t>(side ? FootR : FootL)];
                Vec3 world = to_world(foot);
                const bool now_down = foot.y < rest_y + 0.01f;
                if (now_down && down[side]) {
                    Vec3 slid = world - last[side];
                    slid.y = 0;
                    worst = std::max(worst, slid.length());
                    ++planted;
                }
                down[side] = now_down;
                last[side] = world;
            }
        }
        // At a run the body covers 15 cm a frame: a foot dragged along would show it.
        EXPECT_GT(planted, 60) << "stick " << c.stick;
        EXPECT_LT(worst, 0.02f) << "stick " << c.stick << ": a planted foot slid";
    }
    input::set_axis("Vertical", 0);
}

// The creature alone, drawn from the side over a ground plane in sunlight, in the pose of `in`.
render::Picture draw_creature(render::Backend& gl, const engine::AnimationInput& in, bool ground) {
    render::FrameDesc d;
    d.width = 240;
    d.height = 180;
    d.sky = {0.5f, 0.5f, 0.5f, 1};
    d.ambient = {0.5f, 0.5f, 0.5f, 1};
    d.light_direction = {0.6f, -1, 0.2f};
    d.fog_start = 500;
    d.fog_end = 1000;
    d.camera.position = {-14, 4, 2};
    d.camera.rotation = Quat::euler({10, 90, 0});
    if (ground)
        d.meshes.push_back(
            {render::Primitive::Plane, render::Mat4::trs({0, 0, 0}, {}, {80, 1, 80}), {0.4f, 0.7f, 0.4f, 1}});
    render::SkinnedDraw& s = d.skinned.emplace_back();
    s.model = render::Mat4::trs({}, {}, {1, 1, 1});
    s.color = {0.3f, 0.5f, 0.3f, 1};
    engine::Pose p = engine::creature_pose(in);
    s.bone_count = p.count;
    engine::skin_matrices(render::Rig::Creature, p, s.bones.data());
    gl.draw(d);
    return gl.read_pixels();
}

int pixels_apart(const render::Picture& a, const render::Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += difference(pixel(a, x, y), pixel(b, x, y)) > 30;
    return n;
}

TEST(CreaturePictures, TwoMomentsOfTheRunDrawTheCreatureAndItsShadowInOtherPoses) {
    GS_NEED_OFFSCREEN(gl);
    engine::AnimationInput in;
    in.now = 10;
    in.speed = 9;
    in.cycles = 3.0;
    render::Picture first = draw_creature(*gl, in, true);
    in.now += 0.12;
    in.cycles += 0.25;  // a quarter cycle on: one leg out front, the other pushed back
    render::Picture second = draw_creature(*gl, in, true);
    keep_picture(first, "creature-run-1");
    keep_picture(second, "creature-run-2");
    const int changed = pixels_apart(first, second);
    EXPECT_GT(changed, 300) << "the pose barely changed the picture";
    // Without the ground the difference is the body alone: its shadow on the ground adds to it.
    const int body = pixels_apart(draw_creature(*gl, {10, 9, 3.0}, false), draw_creature(*gl, {10.12, 9, 3.25}, false));
    EXPECT_GT(changed, body + 100) << "the shadow did not move with the pose";
}

TEST(CreaturePictures, EachActionsPoseShowsInThePicture) {
    GS_NEED_OFFSCREEN(gl);
    engine::AnimationInput rest;
    rest.now = 10;
    render::Picture standing = draw_creature(*gl, rest, false);
    struct Case {
        const char* name;
        double engine::AnimationInput::*start;
        double ago;  // seconds since it started
    };
    for (Case c : {Case{"stomp", &engine::AnimationInput::roll, 0.45},    // the knee at its highest
                   Case{"swing", &engine::AnimationInput::attack, 0.15},  // the blow landing
                   Case{"blast", &engine::AnimationInput::blast, 1.0}, Case{"hit", &engine::AnimationInput::hit, 0.07},
                   Case{"death", &engine::AnimationInput::die, 2.0}}) {
        engine::AnimationInput in = rest;
        in.*c.start = rest.now - c.ago;
        render::Picture posed = draw_creature(*gl, in, false);
        keep_picture(posed, std::string("creature-") + c.name);
        EXPECT_GT(pixels_apart(standing, posed), 150) << c.name;
    }
}

}  // namespace
}  // namespace gs::testing

namespace gs::testing {
namespace {

// Leaving out what the camera does not see and what casts no shadow into its view changes no
// pixel: on the level and on the benchmark city, whose many buildings stand mostly out of view.
TEST_F(CreatureTest, LeavingOutWhatIsUnseenDrawsTheSamePicture) {
    GS_NEED_OFFSCREEN(gl);
    for (const char* level : {"Gameplay", "BenchCity"}) {
        std::string error;
        ASSERT_TRUE(engine->load_scene_now(level, &error)) << level << ": " << error;
        input::set_axis("Vertical", 1);
        engine->run_frames(60 * 20);  // the opening over, the monster walking
        render::set_quality_level(3);
        render::FrameDesc d;
        engine::gather_scene(640, 360, d);
        d.cull = true;
        gl->draw(d);
        const render::DrawStats culled = gl->last_stats();
        render::Picture some = gl->read_pixels();
        d.cull = false;
        gl->draw(d);
        render::Picture all = gl->read_pixels();
        keep_picture(some, std::string("culled-") + level);
        EXPECT_LT(culled.seen, culled.meshes) << level << ": nothing was left out";
        EXPECT_GT(culled.casters, 0u) << level;
        int any = 0;
        for (int y = 0; y < some.height; ++y)
            for (int x = 0; x < some.width; ++x) any += difference(pixel(some, x, y), pixel(all, x, y)) > 0;
        EXPECT_EQ(any, 0) << level << ": pixels differ at all";
    }
    input::set_axis("Vertical", 0);
}

}  // namespace
}  // namespace gs::testing
