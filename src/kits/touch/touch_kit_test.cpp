// The touch-controls kit's animators on a HUD of a button and a stick: each state's tint while a
// pointer holds the control, one tint for every state once set, and the control's own colours kept
// under any tint.
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "kits/touch/touch.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

using K = engine::PointerEvent::Kind;

// A button in the bottom right corner and a stick in the bottom left, each with its animators, as
// a game's HUD has them.
const char* kHud = R"({"objects": [ {"name": "Canvas",
  "components": [ {"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 1} ],
  "children": [ {"name": "HUD", "children": [
    {"name": "AttackButton", "components": [
       {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-150, 150], "sizeDelta": [170, 170]},
       {"type": "Image", "color": [0.85, 0.2, 0.15, 0.9]},
       {"type": "Button"} ],
     "children": [ {"name": "Animator", "components": [
       {"type": "ButtonAnimator", "graphic": "/Canvas/HUD/AttackButton:Image", "normalColor": [1, 1, 1, 1],
        "pressedColor": [0.7, 0.7, 0.7, 1], "disabledColor": [1, 1, 1, 0.5]} ]},
       {"name": "Icon", "components": [ {"type": "Image", "color": [1, 0.9, 0.8, 1], "raycastTarget": false} ]},
       {"name": "Label", "components": [ {"type": "Text", "text": "Attack", "color": [1, 1, 0, 1]} ]} ]},
    {"name": "Joystick", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [180, 180], "sizeDelta": [230, 230]},
       {"type": "Image", "color": [1, 1, 1, 0.18]},
       {"type": "OnScreenStick", "radius": 80, "knob": "/Canvas/HUD/Joystick/Knob:RectTransform"} ],
     "children": [
       {"name": "Ring", "components": [
         {"type": "JoystickAnimator", "graphic": "/Canvas/HUD/Joystick:Image", "idleColor": [1, 1, 1, 1], "heldColor": [1, 1, 1, 2]} ]},
       {"name": "Knob", "components": [
         {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [100, 100]},
         {"type": "Image", "color": [1, 1, 1, 0.55], "raycastTarget": false},
         {"type": "JoystickAnimator", "idleColor": [1, 1, 1, 1], "heldColor": [1, 1, 1, 1.5]} ]} ]} ]} ]} ]})";

