// What a player sees of a saved layout: the attack button drawn larger and see-through, in its own red.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/ui/draw.h"
#include "engine/ui/layout.h"
#include "game/controls/UICustomization.h"
#include "render/png_write.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

class HudEditorPixelTest : public GameplayTest {
protected:
    render::Picture draw(render::Backend& backend) {
        render::FrameDesc d;
        d.width = 1280, d.height = 720;
        engine::append_ui(engine->ui(), 1280, 720, d);
        backend.draw(d);
        return backend.read_pixels();
    }
};

TEST_F(HudEditorPixelTest, ASavedLargerHalfTransparentAttackButtonIsDrawnLargerAndBlended) {
    GS_NEED_OFFSCREEN(backend);
    load();
    engine->ui().layout().compute(1280, 720);
    const engine::UiRect old = engine->ui().layout().find(*scene::find("/Canvas/HUD/AttackButton"))->rect;
    const render::Picture before = draw(*backend);
    UICustomization& u = *UICustomization::Instance.get();
    u.CustomizeControll();
    frames(1);
    u.index = 1;  // the attack button, as a press on its copy selects it
    u.buttonSize->set_value(1.5f);
    u.transparency->set_value(0.5f);
    u.SaveData();
    frames(1);
    const render::Picture after = draw(*backend);
    keep_picture(before, "hud_layout_before");
    keep_picture(after, "hud_layout_saved");
    // Grown about its centre by half: a band of a quarter of its old size around each side.
    const float cx = (old.x0 + old.x1) / 2, cy = (old.y0 + old.y1) / 2, half = old.width() / 2;
    ASSERT_NEAR(half, 85, 0.5);
    const struct {
        int x, y;
    } grown[] = {
        {int(cx - half * 1.2f), int(cy)}, {int(cx), int(cy - half * 1.2f)}, {int(cx + half * 1.2f), int(cy + 10)}};
    for (const auto& at : grown) {
        // Where the old button did not reach: its own red at half its alpha over what was there before.
        const Rgb was = pixel(before, at.x, at.y), red = to_rgb({0.85f, 0.2f, 0.15f, 1});
        auto mix = [](int under, int over) { return static_cast<int>(std::lround(under + (over - under) * 0.45f)); };
        const Rgb want{mix(was.r, red.r), mix(was.g, red.g), mix(was.b, red.b)};
        EXPECT_LE(difference(pixel(after, at.x, at.y), want), 9) << at.x << ", " << at.y;
        EXPECT_GT(difference(pixel(after, at.x, at.y), was), 60) << at.x << ", " << at.y;
    }
    // Beyond the new edge nothing changed.
    const int outside = int(cx + half * 1.5f) + 3;
    EXPECT_LE(difference(pixel(after, outside, int(cy)), pixel(before, outside, int(cy))), 3);
}

}  // namespace
}  // namespace gs::testing
