// Whether a trigger and another volume overlap, for each pair of shapes, just inside and just
// outside, where their bounding boxes overlap either way.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/physics_fixture.h"

namespace gs::testing {
namespace {

using Shape = VolumeShape;

using TriggerShapes = PhysicsTest;

// The distances lie close to either side of touching. Box and turned box meet at 1 + 1.414 =
// 2.414, so 2.3 overlaps and 2.5 does not. A sphere at (1.65, 1.65) is 0.65 * 1.414 = 0.92 from
// the box's edge, within its radius of 1; at 1.8 it is 1.13 away.
TEST_F(TriggerShapes, OverlapIsFoundExactlyForEachPairOfShapes) {
    // The capsule's 3 is its full height with the round ends, so it ends 1.5 from its middle and
    // its inner axis 1 from it. Over the cube, 1.8 puts the axis end at 0.8, inside; 2.4 puts it
    // at 1.4, and just the round end reaches in.
    const Shape ball{"sphere", 1}, pill{"capsule", 0.5f, 3}, cube{"box", 0, 0, {2, 2, 2}};
    const Shape turned{"box", 0, 0, {2, 2, 2}, {0, 45, 0}}, tipped{"box", 0, 0, {2, 2, 2}, {45, 45, 0}};
    struct Case {
        const char* name;
        Shape trigger, other;
        Vec3 at;  // the other's position; the trigger stands at the origin
        bool overlap;
    } cases[] = {
        {"spheres, just inside", ball, ball, {1.9f, 0, 0}, true},
        {"spheres, just apart", ball, ball, {2.1f, 0, 0}, false},
        {"sphere and capsule side by side, inside", ball, pill, {1.4f, 0, 0}, true},
        {"sphere and capsule side by side, apart", ball, pill, {1.6f, 0, 0}, false},
        {"sphere under the capsule's end, inside", ball, pill, {0, 2.4f, 0}, true},
        {"sphere under the capsule's end, apart", ball, pill, {0, 2.6f, 0}, false},
        {"sphere at a box's face, inside", ball, cube, {1.9f, 0, 0}, true},
        {"sphere off a box's edge, inside", ball, cube, {1.65f, 1.65f, 0}, true},
        {"sphere off a box's edge, apart", ball, cube, {1.8f, 1.8f, 0}, false},
        {"box and a turned box, inside", cube, turned, {2.3f, 0, 0}, true},
        {"box and a turned box, apart", cube, turned, {2.5f, 0, 0}, false},
        {"box and a box tipped onto its corner, apart", cube, tipped, {1.9f, 1.9f, 0.9f}, false},
        {"box and a box tipped onto its corner, inside", cube, tipped, {1.2f, 1.2f, 0.5f}, true},
        {"box and a sphere (the trigger's side first)", cube, ball, {1.9f, 0, 0}, true},
        {"box and a bigger box with its middle inside it", cube, Shape{"box", 0, 0, {3, 3, 3}}, {0.8f, 0, 0}, true},
        {"box and a capsule standing in it", cube, pill, {0.5f, 0, 0}, true},
        {"box and a capsule with only the end of its axis inside", cube, pill, {0, 1.8f, 0}, true},
        {"box and a capsule over it, its round end in the box", cube, pill, {0, 2.4f, 0}, true},
        {"box and a capsule over it, apart", cube, pill, {0, 2.6f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A count is compared, so an overlap entered twice fails as well as one that is missed.
        EXPECT_EQ(enters(c.trigger, c.other, c.at), c.overlap ? 1 : 0);
    }
}

}  // namespace
}  // namespace gs::testing
