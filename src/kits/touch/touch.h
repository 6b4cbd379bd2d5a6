#pragma once
// The touch-controls kit: the on-screen buttons and joystick a player presses and drags, and the
// animators that tint them by state.
//
// The kit's button is the UI's Button (pressed by a pointer, and by its KeyShortcut on a desktop);
// its joystick is OnScreenStick, which feeds the named axes the character reads. An animator sits
// on a child of its control and tints a graphic (its own image, or the one it is given) and what is
// drawn on it (icons, labels, bars) with the colour of the control's current state. The tint
// multiplies the colours those carry in the scene, the control's look: white keeps the look, a
// white of alpha 0.4 shows the same control at 40 %. A part with an animator of its own (the stick's
// knob) is tinted by that one alone.
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

/// The colours a control is drawn in before any tint, taken from the scene the first time its
/// animator tints it.
struct ControlLook {
    std::vector<std::pair<Ref<Image>, Color>> images;
    std::vector<std::pair<Ref<Text>, Color>> texts;
    bool taken = false;
};

/// Tints a kit button's graphic: normal, pressed while a pointer holds the button, disabled while
/// it is not interactable.
class ButtonAnimator : public Component {
public:
    /// The image tinted (with what lies on it); empty: the Image on this object.
    Ref<Image> graphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.7f, 0.7f, 0.7f, 1};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
    /// Gives every state this one tint, and the graphic at once.
    void set_color(Color c);
    void update();
    static void reflect(TypeBuilder<ButtonAnimator>& t);

private:
    void apply();
    ControlLook look_;
};

/// Tints a kit joystick's graphic: idle, or held while a pointer drags the stick.
class JoystickAnimator : public Component {
public:
    Ref<Image> graphic;
    Color idleColor{1, 1, 1, 1};
    Color heldColor{1, 1, 1, 1};
    /// Gives both states this one tint, and the graphic at once.
    void set_color(Color c);
    void update();
    static void reflect(TypeBuilder<JoystickAnimator>& t);

private:
    void apply();
    ControlLook look_;
};

}  // namespace gs
