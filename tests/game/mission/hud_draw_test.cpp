// The gameplay HUD's quads as the UI draws them: the power bars, button states, a building's
// health bar, the pause panel, and real pictures of them.
#include <gtest/gtest.h>

#include "engine/ui/draw.h"
#include "engine/ui/layout.h"
#include "render/icons.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

// Finds a quad by exact colour, so null means either that nothing was drawn or that it was drawn
// in another tint; the tests use both. The pointer leads into d.ui and is valid only while that
// frame lives and its list is unchanged.
const render::UiQuad* quad_of(const render::FrameDesc& d, Color c) {
    for (const render::UiQuad& q : d.ui)
        if (q.texture != render::UiTexture::Glyphs && q.color == c) return &q;
    return nullptr;
}

class HudDrawTest : public GameplayTest {
protected:
    // Holds the interface alone, with no scene and no drawing, so tests that only read quads need
    // no graphics device.
    render::FrameDesc frame(int w = 1280, int h = 720) {
        render::FrameDesc d;
        d.width = w, d.height = h;
        engine::append_ui(engine->ui(), w, h, d);
        return d;
    }
};

TEST_F(HudDrawTest, ThePowerBarsFillRisesWithItsFillAmount) {
    load();
    GameObject* fill = scene::find("/Canvas/HUD/StompButton/Fill");
    ASSERT_TRUE(fill);
    Image* img = fill->get_component<Image>();
    // Laid out at the size frame() uses by default, so the rectangle and the quads share one
    // coordinate system.
    engine->ui().layout().compute(1280, 720);
    const engine::UiRect full = engine->ui().layout().find(*fill)->rect;
    for (float amount : {1.0f, 0.5f, 0.25f, 0.0f}) {
        img->fillAmount = amount;
        render::FrameDesc d = frame();
        const render::UiQuad* q = quad_of(d, img->color);
        if (amount == 0) {
            // Zero is a case of its own: the quad is missing altogether, not present with no
            // height.
            EXPECT_FALSE(q) << "an empty bar draws nothing";
            continue;
        }
        ASSERT_TRUE(q) << amount;
        // For a bar 100 pixels high, an amount of 0.25 must give a quad 25 high. Screen y grows
        // downward, so y1 is the bottom edge and stays put while y0 moves.
        EXPECT_NEAR(q->y1 - q->y0, full.height() * amount, 0.01) << amount;
        EXPECT_FLOAT_EQ(q->y1, full.y1) << "it rises from the bottom";
        EXPECT_FLOAT_EQ(q->x1 - q->x0, full.width());
    }
}

TEST_F(HudDrawTest, EveryHudButtonShowsItsLabelInGlyphsOfTheAtlas) {
    load();
    render::FrameDesc d = frame();
    // The frame points at the interface's own atlas and holds no copy of it.
    ASSERT_EQ(d.glyphs, &engine->ui().text().atlas());
    size_t glyphs = 0;
    for (const render::UiQuad& q : d.ui) glyphs += q.texture == render::UiTexture::Glyphs;
    // "Attack", "Stomp", "Blast", "Objective", "Layout" and three "0%": 33 letters at least.
    EXPECT_GE(glyphs, 33u);
    EXPECT_EQ(d.icons, &render::icon_atlas());
    EXPECT_GT(d.glyphs->version, 0u);
}

