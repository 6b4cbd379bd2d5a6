// Trigger pairs when either side is switched off and on, destroyed while hidden, or when both
// sides move at once.
#include <gmock/gmock.h>

#include <functional>

#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/physics_fixture.h"

namespace gs::testing {
namespace {

using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

using TriggerPairs = PhysicsTest;

// Hiding the solid side puts its pair on hold instead of ending it. The first step after it is
// shown compares the held pair with where the mover stands by then: still inside gives no event,
// outside gives the exits, and another zone gives exits and enters together.
TEST_F(TriggerPairs, HidingASolidBodyKeepsItsPairsAndShowingItSettlesThemByWhereItIsThen) {
    struct Case {
        const char* name;
        Vec3 shown_at;  // where the mover is when it is shown again
        std::vector<std::string> heard;
    } cases[] = {
        {"shown where it was", {1, 0, 0}, {}},
        {"moved out while hidden", {20, 0, 0}, {"Zone.exit Mover", "Mover.exit Zone"}},
        {"moved into another zone while hidden",
         {40, 0, 0},
         {"Zone.exit Mover", "Mover.exit Zone", "Zone2.enter Mover", "Mover.enter Zone2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset first, because the assignment alone would build the new engine while the old one
        // still lives. The events are cleared after that, so nothing from the old world reaches
        // this case.
        engine.reset();
        engine = std::make_unique<engine::Engine>(quiet_options());
        events().clear();
        box("Zone", {0, 0, 0}, {4, 4, 4}, true);
        box("Zone2", {40, 0, 0}, {4, 4, 4}, true);
        GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
        step();
        ASSERT_THAT(take(), UnorderedElementsAre("Zone.enter Mover", "Mover.enter Zone"));
        m->set_active(false);
        frames(60);
        EXPECT_TRUE(take().empty()) << "a hidden object has not left";
        // The pair is held here until the mover is shown and a step has run; the count is back at
        // 0 then.
        EXPECT_EQ(physics().suspended_count(), 1u);
        m->set_position(c.shown_at);
        step();
        EXPECT_TRUE(take().empty()) << "nothing is settled while it stays hidden";
        m->set_active(true);
        step();
        EXPECT_THAT(take(), UnorderedElementsAreArray(c.heard));
        EXPECT_EQ(physics().suspended_count(), 0u);
        step();
        EXPECT_TRUE(take().empty());
        // The pairs it has now end as any other.
        m->set_position({100, 0, 0});
        step();
        // At x = 1 the mover was in Zone and at 40 in Zone2, which spans 38 to 42. At 20 it was in
        // neither, so the list stays empty and no exit may come.
        std::vector<std::string> left;
        if (c.shown_at.x < 5) left = {"Zone.exit Mover", "Mover.exit Zone"};
        if (c.shown_at.x > 35) left = {"Zone2.exit Mover", "Mover.exit Zone2"};
        EXPECT_THAT(take(), UnorderedElementsAreArray(left));
    }
}

// Each case hides the mover inside the zone, changes something while the pair is on hold, and then
// shows the mover again or leaves it. Whatever happened, no held pair may remain at the end.
TEST_F(TriggerPairs, WhatEndsAPairForGoodWhileOrAfterItsSolidSideIsHidden) {
    struct Case {
        const char* name;
        std::function<void(GameObject& zone, GameObject& mover)> meanwhile;  // while the mover is hidden
        std::vector<std::string> heard_meanwhile;
        bool show_again;
        std::vector<std::string> heard;  // once the mover is shown again (or not)
    } cases[] = {
        {"the mover destroyed while hidden: nobody hears of the gone side",
         [](GameObject&, GameObject& m) { scene::destroy(&m); },
         {},
         false,
         {}},
        {"the zone destroyed while the mover is hidden",
         [](GameObject& z, GameObject&) { scene::destroy(&z); },
         {},
         true,
         {}},
        {"the zone switched off and on while the mover is hidden: it looks afresh, the mover comes into it again",
         [](GameObject& z, GameObject&) {
             // No step runs between off and on, and still the old pair ends. The zone hears the
             // exit because it is active again; the hidden mover hears nothing.
             z.set_active(false);
             z.set_active(true);
         },
         {"Zone.exit Mover"},
         true,
         {"Zone.enter Mover", "Mover.enter Zone"}},
        {"the mover's collider switched off while hidden: shown, it has left",
         [](GameObject&, GameObject& m) { m.get_component<Collider>()->set_enabled(false); },
         {},
         true,
         {"Zone.exit Mover", "Mover.exit Zone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        engine = std::make_unique<engine::Engine>(quiet_options());
        events().clear();
        GameObject* z = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
        GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
        step();
        take();
        // A case may destroy the mover, so it is reached later through a Ref that is tested first,
        // not through m.
        Ref<GameObject> mover(m);
        m->set_active(false);
        // Lets the hiding take effect on its own before the case makes its change.
        step();
        c.meanwhile(*z, *m);
        step();
        EXPECT_EQ(take(), c.heard_meanwhile);
        if (c.show_again && mover) mover->set_active(true);
        step();
        EXPECT_THAT(take(), UnorderedElementsAreArray(c.heard));
        EXPECT_EQ(physics().suspended_count(), 0u) << "nothing is left waiting";
    }
}

// Unlike a hidden solid body, a trigger that is switched off ends its pairs at the next step, and
// nothing is held for its return.
TEST_F(TriggerPairs, ATriggerSwitchedOffEndsItsPairsAndOnAgainEntersThemAfresh) {
    GameObject* z = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    box("Mover", {1, 0, 0}, {1, 1, 1}, false);
    step();
    take();
    z->set_active(false);
    step();
    EXPECT_EQ(take(), (std::vector<std::string>{"Mover.exit Zone"})) << "the hidden side hears nothing";
    z->set_active(true);
    step();
    EXPECT_THAT(take(), UnorderedElementsAre("Zone.enter Mover", "Mover.enter Zone"));
    EXPECT_EQ(physics().suspended_count(), 0u);
}

TEST_F(TriggerPairs, RebuildingABodyInsideATriggerIsNoLeaving) {
    box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
    step();
    take();
    auto* rb = m->add_component<Rigidbody>();  // the collider's body is rebuilt as a rigid one
    // A kinematic body is not pulled by gravity, so the mover stays at x = 1 while its body is
    // replaced.
    rb->isKinematic = true;
    rb->set_enabled(false);
    rb->set_enabled(true);
    step();
    EXPECT_TRUE(take().empty());
    rb->set_enabled(false);
    step();
    EXPECT_TRUE(take().empty());
    // The pair has come through both rebuilds, rigid and back, so one exit per side is still due.
    m->set_position({20, 0, 0});
    step();
    EXPECT_THAT(take(), UnorderedElementsAre("Zone.exit Mover", "Mover.exit Zone"));
}

// Zone and Probe are both triggers, and two triggers make a pair as well. With three objects
// overlapping there are three pairs and six events, none of them doubled although both sides of a
// pair moved.
TEST_F(TriggerPairs, TwoSidesMovingInTheSameStepEnterAndLeaveOnce) {
    GameObject* z = box("Zone", {-10, 0, 0}, {2, 2, 2}, true);
    GameObject* m = box("Mover", {10, 0, 0}, {1, 1, 1}, false);
    GameObject* t = box("Probe", {0, 10, 0}, {1, 1, 1}, true);
    step();
    EXPECT_TRUE(take().empty());
    z->set_position({0, 0, 0});
    m->set_position({0.5f, 0, 0});
    t->set_position({0, 0.5f, 0});
    step();
    EXPECT_THAT(take(), UnorderedElementsAre("Zone.enter Mover", "Mover.enter Zone", "Zone.enter Probe",
                                             "Probe.enter Zone", "Mover.enter Probe", "Probe.enter Mover"));
    // Moving together keeps them together.
    for (GameObject* o : {z, m, t}) o->set_position(o->position() + Vec3{0, 0, 5});
    step();
    EXPECT_TRUE(take().empty());
    // Probe stays where it is, yet its pairs end too, because the other side of each has moved
    // off.
    z->set_position({-10, 0, 0});
    m->set_position({10, 0, 0});
    step();
    EXPECT_THAT(take(), UnorderedElementsAre("Zone.exit Mover", "Mover.exit Zone", "Zone.exit Probe", "Probe.exit Zone",
                                             "Mover.exit Probe", "Probe.exit Mover"));
}

TEST_F(TriggerPairs, OnlyBodiesThatMovedAreQueried) {
    box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    // The posts stand at z = 20, far from the zone's edge at 2, so they make no pairs but would
    // add queries if bodies at rest were looked at.
    for (int i = 0; i < 10; ++i) box("Post" + std::to_string(i), {float(i) * 3, 0, 20}, {1, 1, 1}, false);
    GameObject* m = box("Mover", {1, 0, 0}, {1, 1, 1}, false);
    step();
    ASSERT_EQ(take().size(), 2u);
    uint64_t before = physics().overlap_queries();
    frames(30);
    EXPECT_EQ(physics().overlap_queries(), before) << "a world at rest looks for nothing";
    // The mover now spans 1 to 2 and is still inside the zone: the move costs a query but brings
    // no event.
    m->set_position({1.5f, 0, 0});
    step();
    EXPECT_EQ(physics().overlap_queries(), before + 1) << "the mover alone, once";
    EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace gs::testing
