// The UI's components: labels, images, buttons and sliders, and the bindings their events run.
#include <algorithm>
#include <cmath>

#include "engine/core/service.h"
#include "engine/ui/layout.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace gs {

// The quoted names are what the fields are known by outside C++, as "onClick" is in a scene file.
// Renaming a member is free, but changing a string breaks the data that uses it.
void Text::reflect(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold);
}
GS_REGISTER(Text)

void Image::reflect(TypeBuilder<Image>& t) {
    t.field("color", &Image::color)
        .field("shape", &Image::shape)
        .field("fillAmount", &Image::fillAmount)
        .field("fillMethod", &Image::fillMethod)
        .field("raycastTarget", &Image::raycastTarget);
}
GS_REGISTER(Image)

void RectTransform::reflect(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
}
GS_REGISTER(RectTransform)

void UprightPlacement::reflect(TypeBuilder<UprightPlacement>& t) {
    t.field("anchorMin", &UprightPlacement::anchorMin)
        .field("anchorMax", &UprightPlacement::anchorMax)
        .field("pivot", &UprightPlacement::pivot)
        .field("offset", &UprightPlacement::offset)
        .field("sizeDelta", &UprightPlacement::sizeDelta)
        .field("scale", &UprightPlacement::scale);
}
GS_REGISTER(UprightPlacement)

float canvas_scale_factor(Vec2 reference, float match, int width, int height) {
    // Sizes that are zero or negative have no usable ratio or logarithm, so the scale falls back
    // to 1.
    if (reference.x <= 0 || reference.y <= 0 || width <= 0 || height <= 0) return 1;
    match = std::clamp(match, 0.0f, 1.0f);
    // Blended in log space: halfway between a screen twice as wide and one half as tall is 1, not 1.25.
    const double lw = std::log2(width / double(reference.x)), lh = std::log2(height / double(reference.y));
    // A match of 0 follows the width alone and 1 the height alone. For a reference of 800x600 on a
    // 1600x600 screen, lw is 1 and lh is 0, so a match of 0.5 gives 2^0.5, about 1.41.
    return static_cast<float>(std::exp2(lw + (lh - lw) * match));
}

// Picks the reference for the screen's orientation, then the rule for scaling. The upright
// reference counts only when the screen is taller than wide and both its sides are set.
float canvas_scale_factor(const Canvas& c, int width, int height) {
    const bool upright = height > width && c.uprightReferenceResolution.x > 0 && c.uprightReferenceResolution.y > 0;
    const Vec2 ref = upright ? c.uprightReferenceResolution : c.referenceResolution;
    if (!c.fitInside || ref.x <= 0 || ref.y <= 0 || width <= 0 || height <= 0)
        return canvas_scale_factor(ref, c.matchWidthOrHeight, width, height);
    // The smaller ratio keeps the whole reference area on screen: 800x600 on 1600x900 gives 2 and
    // 1.5, so 1.5 is used.
    return std::min(static_cast<float>(width) / ref.x, static_cast<float>(height) / ref.y);
}

// Worked out from the current screen at each call, so it follows a resize with nothing to refresh.
float Canvas::scaleFactor() const {
    const engine::Screen& s = engine::service<engine::InputService>().screen();
    return canvas_scale_factor(*this, s.width, s.height);
}
void Canvas::reflect(TypeBuilder<Canvas>& t) {
    t.field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("fitInside", &Canvas::fitInside)
        .field("uprightReferenceResolution", &Canvas::uprightReferenceResolution)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("worldSpace", &Canvas::worldSpace)
        .property("scaleFactor", &Canvas::scaleFactor);
}
GS_REGISTER(Canvas)

void OnScreenStick::reflect(TypeBuilder<OnScreenStick>& t) {
    t.field("horizontalAxis", &OnScreenStick::horizontalAxis)
        .field("verticalAxis", &OnScreenStick::verticalAxis)
        .field("radius", &OnScreenStick::radius)
        .field("knob", &OnScreenStick::knob);
}
GS_REGISTER(OnScreenStick)

