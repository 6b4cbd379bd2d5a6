#pragma once
// The touch-controls kit: the on-screen buttons and joystick a player presses and drags, and the
// animators that colour them by state.
//
// The kit's button is the UI's Button (pressed by a pointer, and by its KeyShortcut on a desktop);
// its joystick is OnScreenStick, which feeds the named axes the character reads. An animator sits
// on a child of its control and colours a graphic (its own image, or the one it is given) with the
// colour of the control's current state.
#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

/// Colours a kit button's graphic: normal, pressed while a pointer holds the button, disabled
/// while it is not interactable.
class ButtonAnimator : public Component {
public:
    /// The image coloured; empty: the Image on this object.
    Ref<Image> graphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.7f, 0.7f, 0.7f, 1};
    Color disabledColor{0.5f, 0.5f, 0.5f, 0.5f};
    /// Gives every state this one colour, and the graphic at once.
    void set_color(Color c);
    void update();
    static void reflect(TypeBuilder<ButtonAnimator>& t);

private:
    void apply();
};

/// Colours a kit joystick's graphic: idle, or held while a pointer drags the stick.
class JoystickAnimator : public Component {
public:
    Ref<Image> graphic;
    Color idleColor{1, 1, 1, 1};
    Color heldColor{1, 1, 1, 1};
    /// Gives both states this one colour, and the graphic at once.
    void set_color(Color c);
    void update();
    static void reflect(TypeBuilder<JoystickAnimator>& t);

private:
    void apply();
};

}  // namespace gs
