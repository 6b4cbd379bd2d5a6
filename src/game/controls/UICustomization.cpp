#include "game/controls/UICustomization.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

namespace gs {

namespace {
std::string key(int number, const char* suffix) { return std::to_string(number) + suffix; }

Vec2 anchored(const RectTransform& r) { return r.anchoredPosition; }
}  // namespace

float copy_transparency(const RectTransform& copy) {
    GameObject* main = copy.game_object().child(1);
    Image* img = main ? main->get_component<Image>() : nullptr;
    return img ? img->color.a : 0.0f;
}

void color_copy(const RectTransform& copy, Color c) {
    const GameObject& o = copy.game_object();
    for (size_t i = 1; i < o.child_count(); ++i)
        if (Image* img = o.child(i)->get_component<Image>()) img->color = c;
}

void color_control(const RectTransform& control, Color c) {
    const GameObject& o = control.game_object();
    GameObject* first = o.child(0);
    if (!first) return;
    if (auto* b = first->get_component<ButtonAnimator>()) b->set_color(c);
    if (auto* j = first->get_component<JoystickAnimator>()) {
        j->set_color(c);
        if (GameObject* second = o.child(1))
            if (auto* j2 = second->get_component<JoystickAnimator>()) j2->set_color(c);
    }
}

void UICustomization::awake() {
    Instance = Ref<UICustomization>(this);
    if (prefs::get_int("IsPositionChanged", 0) == 1) LoadDataFromPrefs();
}

RectTransform* UICustomization::copy_of(size_t i, const char* what) {
    if (i >= uiButtons.size()) {
        log::warning("UICustomization ", what, ": no control number ", i, " of ", uiButtons.size());
        return nullptr;
    }
    RectTransform* copy = uiButtons[i].dragableButton.get();
    if (!copy) log::warning("UICustomization ", what, ": control ", i, " has no drag copy");
    return copy;
}

void UICustomization::LoadDataFromPrefs() {
    for (size_t i = 0; i < uiButtons.size(); ++i) {
        const int n = static_cast<int>(i);
        RectTransform* copy = copy_of(i, "load");
        RectTransform* live = uiButtons[i].controllButton.get();
        const Vec2 at{prefs::get_float(key(n, "positionX")), prefs::get_float(key(n, "positionY"))};
        const Vec3 scale{prefs::get_float(key(n, "scaleX")), prefs::get_float(key(n, "scaleY")),
                         prefs::get_float(key(n, "scaleZ"))};
        if (copy) copy->anchoredPosition = at;
        if (live) live->anchoredPosition = at;
        if (copy) copy->game_object().set_local_scale(scale);
        if (live) live->game_object().set_local_scale(scale);
        color.a = prefs::get_float(key(n, "Transparency"));
        if (copy) color_copy(*copy, color);
        if (live) color_control(*live, color);
    }
    log::info("HUD layout applied at load: ", uiButtons.size(), " controls");
}

void UICustomization::CustomizeControll() {
    time::set_scale(0);
    if (GameObject* editor = drageableUICanvas.get()) editor->set_active(true);
    if (GameObject* controls = playerControllCanvas.get()) controls->set_active(false);
}

void UICustomization::ButtonSize(float value) {
    RectTransform* copy = copy_of(static_cast<size_t>(index < 0 ? uiButtons.size() : index), "ButtonSize");
    if (copy) copy->game_object().set_local_scale({value, value, value});
}

void UICustomization::ButtonTranparency(float value) {
    color.a = value;
    RectTransform* copy = copy_of(static_cast<size_t>(index < 0 ? uiButtons.size() : index), "ButtonTranparency");
    if (copy) color_copy(*copy, color);
}

void UICustomization::SaveData() {
    time::set_scale(1);
    prefs::set_int("IsPositionChanged", 1);
    for (size_t i = 0; i < uiButtons.size(); ++i) {
        RectTransform* copy = copy_of(i, "save");
        if (!copy) continue;
        if (RectTransform* live = uiButtons[i].controllButton.get()) {
            live->anchoredPosition = anchored(*copy);
            live->game_object().set_local_scale(copy->game_object().local_scale());
            GameObject* main = copy->game_object().child(1);
            if (Image* img = main ? main->get_component<Image>() : nullptr) color_control(*live, img->color);
        }
        SaveDataToPrefs(*copy, static_cast<int>(i));
    }
    close_editor();
}

void UICustomization::SaveDataToPrefs(RectTransform& transform, int arrIndex) {
    const Vec3 s = transform.game_object().local_scale();
    prefs::set_float(key(arrIndex, "positionX"), transform.anchoredPosition.x);
    prefs::set_float(key(arrIndex, "positionY"), transform.anchoredPosition.y);
    prefs::set_float(key(arrIndex, "scaleX"), s.x);
    prefs::set_float(key(arrIndex, "scaleY"), s.y);
    prefs::set_float(key(arrIndex, "scaleZ"), s.z);
    prefs::set_float(key(arrIndex, "Transparency"), copy_transparency(transform));
}

void UICustomization::ResetData() {
    color.a = 1;
    for (size_t i = 0; i < uiButtons.size(); ++i) {
        const UIButtons& b = uiButtons[i];
        const Vec2 at{b.vectorPosition.x, b.vectorPosition.y};
        RectTransform* copy = copy_of(i, "reset");
        RectTransform* live = b.controllButton.get();
        for (RectTransform* r : {copy, live}) {
            if (!r) continue;
            r->anchoredPosition = at;
            r->game_object().set_local_scale({1, 1, 1});
        }
        if (copy) color_copy(*copy, color);
        if (live) color_control(*live, color);
        if (copy) SaveDataToPrefs(*copy, static_cast<int>(i));
    }
}

void UICustomization::Exit() {
    time::set_scale(1);
    for (const UIButtons& b : uiButtons) {
        RectTransform* copy = b.dragableButton.get();
        RectTransform* live = b.controllButton.get();
        if (copy && live) copy->anchoredPosition = live->anchoredPosition;
    }
    close_editor();
}

void UICustomization::close_editor() {
    if (GameObject* editor = drageableUICanvas.get()) editor->set_active(false);
    if (GameObject* controls = playerControllCanvas.get()) controls->set_active(true);
}

void UICustomization::reflect(TypeBuilder<UICustomization>& t) {
    t.static_field("Instance", &UICustomization::Instance)
        .field("uiButtons", &UICustomization::uiButtons)
        .field("drageableUICanvas", &UICustomization::drageableUICanvas)
        .field("playerControllCanvas", &UICustomization::playerControllCanvas)
        .field("buttonSize", &UICustomization::buttonSize)
        .field("transparency", &UICustomization::transparency)
        .field("index", &UICustomization::index)
        .field("color", &UICustomization::color)
        .op("CustomizeControll", &UICustomization::CustomizeControll)
        .op("ButtonSize", &UICustomization::ButtonSize)
        .op("ButtonTranparency", &UICustomization::ButtonTranparency)
        .op("SaveData", &UICustomization::SaveData)
        .op("ResetData", &UICustomization::ResetData)
        .op("Exit", &UICustomization::Exit)
        .op("LoadDataFromPrefs", &UICustomization::LoadDataFromPrefs);
}
GS_REGISTER(UICustomization)

}  // namespace gs
