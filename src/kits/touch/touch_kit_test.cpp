// The touch-controls kit's animators on a HUD of a button and a stick: each state's colour while a
// pointer holds the control, and one colour for every state once set.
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
       {"type": "ButtonAnimator", "graphic": "/Canvas/HUD/AttackButton:Image", "normalColor": [0.85, 0.2, 0.15, 0.9],
        "pressedColor": [0.6, 0.14, 0.1, 0.9], "disabledColor": [0.85, 0.2, 0.15, 0.9]} ]} ]},
    {"name": "Joystick", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [180, 180], "sizeDelta": [230, 230]},
       {"type": "Image", "color": [1, 1, 1, 0.18]},
       {"type": "OnScreenStick", "radius": 80, "knob": "/Canvas/HUD/Joystick/Knob:RectTransform"} ],
     "children": [
       {"name": "Ring", "components": [
         {"type": "JoystickAnimator", "graphic": "/Canvas/HUD/Joystick:Image", "idleColor": [1, 1, 1, 0.18], "heldColor": [1, 1, 1, 0.3]} ]},
       {"name": "Knob", "components": [
         {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [100, 100]},
         {"type": "Image", "color": [1, 1, 1, 0.55], "raycastTarget": false},
         {"type": "JoystickAnimator", "idleColor": [1, 1, 1, 0.55], "heldColor": [1, 1, 1, 0.8]} ]} ]} ]} ]} ]})";

class TouchKitTest : public AssetsTest {
protected:
    void load() {
        scene_file("Hud", kHud);
        start();
        ASSERT_TRUE(engine->load_scene_now("Hud")) << engine->last_load_error();
        frames(1);
    }
    void press_centre_of(const char* path, K kind) {
        engine->ui().layout().compute(1280, 720);
        const engine::UiRect r = engine->ui().layout().find(*scene::find(path))->rect;
        engine->input().push_pointer({kind, 2, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
        frames(1);
    }
};

TEST_F(TouchKitTest, AButtonShowsItsPressedColourWhileHeldAndItsDisabledOneWhenNotInteractable) {
    load();
    GameObject* attack = scene::find("/Canvas/HUD/AttackButton");
    auto* animator = scene::find("/Canvas/HUD/AttackButton/Animator")->get_component<ButtonAnimator>();
    Image* image = attack->get_component<Image>();
    animator->normalColor = {1, 0, 0, 1}, animator->pressedColor = {0, 1, 0, 1}, animator->disabledColor = {0, 0, 1, 1};
    frames(1);
    EXPECT_EQ(image->color, (Color{1, 0, 0, 1}));
    press_centre_of("/Canvas/HUD/AttackButton", K::Down);
    EXPECT_EQ(image->color, (Color{0, 1, 0, 1}));
    press_centre_of("/Canvas/HUD/AttackButton", K::Up);
    EXPECT_EQ(image->color, (Color{1, 0, 0, 1}));
    attack->get_component<Button>()->interactable = false;
    frames(1);
    EXPECT_EQ(image->color, (Color{0, 0, 1, 1}));
    // One colour for all: whatever the state, the button shows it.
    animator->set_color({0.5f, 0.5f, 0.5f, 0.25f});
    EXPECT_EQ(image->color, (Color{0.5f, 0.5f, 0.5f, 0.25f})) << "at once";
    attack->get_component<Button>()->interactable = true;
    press_centre_of("/Canvas/HUD/AttackButton", K::Down);
    EXPECT_EQ(image->color, (Color{0.5f, 0.5f, 0.5f, 0.25f}));
}

TEST_F(TouchKitTest, TheJoysticksRingAndKnobShowTheirHeldColoursWhileAPointerDragsIt) {
    load();
    auto* ring = scene::find("/Canvas/HUD/Joystick/Ring")->get_component<JoystickAnimator>();
    auto* knob = scene::find("/Canvas/HUD/Joystick/Knob")->get_component<JoystickAnimator>();
    Image* ring_image = scene::find("/Canvas/HUD/Joystick")->get_component<Image>();
    Image* knob_image = scene::find("/Canvas/HUD/Joystick/Knob")->get_component<Image>();
    press_centre_of("/Canvas/HUD/Joystick", K::Down);
    EXPECT_EQ(ring_image->color, ring->heldColor);
    EXPECT_EQ(knob_image->color, knob->heldColor);
    EXPECT_NE(ring->heldColor, ring->idleColor);
    press_centre_of("/Canvas/HUD/Joystick", K::Up);
    EXPECT_EQ(ring_image->color, ring->idleColor);
    EXPECT_EQ(knob_image->color, knob->idleColor);
    knob->set_color({0, 0, 0, 0.5f});
    press_centre_of("/Canvas/HUD/Joystick", K::Down);
    EXPECT_EQ(knob_image->color, (Color{0, 0, 0, 0.5f}));
}

}  // namespace
}  // namespace gs::testing