class TouchKitTest : public AssetsTest {
protected:
    // Call this before looking up any object, since the scene exists only afterwards. The closing
    // frame lets the animators update once, which stores the scene's colours while they are still
    // untinted.
    void load() {
        scene_file("Hud", kHud);
        start();
        ASSERT_TRUE(engine->load_scene_now("Hud")) << engine->last_load_error();
        frames(1);
    }
    // Sends one pointer event to the middle of the object's rectangle. The layout is computed
    // first, at the canvas's reference resolution, so that the rectangle is current. The event is
    // only queued by push_pointer; the frame that follows delivers it and lets the animators
    // react, so callers can check colours straight after this returns.
    void press_centre_of(const char* path, K kind) {
        engine->ui().layout().compute(1280, 720);
        const engine::UiRect r = engine->ui().layout().find(*scene::find(path))->rect;
        engine->input().push_pointer({kind, 2, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
        frames(1);
    }
};

// Compares with a small tolerance because the expected values are float products, such as 0.9 *
// 0.25, which need not equal the written decimal exactly.
void expect_color(Color got, Color want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

// Walks one button through normal, pressed, released and disabled, then gives all states one tint.
// The steps build on each other: the button is still disabled when the shared tint is first
// checked, and still held at the last check.
TEST_F(TouchKitTest, AButtonIsTintedByItsStateOverItsOwnColours) {
    load();
    GameObject* attack = scene::find("/Canvas/HUD/AttackButton");
    auto* animator = scene::find("/Canvas/HUD/AttackButton/Animator")->get_component<ButtonAnimator>();
    Image* image = attack->get_component<Image>();
    Image* icon = scene::find("/Canvas/HUD/AttackButton/Icon")->get_component<Image>();
    Text* label = scene::find("/Canvas/HUD/AttackButton/Label")->get_component<Text>();
    expect_color(image->color, {0.85f, 0.2f, 0.15f, 0.9f}, "white shows the button as the scene drew it");
    // Each state gets a pure primary, so exactly one channel of the button's own colour survives
    // and shows which state was chosen: 0.85 red for normal, 0.2 green for pressed, 0.15 blue for
    // disabled. Alpha stays 0.9 because these tints are opaque.
    animator->normalColor = {1, 0, 0, 1}, animator->pressedColor = {0, 1, 0, 1}, animator->disabledColor = {0, 0, 1, 1};
    // Fields written directly reach the image only at the animator's next update, so a frame must
    // run before the check.
    frames(1);
    expect_color(image->color, {0.85f, 0, 0, 0.9f}, "normal");
    press_centre_of("/Canvas/HUD/AttackButton", K::Down);
    expect_color(image->color, {0, 0.2f, 0, 0.9f}, "pressed");
    press_centre_of("/Canvas/HUD/AttackButton", K::Up);
    expect_color(image->color, {0.85f, 0, 0, 0.9f}, "released");
    attack->get_component<Button>()->interactable = false;
    frames(1);
    expect_color(image->color, {0, 0, 0.15f, 0.9f}, "disabled");
    // One tint for all: the faded button keeps its red, its icon and its label, whatever the state.
    animator->set_color({1, 1, 1, 0.25f});
    // No frame runs between set_color and this check, which shows that the tint is applied within
    // the call. The alpha is 0.9 * 0.25 = 0.225, and red, green and blue return to the scene's
    // values although the last tint had zeroed red and green.
    expect_color(image->color, {0.85f, 0.2f, 0.15f, 0.225f}, "at once");
    // The icon and label are siblings of the animator, not its children; they are reached because
    // the graphic is the button's own image and the colours are gathered from that object
    // downwards.
    expect_color(icon->color, {1, 0.9f, 0.8f, 0.25f}, "the icon");
    expect_color(label->color, {1, 1, 0, 0.25f}, "the label");
    // The button is made interactable again so that the press selects pressedColor instead of
    // disabledColor; the result must be the same, since set_color wrote both.
    attack->get_component<Button>()->interactable = true;
    press_centre_of("/Canvas/HUD/AttackButton", K::Down);
    expect_color(image->color, {0.85f, 0.2f, 0.15f, 0.225f}, "held");
    // Setting it again does not fade the already faded colours further.
    animator->set_color({1, 1, 1, 1});
    // The pointer is still down, so this reads the pressed tint. White restores alpha 0.9 from the
    // stored colour; a tint laid on the faded 0.225 would have stayed there.
    expect_color(image->color, {0.85f, 0.2f, 0.15f, 0.9f}, "back to opaque");
}

// Both animators find the same stick on their parent, so one press changes both, yet each image
// must show only its own animator's tint. The knob lies below the ring's graphic, which makes it
// the part that could be tinted twice.
TEST_F(TouchKitTest, TheJoysticksRingAndKnobAreEachTintedByTheirOwnAnimator) {
    load();
    auto* ring = scene::find("/Canvas/HUD/Joystick/Ring")->get_component<JoystickAnimator>();
    auto* knob = scene::find("/Canvas/HUD/Joystick/Knob")->get_component<JoystickAnimator>();
    Image* ring_image = scene::find("/Canvas/HUD/Joystick")->get_component<Image>();
    Image* knob_image = scene::find("/Canvas/HUD/Joystick/Knob")->get_component<Image>();
    press_centre_of("/Canvas/HUD/Joystick", K::Down);
    // The scene's alpha 0.18 times the held tint's 2 gives 0.36.
    expect_color(ring_image->color, {1, 1, 1, 0.36f}, "held ring: twice its alpha");
    // 0.55 * 1.5 = 0.825. Had the ring's animator tinted the knob as well, the value would differ.
    expect_color(knob_image->color, {1, 1, 1, 0.825f}, "held knob");
    press_centre_of("/Canvas/HUD/Joystick", K::Up);
    expect_color(ring_image->color, {1, 1, 1, 0.18f}, "idle ring");
    expect_color(knob_image->color, {1, 1, 1, 0.55f}, "idle knob");
    // The ring's tint leaves the knob to the knob's own animator.
    ring->set_color({1, 1, 1, 0.5f});
    // 0.18 * 0.5 = 0.09, again with no frame in between.
    expect_color(ring_image->color, {1, 1, 1, 0.09f}, "faded ring");
    expect_color(knob_image->color, {1, 1, 1, 0.55f}, "knob untouched by the ring");
    // Black zeroes the colour channels and leaves only alpha to scale, 0.55 * 0.5 = 0.275. The
    // press that follows checks that the held state received the tint too, not just the idle one.
    knob->set_color({0, 0, 0, 0.5f});
    press_centre_of("/Canvas/HUD/Joystick", K::Down);
    expect_color(knob_image->color, {0, 0, 0, 0.275f}, "knob");
}

}  // namespace
}  // namespace gs::testing
