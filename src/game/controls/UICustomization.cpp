/*
 * Applies, edits, stores and resets the position, size and transparency of the on-screen touch
 * controls. On waking, a stored layout is checked in full and then written to both the live
 * controls and their drag copies. While the editor is open the sliders change only the selected
 * copy, and saving carries each copy over to its live control and to the prefs. Stored keys are
 * built from a control's place in uiButtons, so reordering that list hands stored values to other
 * controls. Opening the editor stops game time; saving or exiting starts it again.
 */
#include "game/controls/UICustomization.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

#include <cmath>
#include <limits>

namespace gs {

namespace {
// Control 3's horizontal position is stored under "3positionX". Saving and loading both build
// their keys here, so a change of format orphans layouts that players have already stored.
std::string key(int number, const char* suffix) { return std::to_string(number) + suffix; }

Vec2 anchored(const RectTransform& r) { return r.anchoredPosition; }

// Floats that went through the store round a hair off the slider's ends.
constexpr float kSlack = 1e-3f;

// The first stored value of a layout that cannot be applied, and how many there are.
struct LayoutProblem {
    std::string first;
    size_t count = 0;
    // Only the first message is kept, but counting goes on so that the warning can say how many
    // more there were.
    void add(const std::string& what) {
        if (count++ == 0) first = what;
    }
};

// A stored float: absent, or not a finite number (NaN, an infinity, or another type), is refused.
float stored_value(const std::string& k, LayoutProblem& p) {
    // A missing key yields 0, which is finite. The size check therefore asks has_key again, or one
    // absent scale would be counted twice, as missing and as out of range.
    if (!prefs::has_key(k)) {
        p.add(k + " is missing");
        return 0;
    }
    const float v = prefs::get_float(k, std::numeric_limits<float>::quiet_NaN());
    if (!std::isfinite(v)) p.add(k + " is not a finite number");
    return v;
}

// The search starts at the object itself and climbs, so the nearest Canvas wins. With none above,
// the off-screen check is skipped for that control.
const Canvas* canvas_above(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (const auto* c = p->get_component<Canvas>()) return c;
    return nullptr;
}
}  // namespace

// Reads the first of the children that color_copy paints, so the transparency set with the slider
// is the one that gets stored.
float copy_transparency(const RectTransform& copy) {
    GameObject* main = copy.game_object().child(1);
    Image* img = main ? main->get_component<Image>() : nullptr;
    return img ? img->color.a : 0.0f;
}

// Child 0 is left out on purpose of the loop's start at 1; the others lose any tint of their own,
// since the whole colour is replaced and not just its alpha.
void color_copy(const RectTransform& copy, Color c) {
    const GameObject& o = copy.game_object();
    for (size_t i = 1; i < o.child_count(); ++i)
        if (Image* img = o.child(i)->get_component<Image>()) img->color = c;
}

// The second child is looked at only when the first carries a joystick animator, so a plain button
// with further children has just its child 0 coloured.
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
    // Before the first save no keys exist, and reading them would report each one as missing; the
    // flag written by SaveData prevents that.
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

// A stored layout is applied whole or not at all: a value missing, not a number, a size the size
// slider cannot give or a control whose centre is off the screen would leave controls (the pause
// button among them) where no finger reaches them, so the layout the scene was built with stands.
bool UICustomization::read_stored_layout(std::vector<StoredControl>& out, std::string& problem) const {
    // All controls are read even after a problem turns up, so that the count is complete. On
    // failure `out` still holds the values read, refused ones included, and must not be applied.
    LayoutProblem p;
    // The sizes the editor gives (its slider's range) and the one reset gives.
    float smallest = 1, largest = 1;
    // The range is widened to take in 1, the size ResetData stores. A slider from 0.5 to 0.8 gives
    // 0.5 to 1, so a layout that was reset still loads.
    if (const Slider* size = buttonSize.get()) {
        smallest = std::min(smallest, size->minValue);
        largest = std::max(largest, size->maxValue);
    } else {
        // Without a slider there is no upper limit to hold to; the separate test for more than 0
        // below still refuses zero and negative sizes.
        smallest = 0, largest = std::numeric_limits<float>::max();
    }
    out.clear();
    for (size_t i = 0; i < uiButtons.size(); ++i) {
        const int n = static_cast<int>(i);
        StoredControl c;
        // Values in a braced list are evaluated left to right, so a problem with the X position is
        // reported ahead of one with Y.
        c.at = {stored_value(key(n, "positionX"), p), stored_value(key(n, "positionY"), p)};
        const char* axes[] = {"scaleX", "scaleY", "scaleZ"};
        float* scale[] = {&c.scale.x, &c.scale.y, &c.scale.z};
        for (int a = 0; a < 3; ++a) {
            const std::string k = key(n, axes[a]);
            *scale[a] = stored_value(k, p);
            // With a slider maximum of 1.5, a stored 1.5005 passes thanks to the slack of 0.001,
            // while 1.502 is refused. Missing and non-finite values were counted by stored_value
            // already.
            if (std::isfinite(*scale[a]) && prefs::has_key(k) &&
                !(*scale[a] > 0 && *scale[a] >= smallest - kSlack && *scale[a] <= largest + kSlack))
                p.add(k + " is " + log::num(*scale[a]) + ", outside the sizes " + log::num(smallest) + " to " +
                      log::num(largest));
        }
        const std::string alpha_key = key(n, "Transparency");
        c.alpha = stored_value(alpha_key, p);
        // No slack applies here: 1.0005 is refused.
        if (std::isfinite(c.alpha) && prefs::has_key(alpha_key) && !(c.alpha >= 0 && c.alpha <= 1))
            p.add(alpha_key + " is " + log::num(c.alpha) + ", outside 0 to 1");
        // The control's centre on the canvas's reference screen, which its layer fills.
        const RectTransform* live = uiButtons[i].controllButton.get();
        const Canvas* canvas = live ? canvas_above(live->game_object()) : nullptr;
        if (canvas && std::isfinite(c.at.x) && std::isfinite(c.at.y)) {
            const Vec2 ref = canvas->referenceResolution;
            // The middle of the anchors, as a fraction of the reference size, plus the stored
            // offset. With anchors at 1 and a width of 1920, an offset of -200 gives 1720 and
            // passes, while +50 gives 1970 and is refused. A centre exactly on the edge counts as
            // on the screen.
            const float cx = (live->anchorMin.x + live->anchorMax.x) / 2 * ref.x + c.at.x;
            const float cy = (live->anchorMin.y + live->anchorMax.y) / 2 * ref.y + c.at.y;
            if (!(cx >= 0 && cx <= ref.x && cy >= 0 && cy <= ref.y))
                p.add(key(n, "positionX") + ", " + key(n, "positionY") + " (" + log::num(c.at.x) + ", " +
                      log::num(c.at.y) + ") put the control off the screen");
        }
        // One entry is added per control, bad values or not, so stored[i] in LoadDataFromPrefs
        // belongs to uiButtons[i].
        out.push_back(c);
    }
    if (p.count == 0) return true;
    // Three problems read as the first one followed by "(and 2 more)".
    problem = p.first;
    if (p.count > 1) problem += " (and " + std::to_string(p.count - 1) + " more)";
    return false;
}

// Everything is read into `stored` before the first write. After that a control lacking its copy
// or its live half still gets the values on the half it has.
void UICustomization::LoadDataFromPrefs() {
    std::vector<StoredControl> stored;
    std::string problem;
    if (!read_stored_layout(stored, problem)) {
        log::warning("HUD layout not applied, the scene's own layout stands: stored ", problem);
        return;
    }
    for (size_t i = 0; i < uiButtons.size(); ++i) {
        RectTransform* copy = copy_of(i, "load");
        RectTransform* live = uiButtons[i].controllButton.get();
        const StoredControl& c = stored[i];
        if (copy) copy->anchoredPosition = c.at;
        if (live) live->anchoredPosition = c.at;
        if (copy) copy->game_object().set_local_scale(c.scale);
        if (live) live->game_object().set_local_scale(c.scale);
        // The shared colour serves as scratch space: each control gets its own alpha, and the last
        // control's stays in `color` afterwards.
        color.a = c.alpha;
        if (copy) color_copy(*copy, color);
        if (live) color_control(*live, color);
    }
    log::info("HUD layout applied at load: ", uiButtons.size(), " controls");
}

void UICustomization::CustomizeControll() {
    // A scale of 0 holds game time until SaveData or Exit puts it back to 1. ResetData does
    // neither that nor close the editor.
    time::set_scale(0);
    if (GameObject* editor = drageableUICanvas.get()) editor->set_active(true);
    if (GameObject* controls = playerControllCanvas.get()) controls->set_active(false);
}

void UICustomization::ButtonSize(float value) {
    // A negative index becomes the list's size, the first number copy_of refuses. With 5 controls,
    // -1 is logged as "no control number 5 of 5" instead of wrapping to a huge unsigned value.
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
        // A control without a copy writes no keys. As loading refuses a layout with any key
        // missing, each entry needs its drag copy for a first save to load again.
        if (!copy) continue;
        if (RectTransform* live = uiButtons[i].controllButton.get()) {
            live->anchoredPosition = anchored(*copy);
            live->game_object().set_local_scale(copy->game_object().local_scale());
            // The colour comes from the copy's own image because `color` holds only the alpha set
            // last, which may belong to another control.
            GameObject* main = copy->game_object().child(1);
            if (Image* img = main ? main->get_component<Image>() : nullptr) color_control(*live, img->color);
        }
        SaveDataToPrefs(*copy, static_cast<int>(i));
    }
    close_editor();
}

