/*
 * Checks world_to_screen by points whose place is plain, and then against the product of
 * projection_matrix and view_matrix carried through the letterboxed viewport by hand.
 */
#include <gtest/gtest.h>

#include "render/frame.h"

using namespace gs;
using namespace gs::render;

TEST(Projection, APointAheadOfTheCameraLandsAtTheCentreAndOneToItsRightRightOfIt) {
    CameraDesc cam;
    cam.position = {0, 2, -10};
    float x = 0, y = 0;
    ASSERT_TRUE(world_to_screen(cam, 1280, 720, {0, 2, 0}, &x, &y));
    EXPECT_NEAR(x, 640, 1e-3);
    EXPECT_NEAR(y, 360, 1e-3);
    ASSERT_TRUE(world_to_screen(cam, 1280, 720, {1, 3, 0}, &x, &y));
    EXPECT_GT(x, 640);
    EXPECT_LT(y, 360);
    EXPECT_FALSE(world_to_screen(cam, 1280, 720, {0, 2, -20}, &x, &y));
}

TEST(Projection, AFixedAspectIsLetterboxedAndTheMatricesAgreeWithTheShortcut) {
    CameraDesc cam;
    cam.aspect = 9.0f / 16.0f;
    Viewport vp = viewport_for(cam, 1280, 720);
    EXPECT_EQ(vp.height, 720);
    EXPECT_EQ(vp.width, 405);
    EXPECT_EQ(vp.x, (1280 - 405) / 2);
    cam.position = {3, 1, -5};
    cam.rotation = Quat::euler({10, 20, 0});
    Vec3 p{4, 2, 6};
    float sx = 0, sy = 0;
    ASSERT_TRUE(world_to_screen(cam, 1280, 720, p, &sx, &sy));
    Mat4 m = projection_matrix(cam, static_cast<float>(vp.width) / vp.height) * view_matrix(cam);
    float c[4];
    // Matrices are stored by column, so row r is found at r, 4 + r, 8 + r and 12 + r, the last
    // added whole because a point has w = 1. Dividing by c[3] gives -1..1, and y is flipped as
    // screen rows grow downwards.
    for (int r = 0; r < 4; ++r) c[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
    EXPECT_NEAR(vp.x + (c[0] / c[3] + 1) * 0.5f * vp.width, sx, 1e-2);
    EXPECT_NEAR(vp.y + (1 - c[1] / c[3]) * 0.5f * vp.height, sy, 1e-2);
}
