// The UI's components: labels, images, buttons and sliders, and the bindings their events run.
#include "platform/log.h"
#include "platform/ui.h"

namespace gs {

void Text::reflect(TypeBuilder<Text>& t) { t.field("text", &Text::text); }
GS_REGISTER(Text)

void Image::reflect(TypeBuilder<Image>& t) {
    t.field("color", &Image::color).field("fillAmount", &Image::fillAmount).field("raycastTarget", &Image::raycastTarget);
}
GS_REGISTER(Image)

void run_bindings(const std::vector<Binding>& bindings, const Value& arg) {
    // A binding's own stored argument wins; one that stores none receives the event's value, such
    // as the slider's new position.
    for (const Binding& b : bindings) {
        const Value& a = b.arg.is_none() ? arg : b.arg;
        // unset() is asked before get(), so a component that was bound and has since been
        // destroyed ends in the warning below and does not fall through to the object case.
        if (!b.target.unset()) {
            if (Component* c = b.target.get()) call_operation(*c, b.op, a);
            else log::warning("UI binding to a destroyed component skipped: ", b.op);
        } else if (GameObject* o = b.target_object.get()) {
            const bool* on = a.as<bool>();
            if (b.op == "SetActive" && on) o->set_active(*on);
            else log::error("UI binding ", b.op, " on object ", o->path(), " needs SetActive with true or false");
        } else {
            log::warning("UI binding without a live target skipped: ", b.op);
        }
    }
}

// The state is checked again here because shortcut buttons are chosen together before the first is
// pressed, and an earlier press may have switched a later one off.
bool Button::press() {
    if (!interactable || !is_active_and_enabled()) return false;
    Ref<Button> self(this);
    auto list = onClick;  // a bound operation may change or destroy this button
    run_bindings(list);
    return true;
}
void Button::reflect(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("Press", &Button::press);
}
GS_REGISTER(Button)

void Slider::set_value(float v) {
    // With a range of 0 to 10, 12 becomes 10. If the value was 10 already, no binding runs, which
    // also ends the loop when a binding sets the same value back.
    v = v < minValue ? minValue : (v > maxValue ? maxValue : v);
    if (v == value) return;
    value = v;
    auto list = onValueChanged;
    run_bindings(list, static_cast<double>(v));
}
void Slider::reflect(TypeBuilder<Slider>& t) {
    t.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("onValueChanged", &Slider::onValueChanged)
        .op("SetValue", &Slider::set_value);
}
GS_REGISTER(Slider)

}  // namespace gs