// These six suffixes must match the ones read_stored_layout asks for; renaming one on one side
// makes each stored layout count as incomplete.
void UICustomization::SaveDataToPrefs(RectTransform& transform, int arrIndex) {
    const Vec3 s = transform.game_object().local_scale();
    prefs::set_float(key(arrIndex, "positionX"), transform.anchoredPosition.x);
    prefs::set_float(key(arrIndex, "positionY"), transform.anchoredPosition.y);
    prefs::set_float(key(arrIndex, "scaleX"), s.x);
    prefs::set_float(key(arrIndex, "scaleY"), s.y);
    prefs::set_float(key(arrIndex, "scaleZ"), s.z);
    prefs::set_float(key(arrIndex, "Transparency"), copy_transparency(transform));
}

// Takes effect at once on the live controls and in the prefs, not just on the copies, so leaving
// through Exit afterwards does not bring the earlier layout back.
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

// Drops unsaved dragging by moving the copies back to where the live controls are. Nothing is
// written to the prefs.
void UICustomization::Exit() {
    time::set_scale(1);
    for (const UIButtons& b : uiButtons) {
        RectTransform* copy = b.dragableButton.get();
        RectTransform* live = b.controllButton.get();
        if (copy && live) copy->anchoredPosition = live->anchoredPosition;
    }
    close_editor();
}

// The reverse of what CustomizeControll does to the two layers; a layer that is not set is passed
// over and the other still switches.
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
