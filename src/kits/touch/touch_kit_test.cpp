// The touch-controls kit's animators on the gameplay HUD: each state's colour while a pointer holds
// the control, and one colour for every state once set.
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "kits/touch/touch.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

using K = engine::PointerEvent::Kind;

class TouchKitTest : public GameplayTest {
protected:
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
