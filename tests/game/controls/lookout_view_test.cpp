// The lookout on foot, seen through its own eye at 1280 x 720: walked up to the watchtower and up
// its ladder, the view still shows the tower's edges and what lies beyond rather than a screen of
// wall.
#include <gtest/gtest.h>

#include "game/controls/ClearView.h"
#include "game/controls/SpectatorSwitch.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class LookoutView : public GameplayTest {
protected:
    SpectatorSwitch* lookout_switch() {
        for (SpectatorSwitch* s : scene::find("/Spectators")->get_components_in_children<SpectatorSwitch>())
            if (s->key == "V") return s;
        return nullptr;
    }
};

// The share of the picture that shows the world past the watchtower: the grey-blue sky and the
// buildings against it (blue above red), the grass and the monster (green above red). The tower and
// its ladder, lit or in shade, are browns: red at least as high as green and blue.
double share_beyond(const render::Picture& p) {
    size_t beyond = 0;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            Rgb c = pixel(p, x, y);
            beyond += c.b > c.r || c.g > c.r;
        }
    return double(beyond) / (double(p.width / 2) * double(p.height / 2));
}

TEST_F(LookoutView, WalkedIntoTheTowerAndUpItsLadderTheViewNeverFillsWithTheWall) {
    GS_NEED_OFFSCREEN(gl);
    engine->input().set_screen({1280, 720, 96});
    load();
    SpectatorSwitch* v = lookout_switch();
    ASSERT_TRUE(v);
    v->Toggle();
    // The HUD's red and orange controls are not the view's: drawn without them.
    scene::find("/Canvas")->set_active(false);
    frames(1);
    GameObject* body = scene::find("/Lookout");
    ASSERT_TRUE(body && body->active_self());
    // Straight at the tower, then on up the ladder on its face.
    engine->input().set_axis("Vertical", 1);
    double least = 1;
    int looked = 0, against_the_tower = 0;
    for (int step = 0; step < 24; ++step) {
        frames(15);
        std::string error;
        render::Backend* b = engine->draw_now(&error);
        ASSERT_TRUE(b) << error;
        render::Picture p = b->read_pixels();
        if (step == 2 || step == 8) keep_picture(p, "lookout_step" + std::to_string(step));
        ++looked;
        // The tower's south face is 2 m from its middle; the lookout is up against it from the
        // ladder's foot on.
        if (body->position().z > -43.0f) ++against_the_tower;
        least = std::min(least, share_beyond(p));
    }
    engine->input().set_axis("Vertical", 0);
    ASSERT_GT(against_the_tower, 8) << "the lookout did reach the tower";
    EXPECT_GT(body->position().y, 3) << "and climbed";
    EXPECT_GT(least, 0.4) << "the level shows beside the tower in each of " << looked << " pictures";
}

}  // namespace
}  // namespace gs::testing