TEST_F(HudDrawTest, ButtonsHeldDownAndNotInteractableAreDrawnDifferently) {
    load();
    GameObject* attack = scene::find("/Canvas/HUD/AttackButton");
    const Color own = attack->get_component<Image>()->color;
    // Shows that the colour can be found on the idle button, which gives the later misses their
    // meaning.
    ASSERT_TRUE(quad_of(frame(), own));
    engine->ui().layout().compute(1280, 720);
    const engine::UiRect r = engine->ui().layout().find(*attack)->rect;
    // Pressed at the middle of its laid-out rectangle; the event takes effect in the frame that
    // follows.
    engine->input().push_pointer({engine::PointerEvent::Kind::Down, 0, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
    frames(1);
    EXPECT_FALSE(quad_of(frame(), own)) << "pressed, it is drawn darker";
    // Let go near the corner of the screen instead of over the button, and the button must still
    // return to its own colour.
    engine->input().push_pointer({engine::PointerEvent::Kind::Up, 0, 5, 5});
    frames(1);
    EXPECT_TRUE(quad_of(frame(), own));
    attack->get_component<Button>()->interactable = false;
    // No game frame is needed here: the flag is read while the quads are being built.
    render::FrameDesc d = frame();
    EXPECT_FALSE(quad_of(d, own));
}

TEST_F(HudDrawTest, ABuildingsHealthBarStandsOverItWhereTheCameraSeesIt) {
    load();
    GameObject* bar = scene::find("/Explod_Object/Base1/Base1_Building1/HealthCanvas");
    ASSERT_TRUE(bar);
    // Switched on by hand, since nothing has damaged the building in this test.
    bar->set_active(true);
    Image* fill = scene::find("/Explod_Object/Base1/Base1_Building1/HealthCanvas/Fill")->get_component<Image>();
    const Vec3 at = bar->position();
    render::FrameDesc d;
    // The eye is 25 units back and 2 up, turned to face the bar, so the bar's point lands inside
    // the picture.
    d.camera.position = at + Vec3{0, 2, -25};
    d.camera.rotation = Quat::look_rotation(at - d.camera.position);
    float sx = 0, sy = 0;
    ASSERT_TRUE(render::world_to_screen(d.camera, 1280, 720, at, &sx, &sy));
    float full = 0;
    // The full amount must come first, because its width is the measure for the half.
    for (float amount : {1.0f, 0.5f}) {
        fill->fillAmount = amount;
        // append_ui adds to the list, so without clearing it quad_of would find the quad of the
        // previous amount again.
        d.ui.clear();
        engine::append_ui(engine->ui(), 1280, 720, d);
        const render::UiQuad* q = quad_of(d, fill->color);
        ASSERT_TRUE(q) << amount;
        EXPECT_LT(q->y0, sy);
        EXPECT_GT(q->y1, sy) << "the bar is centred on the point over the building";
        if (amount == 1) {
            full = q->x1 - q->x0;
            // The middle is checked only when full: this bar shrinks in width, so a half-filled
            // quad need not be centred on the point.
            EXPECT_NEAR((q->x0 + q->x1) / 2, sx, 0.5);
        } else {
            EXPECT_NEAR(q->x1 - q->x0, full * 0.5f, 0.01);
        }
    }
    // The same direction reversed, so the bar lies exactly behind the eye.
    d.camera.rotation = Quat::look_rotation(d.camera.position - at);  // turned away
    d.ui.clear();
    engine::append_ui(engine->ui(), 1280, 720, d);
    EXPECT_FALSE(quad_of(d, fill->color)) << "nothing drawn for a building behind the camera";
}

TEST_F(HudDrawTest, WithoutItsFontTheHudDrawsNoTextSaysSoOnceAndStillDrawsItsImages) {
    load();
    engine->ui().use_fonts("/nonexistent/Sans.ttf", "/nonexistent/Sans-Bold.ttf");
    render::FrameDesc first = frame();
    // The second frame is there to show that the error is not repeated with each drawing.
    render::FrameDesc second = frame();
    for (const render::UiQuad& q : first.ui) EXPECT_NE(q.texture, render::UiTexture::Glyphs);
    EXPECT_TRUE(quad_of(second, scene::find("/Canvas/HUD/AttackButton")->get_component<Image>()->color));
    EXPECT_EQ(log.count("font /nonexistent/Sans.ttf cannot be read"), 1u)
        << "one error for the whole run, naming the file";
}

// Ordinary alpha blending onto an opaque result: white at alpha 0.5 over black gives 0.5 in each
// channel.
Color over(Color top, Color below) {
    return {top.r * top.a + below.r * (1 - top.a), top.g * top.a + below.g * (1 - top.a),
            top.b * top.a + below.b * (1 - top.a), 1};
}

TEST_F(HudDrawTest, ThePausePanelCoversTheMiddleOfThePictureInItsColour) {
    GS_NEED_OFFSCREEN(backend);
    load();
    call_operation(gm(), "GamePause");
    render::FrameDesc d = frame();
    backend->draw(d);
    render::Picture p = backend->read_pixels();
    keep_picture(p, "pause_panel");
    const Color dim = scene::find("/Canvas/PausePanel")->get_component<Image>()->color;
    const Color window = scene::find("/Canvas/PausePanel/Window")->get_component<Image>()->color;
    // Blended in drawing order, the dimmer over the sky and then the window over both. The sky is
    // the backdrop because the frame holds no scene.
    const Rgb expected = to_rgb(over(window, over(dim, d.sky)));
    // Three points at mid-height, the centre and 240 pixels to either side; the small tolerance
    // leaves room for rounding to whole colour steps.
    for (int x : {400, 640, 880}) EXPECT_LE(difference(pixel(p, x, 360), expected), 6) << x;
    EXPECT_GT(difference(pixel(p, 100, 360), expected), 30) << "outside the window only the dimmer";
}

TEST_F(HudDrawTest, ANonInteractableButtonLooksDifferentFromAnInteractableOne) {
    GS_NEED_OFFSCREEN(backend);
    load();
    GameObject* attack = scene::find("/Canvas/HUD/AttackButton");
    engine->ui().layout().compute(1280, 720);
    const engine::UiRect r = engine->ui().layout().find(*attack)->rect;
    // Near the top of its round face, above its icon.
    const int x = int((r.x0 + r.x1) / 2), y = int(r.y0 + 0.08f * r.height());
    backend->draw(frame());
    render::Picture on = backend->read_pixels();
    attack->get_component<Button>()->interactable = false;
    backend->draw(frame());
    render::Picture off = backend->read_pixels();
    keep_picture(on, "attack_interactable");
    keep_picture(off, "attack_not_interactable");
    const Color own = attack->get_component<Image>()->color;
    // Confirms first that the sampled point lies on the button's face, so that the difference
    // below is a change of the button and not of something else.
    EXPECT_LE(difference(pixel(on, x, y), to_rgb(over(own, frame().sky))), 6);
    EXPECT_GT(difference(pixel(on, x, y), pixel(off, x, y)), 60);
}

}  // namespace
}  // namespace gs::testing
