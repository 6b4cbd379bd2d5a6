// Walking, falling, climbing ladders and flying straight from the input axes and keys, and an
// effect that starts with its object.
#include "game/controls/Movement.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "support/physics_fixture.h"

namespace gs::testing {
namespace {

// Runs the walking and flying controllers and an effect starter through stepped frames and
// compares where things end up with speed, frames and kDt multiplied out. A test builds its
// character and any ground or trigger boxes, sets axes or keys, steps frames and takes the
// difference of two positions. Input keeps its value until it is set again, and the first frames
// let contacts settle, so positions are read after a short run-in. The expected distances hold
// because a stepped frame lasts a sixtieth of a second.
constexpr float kDt = 1.0f / 60;

class Movement : public PhysicsTest {
protected:
    // A character whose behaviour of type T is set up while hidden, then shown.
    template <class T>
    T& character(Vec3 at, Quat turn = {}) {
        GameObject* o = make("Walker");
        // Position, turn and CharacterController are in place before the object is shown, so the
        // behaviour wakes with them. Fields a test sets on the returned reference come after
        // waking but before the first frame.
        o->set_active(false);
        o->set_position(at);
        o->set_rotation(turn);
        o->add_component<CharacterController>();
        T& t = *o->add_component<T>();
        o->set_active(true);
        return t;
    }
    // One unit thick and centred at -0.5, so the walking surface is at y = 0.
    void ground() { box("Ground", {0, -0.5f, 0}, {200, 1, 200}, false); }
    // The tag doubles as the object's name. Centred at y = 10, the 20-unit box reaches from the
    // ground to y = 20.
    void ladder(Vec3 at, const char* tag = "Ladder") { box(tag, at, {3, 20, 3}, true)->set_tag(tag); }
    static Vec3 at(const Component& c) { return c.game_object().position(); }
};

TEST_F(Movement, AtRestOnTheGroundTheWalkerMovesNothing) {
    ground();
    auto& pc = character<PlayerController>({1, 0, 2});
    frames(10);  // the first frames find the ground
    Vec3 before = at(pc);
    frames(30);
    EXPECT_LT(distance(at(pc), before), 1e-4f);
    EXPECT_NEAR(before.y, 0, 0.05f);
}

TEST_F(Movement, OffTheGroundItSinksByGravityTimesTheFrameTimeSquaredEachFrameWithoutBuildingUp) {
    for (float g : {500.0f, 30.0f}) {
        SCOPED_TRACE(g);
        auto& pc = character<PlayerController>({0, 5000, 0});
        pc.gravity = g;
        frames(2);
        // A gravity of 500 gives 500 / 3600, about 0.139 units, in each of the three frames; a
        // fall that built up speed would already miss on the second.
        for (int i = 0; i < 3; ++i) {
            float y = at(pc).y;
            frames(1);
            EXPECT_NEAR(y - at(pc).y, g * kDt * kDt, 1e-3f);
            EXPECT_NEAR(pc.move_direction().y, -g * kDt, 1e-3f);
        }
        scene::destroy(&pc.game_object());
        frames(1);
    }
}

TEST_F(Movement, TheAxesWalkInTheObjectsOwnFrameAtSpeed) {
    ground();
    // Turned a quarter to the right, "right" on the stick is the world's -z.
    auto& pc = character<PlayerController>({0, 0, 0}, Quat::euler({0, 90, 0}));
    pc.speed = 6;
    frames(10);
    Vec3 before = at(pc);
    input::set_axis("Horizontal", 1);
    frames(30);  // the axis holds from the first of them
    Vec3 moved = at(pc) - before;
    // Six units a second for half a second is 3 units, towards -z because of the quarter turn.
    EXPECT_NEAR(moved.z, -6 * 30 * kDt, 0.05f);
    EXPECT_NEAR(moved.x, 0, 0.05f);
    EXPECT_EQ(pc.game_object().layer(), 20);
}

TEST_F(Movement, InsideALadderTheVerticalAxisClimbsAlongItsOwnUpWithoutGravity) {
    ground();
    ladder({0, 10, 0});
    auto& pc = character<PlayerController>({0, 0, 0});
    frames(5);
    ASSERT_TRUE(pc.is_climbing());
    float y = at(pc).y;
    frames(20);
    EXPECT_NEAR(at(pc).y, y, 1e-3f) << "gravity no longer pulls it down the ladder";
    input::set_axis("Vertical", 1);
    frames(30);
    // Half a second at 5 units a second lifts it 2.5 units; the test sets no climbing speed, so
    // this also pins the default.
    EXPECT_NEAR(at(pc).y - y, 5 * 30 * kDt, 0.05f);
    EXPECT_NEAR(at(pc).z, 0, 1e-3f) << "up the ladder, not ahead";
}

TEST_F(Movement, LeavingAnotherTriggerKeepsClimbingAndLeavingTheLadderEndsIt) {
    ground();
    ladder({0, 10, 0});
    ladder({0, 1, 0}, "Finish");
    auto& pc = character<PlayerController>({0, 0, 0});
    frames(5);
    ASSERT_TRUE(pc.is_climbing());
    // Up out of the other trigger, still on the ladder.
    pc.game_object().set_position({0, 6, 0});
    frames(5);
    EXPECT_TRUE(pc.is_climbing());
    // The ladder reaches 1.5 units out from its middle, so x = 40 is well clear of it.
    pc.game_object().set_position({40, 0.5f, 0});
    frames(5);
    EXPECT_FALSE(pc.is_climbing());
}

TEST_F(Movement, TheFlyerRisesWithESinksWithQAndHoldsItsHeightWithBoth) {
    struct Case {
        bool e, q;
        float rise_per_frame;
    } cases[] = {{false, false, 0}, {true, false, 40 * kDt}, {false, true, -40 * kDt}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "E " << c.e << " Q " << c.q);
        auto& fly = character<FlyingPlayerController>({0, 100, 0});
        input::set_key("E", c.e);
        input::set_key("Q", c.q);
        frames(1);
        float y = at(fly).y;
        frames(10);
        EXPECT_NEAR(at(fly).y - y, 10 * c.rise_per_frame, 1e-3f);
        // Keys stay down until released, so a leftover E or Q would lift or sink the next case's
        // flyer.
        input::set_key("E", false);
        input::set_key("Q", false);
        scene::destroy(&fly.game_object());
        frames(1);
    }
}

TEST_F(Movement, TheFlyerTurnsItsStepFromItsOwnFrameAndReleasesTheCursorOnL) {
    auto& fly = character<FlyingPlayerController>({0, 100, 0}, Quat::euler({0, -90, 0}));
    fly.moveSpeed = 12;
    frames(1);
    // Locked beforehand so the release can be seen; the check before L is pressed shows that
    // flying alone leaves the lock in place.
    input::set_cursor_lock(input::CursorLock::Locked);
    Vec3 before = at(fly);
    input::set_axis("Vertical", 1);
    frames(10);
    // Facing the world's -x, ahead is -x.
    EXPECT_NEAR(at(fly).x - before.x, -12 * 10 * kDt, 1e-3f);
    EXPECT_EQ(input::cursor_lock(), input::CursorLock::Locked);
    input::set_key("L", true);
    frames(1);
    EXPECT_EQ(input::cursor_lock(), input::CursorLock::None);
}

TEST_F(Movement, WithoutItsControllerAMoverSaysSoOnceAndMovesNothing) {
    GameObject* o = make("Loose");
    o->add_component<PlayerController>();
    input::set_axis("Vertical", 1);
    frames(10);
    EXPECT_EQ(o->position(), Vec3{});
    // Ten frames with the axis held give one message, so it is not repeated per frame.
    EXPECT_EQ(log.count("has no CharacterController"), 1u);
}

TEST_F(Movement, PlayEffectPlaysItsEffectAndTheEffectsBelowItWhenMade) {
    GameObject* o = make("Fountain");
    o->set_active(false);
    auto* root = o->add_component<ParticleSystem>();
    auto* child = make("Spray", o)->add_component<ParticleSystem>();
    auto* play = o->add_component<PlayEffect>();
    // The private-style route through the type's field table fills the reference while the object
    // is hidden. It names the root alone, yet the child must play too.
    ASSERT_TRUE(type_of<PlayEffect>().field("thisEffect")->set(play, Value(Ref<Component>(root))));
    EXPECT_FALSE(root->is_playing());
    o->set_active(true);
    EXPECT_TRUE(root->is_playing());
    EXPECT_TRUE(child->is_playing());
}

}  // namespace
}  // namespace gs::testing
