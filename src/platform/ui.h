#pragma once
// UI toolkit state: labels, images, buttons bound to behaviours' operations.
#include <array>
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace gs {

/// Where a label sits in its rectangle, across and down.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
constexpr std::array<EnumMember, 9> enum_members(TextAnchor) {
    using enum TextAnchor;
    return {{GS_ENUM_MEMBER(UpperLeft), GS_ENUM_MEMBER(UpperCenter), GS_ENUM_MEMBER(UpperRight),
             GS_ENUM_MEMBER(MiddleLeft), GS_ENUM_MEMBER(MiddleCenter), GS_ENUM_MEMBER(MiddleRight),
             GS_ENUM_MEMBER(LowerLeft), GS_ENUM_MEMBER(LowerCenter), GS_ENUM_MEMBER(LowerRight)}};
}

/// A text label, wrapped at its rectangle's width.
class Text : public Component {
public:
    std::string text;
    /// Height of a line in reference pixels (the canvas scales it to the screen).
    float fontSize = 28;
    Color color{1, 1, 1, 1};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    static void reflect(TypeBuilder<Text>& t);
};

/// How an image shows its fill amount: a share of its width from the left, or of its height from
/// the bottom.
enum class FillMethod { Horizontal, Vertical };
constexpr std::array<EnumMember, 2> enum_members(FillMethod) {
    using enum FillMethod;
    return {{GS_ENUM_MEMBER(Horizontal), GS_ENUM_MEMBER(Vertical)}};
}

/// What an image draws in its rectangle: all of it, a disc or a ring filling it, a box with round
/// corners, or an icon (a square as large as the rectangle's short side, in its middle).
enum class ImageShape { Rect, Disc, Ring, RoundBox, Pause, Claws, Foot, Burst, Cross, Heart, Flag, Grid };
constexpr std::array<EnumMember, 12> enum_members(ImageShape) {
    using enum ImageShape;
    return {{GS_ENUM_MEMBER(Rect), GS_ENUM_MEMBER(Disc), GS_ENUM_MEMBER(Ring), GS_ENUM_MEMBER(RoundBox),
             GS_ENUM_MEMBER(Pause), GS_ENUM_MEMBER(Claws), GS_ENUM_MEMBER(Foot), GS_ENUM_MEMBER(Burst),
             GS_ENUM_MEMBER(Cross), GS_ENUM_MEMBER(Heart), GS_ENUM_MEMBER(Flag), GS_ENUM_MEMBER(Grid)}};
}

/// An image with a tint, a shape and a fill amount (0..1, for bars).
class Image : public Component {
public:
    Color color{};
    ImageShape shape = ImageShape::Rect;
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Whether pointer presses stop at this image; an overlay that only shows something is not one.
    bool raycastTarget = true;
    static void reflect(TypeBuilder<Image>& t);
};

/// A UI object's rectangle inside its parent's, in reference pixels, x right and y up. The anchors
/// (0..1 of the parent's size) pin the corners; equal anchors pin a point and sizeDelta is the size,
/// apart ones stretch and sizeDelta is added to the stretched size. The pivot (0..1 of the own size)
/// is the point placed at the anchors plus anchoredPosition, and the object's local scale x and y
/// scale the rectangle and its children about it. Children are drawn in sibling order, later above.
/// A UI object without one fills its parent.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
    static void reflect(TypeBuilder<RectTransform>& t);
};

/// The root of a UI tree drawn over the screen. Reference pixels become screen pixels by
/// scaleFactor: the screen's width over the reference width, its height over the reference
/// height, or between them (geometrically) by matchWidthOrHeight 0..1; with fitInside, the
/// smaller of the two, so the whole reference rectangle shows on any screen shape. While the
/// screen is taller than wide an uprightReferenceResolution, when set, takes the reference's place
/// (a phone held upright keeps its controls a finger wide). A world-space canvas is placed where
/// its object stands in the world instead, at the scale factor of the screen.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    bool fitInside = false;
    Vec2 uprightReferenceResolution{};
    /// Canvases are drawn in this order (lower first), then in scene order.
    int sortingOrder = 0;
    bool worldSpace = false;
    /// Screen pixels per reference pixel for the current screen.
    float scaleFactor() const;
    static void reflect(TypeBuilder<Canvas>& t);
};
/// The scale factor of a canvas on a width × height screen.
float canvas_scale_factor(Vec2 reference, float match_width_or_height, int width, int height);
/// The scale factor of this canvas on a width × height screen, with its fit and upright reference.
float canvas_scale_factor(const Canvas& canvas, int width, int height);

