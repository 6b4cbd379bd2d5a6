#pragma once
// The HUD layout editor: the player moves, resizes and fades a copy of each touch control in an
// editor layer; saving puts the copies' geometry and colour on the live controls and stores it,
// and the stored layout comes back whenever the scene loads.
#include <string>
#include <vector>

#include "kits/touch/touch.h"
#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

/// A control's default anchored position (x, y), which reset puts back; z is not read.
struct VectorPosition {
    float x = 0, y = 0, z = 0;
};

/// One editable control: the live one, its drag copy in the editor layer, its default position.
struct UIButtons {
    Ref<RectTransform> controllButton;
    Ref<RectTransform> dragableButton;
    VectorPosition vectorPosition;
};

namespace detail {
template <>
struct Codec<VectorPosition> {
    static TypeDesc desc() { return {ValueKind::Vec3}; }
    static Value get(const VectorPosition& p) { return Vec3{p.x, p.y, p.z}; }
    static bool set(VectorPosition& p, const Value& v) {
        auto q = v.as<Vec3>();
        if (!q) return false;
        p = {q->x, q->y, q->z};
        return true;
    }
};
template <>
struct Codec<UIButtons> {
    static TypeDesc desc() {
        TypeDesc d{ValueKind::List};
        d.record_names = {"controllButton", "dragableButton", "vectorPosition"};
        d.record_types = {std::make_shared<TypeDesc>(Codec<Ref<RectTransform>>::desc()),
                          std::make_shared<TypeDesc>(Codec<Ref<RectTransform>>::desc()),
                          std::make_shared<TypeDesc>(Codec<VectorPosition>::desc())};
        return d;
    }
    static Value get(const UIButtons& b) {
        return ValueList{Codec<Ref<RectTransform>>::get(b.controllButton),
                         Codec<Ref<RectTransform>>::get(b.dragableButton),
                         Codec<VectorPosition>::get(b.vectorPosition)};
    }
    static bool set(UIButtons& b, const Value& v) {
        auto l = v.as<ValueList>();
        if (!l || l->size() != 3) return false;
        UIButtons out;
        if (!Codec<Ref<RectTransform>>::set(out.controllButton, (*l)[0]) ||
            !Codec<Ref<RectTransform>>::set(out.dragableButton, (*l)[1]) ||
            !Codec<VectorPosition>::set(out.vectorPosition, (*l)[2]))
            return false;
        b = out;
        return true;
    }
};
}  // namespace detail

class UICustomization : public Component {
public:
    /// The scene's editor; set when it is created.
    static inline Ref<UICustomization> Instance;

    /// A control's place in this list is its number in the stored keys.
    std::vector<UIButtons> uiButtons;
    /// The editor layer and the live control layer.
    Ref<GameObject> drageableUICanvas;
    Ref<GameObject> playerControllCanvas;
    Ref<Slider> buttonSize;
    Ref<Slider> transparency;
    /// The selected control, set by a copy's DragWindow when pressed.
    int index = 0;
    /// Red, green and blue from the scene; alpha is the transparency being applied.
    Color color{1, 1, 1, 1};

    void awake() override;

    void CustomizeControll();
    void ButtonSize(float value);
    void ButtonTranparency(float value);
    void SaveData();
    void ResetData();
    void Exit();
    void LoadDataFromPrefs();
    /// Stores one drag copy's anchored position, local scale and transparency under `arrIndex`.
    void SaveDataToPrefs(RectTransform& transform, int arrIndex);

    static void reflect(TypeBuilder<UICustomization>& t);

private:
    /// One control's stored values, read as they are. Reads every control's into `out`; false with the first value that
    /// cannot be applied (and how many more) in `problem`.
    struct StoredControl {
        Vec2 at;
        Vec3 scale;
        float alpha = 0;
    };
    bool read_stored_layout(std::vector<StoredControl>& out, std::string& problem) const;
    /// The drag copy of control `i`, or nullptr (with a warning naming what is missing).
    RectTransform* copy_of(size_t i, const char* what);
    void close_editor();
};

/// The alpha of the image on the drag copy's child 1, which is the control's transparency; 0 when
/// the copy has no such image.
float copy_transparency(const RectTransform& copy);
/// Gives the images on the copy's children 1 to last the colour.
void color_copy(const RectTransform& copy, Color c);
/// Gives the kit animators of a live control the colour: a button animator on its child 0, or
/// joystick animators on its children 0 and 1. A control without them keeps its colours.
void color_control(const RectTransform& control, Color c);

}  // namespace gs
