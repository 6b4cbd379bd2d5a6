#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/service.h"
#include "platform/log.h"

namespace gs::engine {

namespace {

// A node's own space: local units are y-up; (lx, ly) lies at (ox + lx * sx, oy - ly * sy) on the
// screen, whose y runs down.
struct Frame {
    float ox, oy, sx, sy;
    Vec2 min, max;  // the node's rectangle in its own units
};

UiRect screen_rect(const Frame& f) {
    float ax = f.ox + f.min.x * f.sx, bx = f.ox + f.max.x * f.sx;
    float ay = f.oy - f.max.y * f.sy, by = f.oy - f.min.y * f.sy;
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void visit(GameObject& o, const Frame& f, Canvas* canvas, int parent, bool upright, std::vector<UiNode>& out) {
    const int index = static_cast<int>(out.size());
    out.push_back({&o, screen_rect(f), f.sx, f.sy, parent, canvas});
    for (GameObject* c : o.children()) {
        if (!c->active_in_hierarchy()) continue;
        const Vec2 psize = f.max - f.min;
        Vec2 amin = f.min, amax = f.max, size = psize, pivot{0.5f, 0.5f}, at;
        float shrink = 1;
        auto* rt = c->get_component<RectTransform>();
        auto* up = upright && rt && rt->enabled() ? c->get_component<UprightPlacement>() : nullptr;
        if (up && up->enabled()) {
            amin = f.min + up->anchorMin.scaled(psize);
            amax = f.min + up->anchorMax.scaled(psize);
            const Vec2 delta = up->sizeDelta == Vec2{} ? rt->sizeDelta : up->sizeDelta;
            size = (amax - amin) + delta;
            pivot = up->pivot;
            at = amin + (amax - amin).scaled(pivot) + rt->anchoredPosition + up->offset;
            if (up->scale > 0) shrink = up->scale;
        } else if (rt && rt->enabled()) {
            amin = f.min + rt->anchorMin.scaled(psize);
            amax = f.min + rt->anchorMax.scaled(psize);
            size = (amax - amin) + rt->sizeDelta;
            pivot = rt->pivot;
            at = amin + (amax - amin).scaled(pivot) + rt->anchoredPosition;
        } else {
            at = amin + psize.scaled(pivot);
        }
        const Vec3 ls = c->local_scale();
        Frame cf{f.ox + at.x * f.sx, f.oy - at.y * f.sy, f.sx * ls.x * shrink, f.sy * ls.y * shrink, {}, {}};
        cf.min = Vec2{-pivot.x * size.x, -pivot.y * size.y};
        cf.max = Vec2{(1 - pivot.x) * size.x, (1 - pivot.y) * size.y};
        visit(*c, cf, canvas, index, upright, out);
    }
}

bool raycast_target(const GameObject& o) {
    auto* img = o.get_component<Image>();
    return img && img->enabled() && img->raycastTarget;
}

}  // namespace

void lay_out_tree(GameObject& root, Canvas* canvas, UiRect rect, float scale, std::vector<UiNode>& out, bool upright) {
    if (!(scale > 0)) scale = 1;
    Frame f{rect.x0, rect.y1, scale, scale, {0, 0}, {rect.width() / scale, rect.height() / scale}};
    visit(root, f, canvas, -1, upright, out);
}

void UiLayout::compute(int width, int height) {
    nodes_.clear();
    std::vector<Canvas*> roots;
    for (Component* c : detail::all_active_components(type_of<Canvas>())) {
        auto* canvas = static_cast<Canvas*>(c);
        if (canvas->worldSpace) continue;
        // A canvas inside another is part of that one's tree.
        bool nested = false;
        for (GameObject* p = canvas->game_object().parent(); p && !nested; p = p->parent())
            if (auto* pc = p->get_component<Canvas>(); pc && pc->enabled()) nested = true;
        if (!nested) roots.push_back(canvas);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* canvas : roots) {
        const float sf = canvas_scale_factor(*canvas, width, height);
        lay_out_tree(canvas->game_object(), canvas, {0, 0, float(width), float(height)}, sf, nodes_, height > width);
    }
}

const UiNode* UiLayout::find(const GameObject& o) const {
    for (const UiNode& n : nodes_)
        if (n.object == &o) return &n;
    return nullptr;
}

GameObject* UiLayout::hit_test(float x, float y) const {
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if (it->rect.contains(x, y) && raycast_target(*it->object)) return it->object;
    return nullptr;
}

namespace {
// The object that takes a press made on `hit`: the nearest one at or above it with a button, a
// stick, a slider or a pointer handler. Whatever else was hit (a panel's image) takes the press
// and does nothing with it.
Component* handler_of(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent()) {
        if (auto* b = o->get_component<Button>(); b && b->enabled()) return b;
        if (auto* s = o->get_component<OnScreenStick>(); s && s->enabled()) return s;
        if (auto* s = o->get_component<Slider>(); s && s->enabled()) return s;
        if (auto* h = o->get_component<PointerHandler>(); h && h->enabled()) return h;
    }
    return nullptr;
}

// Pointer events come in screen pixels from the top left; handlers get them y up.
Vec2 y_up(const PointerEvent& e, int height) { return {e.x, static_cast<float>(height) - e.y}; }
}  // namespace

void UiSystem::process_input(InputService& input) {
    const Screen& screen = input.screen();
    show_unheld_sticks(input);
    // Sticks whose object went away while held let go of their axes.
    for (auto it = sticks_.begin(); it != sticks_.end();) {
        OnScreenStick* s = it->second.get();
        if (s && s->is_active_and_enabled()) {
            ++it;
            continue;
        }
        if (s) release_stick(input, *s);
        it = sticks_.erase(it);
    }
    if (!input.pointer_events().empty()) {
        layout_.compute(screen.width, screen.height);
        for (const PointerEvent& e : input.pointer_events()) {
            if (e.kind == PointerEvent::Kind::Down) {
                pointer_down(input, e);
            } else if (e.kind == PointerEvent::Kind::Move) {
                if (auto it = sticks_.find(e.id); it != sticks_.end())
                    if (OnScreenStick* s = it->second.get()) drag_stick(input, *s, e.x, e.y);
                pointer_move(e);
            } else {
                pointer_up(e);
                if (auto it = sticks_.find(e.id); it != sticks_.end()) {
                    if (OnScreenStick* s = it->second.get()) release_stick(input, *s);
                    sticks_.erase(it);
                }
                if (auto it = pressed_.find(e.id); it != pressed_.end()) {
                    Ref<Button> held = it->second;
                    pressed_.erase(it);
                    Button* b = held.get();
                    // A click is a release over the button that took the press; elsewhere cancels.
                    if (b && handler_of(layout_.hit_test(e.x, e.y)) == b) b->press();
                    // A click may have changed what is on the screen.
                    layout_.compute(screen.width, screen.height);
                }
            }
        }
    }
    // Shortcuts are chosen before any is pressed: a press that opens a panel must not let the
    // same key press a button on that panel in the same frame.
    std::vector<Ref<Button>> due;
    for (Component* c : detail::all_active_components(type_of<KeyShortcut>())) {
        auto* k = static_cast<KeyShortcut*>(c);
        if (k->key.empty() || !input.key_down(k->key)) continue;
        auto* b = k->game_object().get_component<Button>();
        if (b && b->interactable && b->is_active_and_enabled()) due.emplace_back(b);
    }
    for (Ref<Button>& r : due)
        if (Button* b = r.get()) b->press();
}

void UiSystem::pointer_down(InputService& input, const PointerEvent& e) {
    // A pointer that goes down again without having come up starts afresh.
    if (auto it = sticks_.find(e.id); it != sticks_.end()) {
        if (OnScreenStick* s = it->second.get()) release_stick(input, *s);
        sticks_.erase(it);
    }
    pressed_.erase(e.id);
    sliders_.erase(e.id);
    if (handlers_.count(e.id)) pointer_up(e);
    Component* h = handler_of(layout_.hit_test(e.x, e.y));
    if (!h) return;
    if (type_is(h->type(), type_of<Button>())) {
        auto* b = static_cast<Button*>(h);
        if (b->interactable && b->is_active_and_enabled()) pressed_[e.id] = Ref<Button>(b);
    } else if (type_is(h->type(), type_of<Slider>())) {
        auto* s = static_cast<Slider*>(h);
        sliders_[e.id] = Ref<Slider>(s);
        slide(*s, e.x);
    } else if (type_is(h->type(), type_of<PointerHandler>())) {
        auto* ph = static_cast<PointerHandler*>(h);
        const Vec2 at = y_up(e, input.screen().height);
        handlers_[e.id] = {Ref<PointerHandler>(ph), at, at, false};
        ph->on_pointer_down({e.id, at, at, {}});
        // The handler may have moved things (a copy brought to the front).
        layout_.compute(input.screen().width, input.screen().height);
    } else {
        auto* s = static_cast<OnScreenStick*>(h);
        sticks_[e.id] = Ref<OnScreenStick>(s);
        drag_stick(input, *s, e.x, e.y);
    }
}

void UiSystem::pointer_move(const PointerEvent& e) {
    if (auto it = sliders_.find(e.id); it != sliders_.end()) {
        if (Slider* s = it->second.get()) slide(*s, e.x);
    }
    auto it = handlers_.find(e.id);
    if (it == handlers_.end()) return;
    HandlerPress& p = it->second;
    PointerHandler* h = p.handler.get();
    if (!h || !h->is_active_and_enabled()) {
        handlers_.erase(it);
        return;
    }
    const Vec2 at = y_up(e, service<InputService>().screen().height);
    if (!p.dragging) {
        if ((at - p.press).length() < static_cast<float>(drag_threshold_)) return;
        p.dragging = true;
        h->on_begin_drag({e.id, at, p.press, {}});
        if (!p.handler.get()) return;
    }
    const Vec2 delta = at - p.last;
    p.last = at;
    h->on_drag({e.id, at, p.press, delta});
}

void UiSystem::pointer_up(const PointerEvent& e) {
    sliders_.erase(e.id);
    auto it = handlers_.find(e.id);
    if (it == handlers_.end()) return;
    HandlerPress p = it->second;
    handlers_.erase(it);
    PointerHandler* h = p.handler.get();
    if (!h) return;
    const Vec2 at = y_up(e, service<InputService>().screen().height);
    if (p.dragging) h->on_end_drag({e.id, at, p.press, at - p.last});
    if ((h = p.handler.get())) h->on_pointer_up({e.id, at, p.press, {}});
}

void UiSystem::slide(Slider& slider, float x) {
    const UiNode* n = layout_.find(slider.game_object());
    if (!n || !(n->rect.width() > 0)) return;
    const float t = std::clamp((x - n->rect.x0) / n->rect.width(), 0.0f, 1.0f);
    slider.set_value(slider.minValue + (slider.maxValue - slider.minValue) * t);
}

// A stick no finger holds shows on its knob where the keys or a pad push its axes, so a player who
// steers with keys sees the stick answer as a finger on it would have moved it.
void UiSystem::show_unheld_sticks(const InputService& input) {
    for (Component* c : detail::all_active_components(type_of<OnScreenStick>())) {
        auto* s = static_cast<OnScreenStick*>(c);
        RectTransform* knob = s->knob.get();
        if (!knob || !(s->radius > 0) || is_held(*s)) continue;
        Vec2 d{input.axis(s->horizontalAxis), input.axis(s->verticalAxis)};
        if (const float len = d.length(); len > 1) d = d * (1 / len);
        knob->anchoredPosition = d * s->radius;
    }
}

bool UiSystem::is_held(const OnScreenStick& s) const {
    for (const auto& [id, r] : sticks_)
        if (r.get() == &s) return true;
    return false;
}

void UiSystem::drag_stick(InputService& input, OnScreenStick& stick, float x, float y) {
    const UiNode* n = layout_.find(stick.game_object());
    if (!n || !(stick.radius > 0)) return;
    const float cx = (n->rect.x0 + n->rect.x1) * 0.5f, cy = (n->rect.y0 + n->rect.y1) * 0.5f;
    // In the stick's own units (reference pixels as scaled on it), y up.
    Vec2 d{(x - cx) / n->scale_x, (cy - y) / n->scale_y};
    const float len = d.length();
    if (len > stick.radius) d = d * (stick.radius / len);
    input.set_axis_now(stick.horizontalAxis, d.x / stick.radius);
    input.set_axis_now(stick.verticalAxis, d.y / stick.radius);
    if (RectTransform* knob = stick.knob.get()) knob->anchoredPosition = d;
}

void UiSystem::release_stick(InputService& input, OnScreenStick& stick) {
    input.set_axis_now(stick.horizontalAxis, 0);
    input.set_axis_now(stick.verticalAxis, 0);
    if (RectTransform* knob = stick.knob.get()) knob->anchoredPosition = {};
}

bool UiSystem::is_pressed(const Button& b) const {
    for (const auto& [id, r] : pressed_)
        if (r.get() == &b) return true;
    return false;
}

void UiSystem::use_fonts(std::string regular, std::string bold) {
    text_ = std::make_unique<render::TextRenderer>(std::move(regular), std::move(bold));
    text_error_said_ = false;
}

void UiSystem::report_text_error() {
    if (text_error_said_) return;
    text_error_said_ = true;
    log::error("UI text is not drawn: ", text_->error());
}

}  // namespace gs::engine
