// Overlaps within a hair of touching, where a box counts as its core rounded by a 0.04 m margin:
// faces pressed together overlap, corners that only touch in their sharp outline do not.
#include <gtest/gtest.h>

#include <memory>

#include "platform/physics.h"
#include "platform/scene.h"
#include "support/physics_fixture.h"

namespace gs::testing {
namespace {

using Volume = VolumeShape;

using TriggerRounding = PhysicsTest;

TEST_F(TriggerRounding, PairsAHairFromTouchingAreJudgedByTheirRoundedShapes) {
    const Volume cube{"box", 0, 0, {2, 2, 2}}, pill{"capsule", 0.5f, 3};
    const Volume slab{"box", 0, 0, {40, 1, 40}};
    struct Case {
        const char* name;
        Volume trigger, other;
        Vec3 at;  // the other's position; the trigger stands at the origin
        bool overlap;
    } cases[] = {
        {"boxes face to face, pressed 0.03 into each other", cube, cube, {0, 1.97f, 0}, true},
        {"boxes face to face, 0.02 apart", cube, cube, {0, 2.02f, 0}, false},
        {"a box sunk 0.03 into a wide floor slab", cube, slab, {3, -1.47f, 5}, true},
        {"a box 0.02 over a wide floor slab", cube, slab, {3, -1.52f, 5}, false},
        {"a floor slab turned a little, a box pressed into it",
         cube,
         Volume{"box", 0, 0, {40, 1, 40}, {2, 0, 0}},
         {0, -1.45f, 0},
         true},
        {"boxes corner to corner, their sharp corners 0.01 into each other", cube, cube, {1.99f, 1.99f, 1.99f}, false},
        {"boxes corner to corner, 0.1 into each other", cube, cube, {1.9f, 1.9f, 1.9f}, true},
        {"a box turned on its edge, 0.05 into a box's face",
         cube,
         Volume{"box", 0, 0, {2, 2, 2}, {0, 0, 45}},
         {0, 2.364f, 0},
         true},
        {"a capsule pressed 0.03 into a box's side", cube, pill, {1.47f, 0, 0}, true},
        {"a capsule 0.03 off a box's side", cube, pill, {1.53f, 0, 0}, false},
        {"a capsule leaning 0.03 into a box's top",
         cube,
         Volume{"capsule", 0.5f, 3, {}, {0, 0, 60}},
         {-0.5f, 1.97f, 0},
         true},
        {"a capsule by a box's upright edge, inside the rounding", cube, pill, {1.33f, 0, 1.33f}, true},
        {"a capsule by a box's upright edge, outside the rounding", cube, pill, {1.37f, 0, 1.37f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enters(c.trigger, c.other, c.at), c.overlap ? 1 : 0);
    }
}

}  // namespace
}  // namespace gs::testing
