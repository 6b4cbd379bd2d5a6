// The physics world: trigger pairs under move, hide, show and destroy; rigid bodies; the character
// controller.
#include <gmock/gmock.h>

#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/physics_fixture.h"

namespace gs::testing {
namespace {

// Logs trigger and collision events under its object's name.

using Physics = PhysicsTest;

// The zone reaches from -2 to 2, so the mover, 1 wide, is wholly inside at x = 1 and well clear at
// 10.
TEST_F(Physics, MovingIntoAndOutOfATriggerReportsEnterAndExitToBothSides) {
    box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    GameObject* m = box("Mover", {10, 0, 0}, {1, 1, 1}, false);
    step();
    EXPECT_TRUE(take().empty());
    m->set_position({1, 0, 0});
    step();
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Zone.enter Mover", "Mover.enter Zone"));
    step();
    EXPECT_TRUE(take().empty()) << "staying inside reports nothing";
    m->set_position({10, 0, 0});
    step();
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Zone.exit Mover", "Mover.exit Zone"));
}

// Coming to rest must not pass for leaving: after 120 frames nothing is awake, yet the pair is
// still known. The later set_position has to be noticed although the mover was asleep.
TEST_F(Physics, RestingInsideForLongStaysInsideAndLeavingStillReportsExit) {
    box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
    frames(120);  // both come to rest
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Zone.enter Mover", "Mover.enter Zone"));
    EXPECT_EQ(engine->physics().awake_count(), 0u);
    m->set_position({20, 0, 0});
    step();
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Zone.exit Mover", "Mover.exit Zone"));
}

TEST_F(Physics, DestroyingEitherSideEndsThePairWithoutAnEventAboutTheGoneSide) {
    GameObject* z = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
    box("Other", {-1, 0, 0}, {1, 1, 1}, false);
    step();
    take();
    // By the time events go out the destroyed side is gone, so nobody hears about it...
    scene::destroy(m);
    step();
    EXPECT_TRUE(take().empty());
    scene::destroy(z);
    step();
    EXPECT_TRUE(take().empty());
    // ...but the pairs are over: a new zone in the same place is entered afresh.
    box("Zone2", {0, 0, 0}, {4, 4, 4}, true);
    step();
    // Other has stood at x = -1 all along; the destroyed Mover takes no part.
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Zone2.enter Other", "Other.enter Zone2"));
}

// Blade's trigger rides on its parent Body, so the two overlap wherever Body goes. That pair is
// left out, while the same trigger still reports a stranger such as Post.
TEST_F(Physics, AnObjectsOwnVolumesAreNotThingsItEnters) {
    GameObject* body = box("Body", {0, 0, 0}, {2, 2, 2}, false);
    GameObject* blade = make("Blade", body);
    auto* c = blade->add_component<Collider>();
    c->isTrigger = true;
    c->set_enabled(false);
    c->set_enabled(true);
    blade->add_component<Sensor>();
    box("Post", {20, 0, 0}, {1, 1, 1}, false);
    body->set_position({0.5f, 0, 0});
    step();
    EXPECT_TRUE(take().empty());
    // Body now spans 18.5 to 20.5 and covers Post, but both are solid, so the two events come from
    // Blade's trigger alone.
    body->set_position({19.5f, 0, 0});  // the blade goes with it into the post
    step();
    EXPECT_THAT(take(), ::testing::UnorderedElementsAre("Blade.enter Post", "Post.enter Blade"));
}

TEST_F(Physics, TwoSolidBodiesTouchingAreNoTriggerPair) {
    box("A", {0, 0, 0}, {2, 2, 2}, false);
    box("B", {1, 0, 0}, {2, 2, 2}, false);
    step();
    EXPECT_TRUE(take().empty());
}

TEST_F(Physics, ARigidBodyFallsOntoTheGroundAndReportsTheHitWithItsSpeed) {
    GameObject* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
    (void)ground;
    GameObject* b = make("Ball");
    b->set_position({0, 5, 0});
    b->add_component<Rigidbody>();
    auto* c = b->add_component<Collider>();
    c->shape = "sphere";
    c->set_enabled(false);
    c->set_enabled(true);
    auto* s = b->add_component<Sensor>();
    frames(120);
    // Ground's top is at y = 0, so a ball of radius 0.5 rests with its middle at 0.5.
    EXPECT_NEAR(b->position().y, 0.5f, 0.1f);
    auto e = take();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "Ground.hit Ball");
    // Read from the ball's own sensor, so the ball's side must have been told too. At earth's
    // gravity a 4.5 m fall ends at about 9.4 m/s, well above 5.
    EXPECT_GT(s->speed, 5.0f) << "fell about 4.5 m";
}

TEST_F(Physics, DestroyingARigidBodyLeavesNothingInTheWorld) {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
    // Counted with Ground already there, so the crate's whole share must be gone again at the end.
    size_t before = engine->physics().body_count();
    GameObject* b = make("Crate");
    b->set_position({0, 3, 0});
    b->add_component<Collider>();
    b->add_component<Rigidbody>();
    frames(10);
    EXPECT_EQ(engine->physics().dynamic_count(), 1u);
    scene::destroy(b);
    frames(1);
    EXPECT_EQ(engine->physics().body_count(), before);
    EXPECT_EQ(engine->physics().dynamic_count(), 0u);
}

TEST_F(Physics, CharacterControllerSlidesAlongWallsAndStandsOnTheGround) {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40}, false);
    box("Wall", {3, 1, 0}, {1, 4, 30}, false);
    GameObject* ch = make("Hero");
    auto* cc = ch->add_component<CharacterController>();
    cc->radius = 0.5f;
    cc->height = 2;
    frames(1);
    // The small push down brings the controller onto the ground. Its position is at the feet: y
    // stays near 0 though it is 2 high.
    cc->move({0, -0.1f, 0});
    EXPECT_TRUE(cc->is_grounded());
    EXPECT_NEAR(ch->position().y, 0, 0.05f);
    // Walking diagonally into the wall stops at it and keeps the sideways part.
    for (int i = 0; i < 60; ++i) cc->move({0.2f, -0.05f, 0.1f});
    // The wall's near face is at 3 - 0.5 = 2.5, and the radius takes off another 0.5; unhindered,
    // 60 moves of 0.2 would reach 12. Sideways nothing is lost: 60 * 0.1 = 6.
    EXPECT_NEAR(ch->position().x, 2.0f, 0.06f);
    EXPECT_NEAR(ch->position().z, 6.0f, 0.1f);
    EXPECT_TRUE(cc->is_grounded());
}

TEST_F(Physics, RaycastSkipsTriggersAndOverlapFindsThem) {
    box("Zone", {0, 0, 5}, {2, 2, 2}, true);
    box("Wall", {0, 0, 10}, {2, 2, 2}, false);
    step();
    RaycastHit hit;
    // The ray crosses Zone from z = 4 to 6 before it meets Wall's face at 9.
    ASSERT_TRUE(physics::raycast({0, 0, 0}, {0, 0, 1}, 50, &hit));
    EXPECT_EQ(hit.collider->game_object().name(), "Wall");
    EXPECT_NEAR(hit.distance, 9, 1e-3);
    EXPECT_FALSE(physics::raycast({0, 0, 0}, {0, 0, -1}, 50));
    auto found = physics::overlap_sphere({0, 0, 5}, 0.5f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->game_object().name(), "Zone");
}

}  // namespace
}  // namespace gs::testing
