// The round marks on the ground under a base (its scorch, then its meadow), seen up close.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class GroundDiscDrawTest : public GameplayTest {};

// Just inside the rim the disc covers the ground and just outside it does not, all along the arc
// in view: straight sides would cut the inside off between their corners.
TEST_F(GroundDiscDrawTest, TheScorchedGroundsRimIsRoundSeenFromNearby) {
    GS_NEED_OFFSCREEN(gl);
    constexpr int kWidth = 960, kHeight = 540;
    engine->input().set_screen({kWidth, kHeight, 96});
    load();
    GameObject* disc = scene::find("/Restoration/Base1/Scorched");
    ASSERT_NE(disc, nullptr);
    disc->set_active(true);
    scene::find("/Canvas")->set_active(false);  // nothing drawn over the ground
    const Vec3 centre = disc->position();
    const float radius = disc->lossy_scale().x * 0.5f;

    // A few metres up, a few metres out from the rim, looking at it.
    GameObject* eye = make("NearCamera");
    auto* camera = eye->add_component<Camera>();
    camera->depth = 1000;
    const Vec3 rim{centre.x + radius, centre.y, centre.z};
    eye->set_position(rim + Vec3{9, 5, 0});
    eye->set_rotation(Quat::look_rotation(rim - eye->position()));
    frames(1);

    render::Picture with = draw_frame();
    keep_picture(with, "scorched-rim-near");
    disc->set_active(false);
    render::Picture without = draw_frame();

    auto covered = [&](float degrees, float share, bool* in_view) {
        const float a = degrees * 3.14159265f / 180;
        Vec3 at = centre + Vec3{std::cos(a), 0, std::sin(a)} * (radius * share);
        float x = 0, y = 0;
        *in_view = render::world_to_screen(engine->last_frame().camera, kWidth, kHeight, at, &x, &y) && x >= 0 &&
                   y >= 0 && x < kWidth && y < kHeight;
        if (!*in_view) return false;
        return difference(pixel(with, static_cast<int>(x), static_cast<int>(y)),
                          pixel(without, static_cast<int>(x), static_cast<int>(y))) > 30;
    };
    int looked = 0;
    for (float degrees = -24; degrees <= 24; degrees += 1.5f) {
        SCOPED_TRACE(degrees);
        bool in_view_inside = false, in_view_outside = false;
        const bool inside = covered(degrees, 0.98f, &in_view_inside);
        const bool outside = covered(degrees, 1.02f, &in_view_outside);
        if (!in_view_inside || !in_view_outside) continue;
        ++looked;
        EXPECT_TRUE(inside) << "2 % inside the rim";
        EXPECT_FALSE(outside) << "2 % outside the rim";
    }
    EXPECT_GE(looked, 20) << "the arc is in view";
}

}  // namespace
}  // namespace gs::testing