void KeyShortcut::reflect(TypeBuilder<KeyShortcut>& t) { t.field("key", &KeyShortcut::key); }
GS_REGISTER(KeyShortcut)

void SceneLoadEvents::reflect(TypeBuilder<SceneLoadEvents>& t) {
    t.field("sceneName", &SceneLoadEvents::sceneName)
        .field("fromScene", &SceneLoadEvents::fromScene)
        .field("onLoaded", &SceneLoadEvents::onLoaded);
}
GS_REGISTER(SceneLoadEvents)

void run_bindings(const std::vector<Binding>& bindings, const Value& arg) {
    for (const Binding& b : bindings) {
        // An argument written in the binding wins over the one the event passes, such as a
        // slider's new value.
        const Value& a = b.arg.is_none() ? arg : b.arg;
        // A target that was set but has since been destroyed ends here with a warning. It does not
        // fall through to target_object.
        if (!b.target.unset()) {
            if (Component* c = b.target.get()) call_operation(*c, b.op, a);
            else log::warning("UI binding to a destroyed component skipped: ", b.op);
        } else if (GameObject* o = b.target_object.get()) {
            // Null when the argument is not a boolean, so a missing or mistyped argument is
            // reported instead of read as false.
            const bool* on = a.as<bool>();
            if (b.op == "SetActive" && on) o->set_active(*on);
            else log::error("UI binding ", b.op, " on object ", o->path(), " needs SetActive with true or false");
        } else {
            log::warning("UI binding without a live target skipped: ", b.op);
        }
    }
}

// Returns whether the press was accepted, not whether the bound operations worked. Nothing may
// read the button's members after run_bindings, since it may be gone by then.
bool Button::press() {
    if (!interactable || !is_active_and_enabled()) return false;
    Ref<Button> self(this);
    auto list = onClick;  // a bound operation may change or destroy this button
    run_bindings(list);
    return true;
}
// Exposing Press as an operation lets a binding or a delayed call press the button under the same
// checks.
void Button::reflect(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("Press", &Button::press);
}
GS_REGISTER(Button)

namespace {
// Shows the value as a share of the range: 50 between 0 and 200 fills 0.25. An empty or reversed
// range would divide by zero or flip the sign, so it shows as full. The fill image is optional.
void show_value(const Slider& s) {
    Image* img = s.fill.get();
    if (!img) return;
    const float range = s.maxValue - s.minValue;
    img->fillAmount = range > 0 ? std::clamp((s.value - s.minValue) / range, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

// Brings the image in line with the starting value, which has not passed through set_value.
void Slider::awake() { show_value(*this); }

void Slider::set_value(float v) {
    v = v < minValue ? minValue : (v > maxValue ? maxValue : v);
    // Compared after clamping: with a maximum of 10 and a value of 10, setting 15 changes nothing
    // and fires no event. This also stops a bound operation that sets the same value back from
    // looping.
    if (v == value) return;
    value = v;
    show_value(*this);
    // Copied because a bound operation may change the list or destroy the slider while it is being
    // walked.
    auto list = onValueChanged;
    run_bindings(list, static_cast<double>(v));
}
void Slider::reflect(TypeBuilder<Slider>& t) {
    t.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("onValueChanged", &Slider::onValueChanged)
        .field("fill", &Slider::fill)
        .op("SetValue", &Slider::set_value);
}
GS_REGISTER(Slider)

GS_REGISTER(PointerHandler)

namespace ui {
// These helpers ask the running UiSystem. Which button is pressed or stick held is its state, not
// the component's.
int drag_threshold() { return engine::service<engine::UiSystem>().drag_threshold(); }
void set_drag_threshold(int pixels) { engine::service<engine::UiSystem>().set_drag_threshold(pixels); }
bool is_pressed(const Button& b) { return engine::service<engine::UiSystem>().is_pressed(b); }
bool is_held(const OnScreenStick& s) { return engine::service<engine::UiSystem>().is_held(s); }
}  // namespace ui

}  // namespace gs
