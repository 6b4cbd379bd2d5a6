// The touch-controls kit's animators: the control's state, found at or above the animator, picks
// the tint its graphic and what lies on it are drawn with.
#include "kits/touch/touch.h"

#include <algorithm>

#include "platform/ui.h"

namespace gs {

namespace {
// The walk begins at `from` itself, so a control on the animator's own object wins over one
// further up. A disabled component is passed over and the search goes on to the parents; null
// means no enabled one was found.
template <class T>
T* nearest(GameObject& from) {
    for (GameObject* o = &from; o; o = o->parent())
        if (auto* c = o->get_component<T>(); c && c->enabled()) return c;
    return nullptr;
}

// Only an unset reference falls back to the animator's own Image. One that was set but resolves to
// nothing gives null, so no other image is tinted in its place.
Image* graphic_of(Component& animator, const Ref<Image>& graphic) {
    if (!graphic.unset()) return graphic.get();
    return animator.game_object().get_component<Image>();
}

bool has_animator(const GameObject& o) {
    return o.get_component<ButtonAnimator>() || o.get_component<JoystickAnimator>();
}

// The graphic's object and everything below it, inactive parts too (a charge bar that shows later),
// except the parts another animator tints.
void take_look(GameObject& o, const Component& self, bool root, ControlLook& look) {
    // Returning here drops the whole subtree. The root is exempt because the graphic was chosen
    // explicitly, and so is the animator's own object, which may lie below the graphic.
    if (!root && has_animator(o) && &self.game_object() != &o) return;
    if (auto* img = o.get_component<Image>()) look.images.emplace_back(img, img->color);
    if (auto* t = o.get_component<Text>()) look.texts.emplace_back(t, t->color);
    for (GameObject* c : o.children()) take_look(*c, self, false, look);
}

Color times(Color a, Color b) {
    // The clamp is on the product, so a tint may exceed 1: alpha 0.18 under 2 gives 0.36, while
    // 0.9 under 2 stops at 1.
    auto m = [](float x, float y) { return std::clamp(x * y, 0.0f, 1.0f); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

void tint(Component& self, const Ref<Image>& graphic, ControlLook& look, Color c) {
    // The colours are read once, before the first tint overwrites them; reading them later would
    // take tinted colours for the scene's own. Without a graphic `taken` stays false, so the next
    // call tries again.
    if (!look.taken) {
        Image* img = graphic_of(self, graphic);
        if (!img) return;
        take_look(img->game_object(), self, true, look);
        look.taken = true;
    }
    // Each product starts from the stored colour, not the current one, so calling this every frame
    // does not compound the tint. Images that no longer resolve are skipped.
    for (auto& [img, own] : look.images)
        if (Image* i = img.get()) i->color = times(own, c);
    for (auto& [text, own] : look.texts)
        if (Text* t = text.get()) t->color = times(own, c);
}
}  // namespace

void ButtonAnimator::apply() {
    Color c = normalColor;
    if (Button* b = nearest<Button>(game_object())) {
        // Disabled is tested before pressed, so it wins when a button is switched off while held.
        // With no enabled Button found, the normal colour stays.
        if (!b->interactable) c = disabledColor;
        else if (ui::is_pressed(*b)) c = pressedColor;
    }
    tint(*this, graphic, look_, c);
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
    OnScreenStick* s = nearest<OnScreenStick>(game_object());
    // Without an enabled stick the idle colour is used.
    tint(*this, graphic, look_, s && ui::is_held(*s) ? heldColor : idleColor);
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
