// Text drawn by the UI into real pixels.
#include <gtest/gtest.h>

#include "engine/ui/draw.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

// Puts one black label on a white canvas, draws the UI offscreen and judges the picture read back
// by its red channel alone: dark is ink, light is paper. The ink must be plentiful, stay inside
// the label's rectangle and break into separate strokes.
class TextPixelTest : public EngineTest {};

TEST_F(TextPixelTest, APercentageIsDrawnInsideItsLabelsBox) {
    GS_NEED_OFFSCREEN(backend);
    GameObject* root = make("Canvas");
    root->add_component<Canvas>();
    root->add_component<Image>()->color = {1, 1, 1, 1};
    GameObject* o = make("Label", root);
    auto* r = o->add_component<RectTransform>();
    r->sizeDelta = {200, 80};
    auto* t = o->add_component<Text>();
    t->text = "92%";
    t->fontSize = 48;
    t->color = {0, 0, 0, 1};
    render::FrameDesc d;
    engine::append_ui(engine->ui(), 1280, 720, d);
    backend->draw(d);
    render::Picture p = backend->read_pixels();
    keep_picture(p, "percentage");
    int inside = 0, outside = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (pixel(p, x, y).r > 100) continue;
            // The label is centred by default, so 200 x 80 on a 1280 x 720 screen spans x 540..740
            // and y 320..400, far edges excluded.
            const bool in = x >= 540 && x < 740 && y >= 320 && y < 400;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 300) << "three glyphs of 48 px ink a good share of the box";
    EXPECT_EQ(outside, 0);
    // The glyphs are apart: along the text's middle line ink and paper alternate at least 5 times.
    int changes = 0;
    bool ink = false;
    for (int x = 540; x < 740; ++x) {
        const bool now = pixel(p, x, 362).r < 128;
        // The scan starts as paper, so a single solid block of ink would give at most 2 changes.
        changes += now != ink;
        ink = now;
    }
    EXPECT_GE(changes, 5);
}

}  // namespace
}  // namespace gs::testing
