#pragma once
// UI toolkit state: labels, images, buttons bound to behaviours' operations.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace gs {

/// A text label.
class Text : public Component {
public:
    std::string text;
    static void reflect(TypeBuilder<Text>& t);
};

/// An image with a tint and a fill amount (0..1, for bars).
class Image : public Component {
public:
    Color color{};
    float fillAmount = 1.0f;
    /// Whether pointer presses stop at this image; an overlay that only shows something is not one.
    bool raycastTarget = true;
    static void reflect(TypeBuilder<Image>& t);
};

/// One entry of a button's click list: an operation of a component (or of an object: SetActive).
struct Binding {
    Ref<Component> target;
    Ref<GameObject> target_object;  // used when target is empty
    std::string op;
    Value arg;
};

namespace detail {
template <>
struct Codec<Binding> {
    static TypeDesc desc() { return {ValueKind::Binding}; }
    static Value get(const Binding& b) {
        ValueList l;
        l.reserve(3);
        if (b.target.unset()) l.emplace_back(b.target_object);
        else l.emplace_back(b.target);
        l.emplace_back(b.op);
        l.emplace_back(b.arg);
        return l;
    }
    static bool set(Binding& b, const Value& v) {
        auto l = v.as<ValueList>();
        if (!l || l->size() != 3 || !(*l)[1].as<std::string>()) return false;
        b = {};
        if (auto c = (*l)[0].as<Ref<Component>>()) b.target = *c;
        else if (auto o = (*l)[0].as<Ref<GameObject>>()) b.target_object = *o;
        b.op = *(*l)[1].as<std::string>();
        b.arg = (*l)[2];
        return true;
    }
};
}  // namespace detail

/// A button: a press runs its bindings in order, while it is interactable and active.
class Button : public Component {
public:
    bool interactable = true;
    std::vector<Binding> onClick;
    /// Presses the button as a person would; false when it is not interactable or not active.
    bool press();
    static void reflect(TypeBuilder<Button>& t);
};

/// A slider 0..1 whose changes run bound operations with the new value.
class Slider : public Component {
public:
    float value = 0;
    float minValue = 0, maxValue = 1;
    std::vector<Binding> onValueChanged;
    void set_value(float v);
    static void reflect(TypeBuilder<Slider>& t);
};

/// Runs a binding list; each binding's own argument is used unless it has none and `arg` is given.
void run_bindings(const std::vector<Binding>& bindings, const Value& arg = {});

}  // namespace gs