/// Where a rectangle goes while the screen is taller than wide: these anchors and pivot, its
/// anchored position plus `offset` (so a control the player moved moves in both orientations),
/// and `sizeDelta` when it is not (0, 0), drawn `scale` times as large with all below it (a title
/// whose lettering would not fit a narrow screen). Without one a rectangle is placed the same on
/// every screen.
class UprightPlacement : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{};
    Vec2 sizeDelta{};
    float scale = 1;
    static void reflect(TypeBuilder<UprightPlacement>& t);
};

/// An on-screen stick: a pointer that goes down on it and is dragged sets the two axes from its
/// offset from the stick's centre (clamped to radius, -1..1, up is +vertical) and moves the knob
/// by the same offset; releasing it sets both axes back to 0.
class OnScreenStick : public Component {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    /// Reference pixels of travel for a full axis.
    float radius = 80;
    Ref<RectTransform> knob;
    static void reflect(TypeBuilder<OnScreenStick>& t);
};

/// Presses the Button on the same object when `key` goes down ("Space", "1", "E", "Escape"...),
/// if that button is active and interactable.
class KeyShortcut : public Component {
public:
    std::string key;
    static void reflect(TypeBuilder<KeyShortcut>& t);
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
    /// Shows the value as its fill amount (the share of the range below the value), when set.
    Ref<Image> fill;
    void set_value(float v);
    void awake() override;
    static void reflect(TypeBuilder<Slider>& t);
};

/// Runs its bindings whenever a scene load completes while it is active, once the loaded scene's
/// objects are awake: only for loads of `sceneName` when set, and only when the scene replaced was
/// `fromScene` when set. On an object that survives scene loads it hears every later load; a
/// copy that destroys itself as its scene loads (a second of a surviving one) hears none.
class SceneLoadEvents : public Component {
public:
    std::string sceneName;
    std::string fromScene;
    std::vector<Binding> onLoaded;
    static void reflect(TypeBuilder<SceneLoadEvents>& t);
};

/// Runs a binding list; each binding's own argument is used unless it has none and `arg` is given.
void run_bindings(const std::vector<Binding>& bindings, const Value& arg = {});

/// One pointer as a handler sees it, in screen pixels, x right and y up.
struct PointerEventData {
    int pointerId = 0;
    /// Where the pointer is now, and where it went down.
    Vec2 position, pressPosition;
    /// Movement since the previous event given to this handler. The first drag carries the whole
    /// travel since the press, so a drag loses nothing to the threshold.
    Vec2 delta;
};

/// Takes the pointer events of its object: a press on it (or on an object below it that no
/// button, stick or slider nearer takes) goes to the nearest handler at or above the hit object.
/// Derive from it and register with GS_REGISTER_DERIVED(MyType, PointerHandler).
class PointerHandler : public Component {
public:
    virtual void on_pointer_down(const PointerEventData&) {}
    virtual void on_pointer_up(const PointerEventData&) {}
    /// Once the pressed pointer has travelled the drag threshold from where it went down.
    virtual void on_begin_drag(const PointerEventData&) {}
    virtual void on_drag(const PointerEventData&) {}
    virtual void on_end_drag(const PointerEventData&) {}
};

namespace ui {
/// Screen pixels a pressed pointer travels before its press becomes a drag (10 unless set).
int drag_threshold();
/// Values below 0 are taken as 0.
void set_drag_threshold(int pixels);
/// A pointer went down on this button and is still over it.
bool is_pressed(const Button& b);
/// A pointer holds this stick.
bool is_held(const OnScreenStick& s);
}  // namespace ui

}  // namespace gs
