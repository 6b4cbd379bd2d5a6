// The touch-controls kit's animators: the control's state, found at or above the animator, picks
// the colour its graphic shows.
#include "kits/touch/touch.h"

#include "platform/ui.h"

namespace gs {

namespace {
template <class T>
T* nearest(GameObject& from) {
    for (GameObject* o = &from; o; o = o->parent())
        if (auto* c = o->get_component<T>(); c && c->enabled()) return c;
    return nullptr;
}

Image* graphic_of(Component& animator, const Ref<Image>& graphic) {
    if (!graphic.unset()) return graphic.get();
    return animator.game_object().get_component<Image>();
}
}  // namespace

void ButtonAnimator::apply() {
    Image* img = graphic_of(*this, graphic);
    if (!img) return;
    Color c = normalColor;
    if (Button* b = nearest<Button>(game_object())) {
        if (!b->interactable) c = disabledColor;
        else if (ui::is_pressed(*b)) c = pressedColor;
    }
    img->color = c;
}

void ButtonAnimator::set_color(Color c) {
    normalColor = pressedColor = disabledColor = c;
    apply();
}

void ButtonAnimator::update() { apply(); }

void ButtonAnimator::reflect(TypeBuilder<ButtonAnimator>& t) {
    t.field("graphic", &ButtonAnimator::graphic)
        .field("normalColor", &ButtonAnimator::normalColor)
        .field("pressedColor", &ButtonAnimator::pressedColor)
        .field("disabledColor", &ButtonAnimator::disabledColor);
}
GS_REGISTER(ButtonAnimator)

void JoystickAnimator::apply() {
    Image* img = graphic_of(*this, graphic);
    if (!img) return;
    OnScreenStick* s = nearest<OnScreenStick>(game_object());
    img->color = s && ui::is_held(*s) ? heldColor : idleColor;
}

void JoystickAnimator::set_color(Color c) {
    idleColor = heldColor = c;
    apply();
}

void JoystickAnimator::update() { apply(); }

void JoystickAnimator::reflect(TypeBuilder<JoystickAnimator>& t) {
    t.field("graphic", &JoystickAnimator::graphic)
        .field("idleColor", &JoystickAnimator::idleColor)
        .field("heldColor", &JoystickAnimator::heldColor);
}
GS_REGISTER(JoystickAnimator)

}  // namespace gs
