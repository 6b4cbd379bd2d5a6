/*
 * Buffers input between frames and gives out a steady state while a frame runs. The axis, key and
 * button setters write to pending copies, begin_frame moves these into the current state, and the
 * getters read only that; set_axis_now bypasses the queue. Named axes and keys keep their last
 * value until a new one arrives, while the mouse axes are rewritten at every begin_frame. The free
 * functions at the end forward to the engine's InputService.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/service.h"
#include "platform/input.h"

namespace gs {
namespace engine {

float InputService::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}
bool InputService::key(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second;
}
// The edge maps hold an entry only for keys that changed this frame, so presence alone is the
// answer.
bool InputService::key_down(std::string_view name) const { return keys_down_.find(name) != keys_down_.end(); }
bool InputService::key_up(std::string_view name) const { return keys_up_.find(name) != keys_up_.end(); }
namespace {
constexpr std::string_view kMouseX = "Mouse X", kMouseY = "Mouse Y";
}

void InputService::set_axis(std::string_view name, float value) {
    // Motion adds up over the frame; a fast flick must not be cut at one.
    if (name == kMouseX) pending_motion_.x += value;
    else if (name == kMouseY) pending_motion_.y += value;
    else pending_axes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}
void InputService::add_pointer_motion(float dx, float dy) {
    // Joins the same sum as set_axis on the mouse axes, whose values are already in axis units and
    // are not scaled.
    pending_motion_.x += dx * input::kPointerAxisPerPixel;
    pending_motion_.y += dy * input::kPointerAxisPerPixel;
}
bool InputService::pointer_button(int button) const {
    return button >= 0 && button < 8 && (buttons_ >> button & 1) != 0;
}
void InputService::set_pointer_button(int button, bool down) {
    if (button < 0 || button >= 8) return;
    auto bit = static_cast<uint8_t>(1u << button);
    pending_buttons_ = down ? (pending_buttons_ | bit) : (pending_buttons_ & ~bit);
}

// Keeps `before` parallel to touches_: both must gain and lose entries at the same index, or the
// deltas at the end mix up fingers.
void InputService::track_touches() {
    for (input::Touch& t : touches_) t.delta = {};
    std::vector<Vec2> before;
    before.reserve(touches_.size());
    for (const input::Touch& t : touches_) before.push_back(t.position);
    const float h = static_cast<float>(screen_.height);
    for (const PointerEvent& e : pointers_) {
        if (e.id == 0) continue;  // the mouse is no finger
        // Flips y to count from the bottom: with a height of 720, y = 100 becomes 620.
        Vec2 at{e.x, h - e.y};
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const input::Touch& t) { return t.id == e.id; });
        if (e.kind == PointerEvent::Kind::Up) {
            if (it != touches_.end()) {
                // Goes first, because erasing from touches_ invalidates `it`, which gives the
                // index.
                before.erase(before.begin() + (it - touches_.begin()));
                touches_.erase(it);
            }
        } else if (it == touches_.end()) {
            touches_.push_back({e.id, at, {}});
            before.push_back(at);  // a finger that just went down has not moved yet
        } else {
            it->position = at;
        }
    }
    // Moves within a frame merge: x going 10, 15, 12 gives a delta of 2.
    for (size_t i = 0; i < touches_.size(); ++i) touches_[i].delta = touches_[i].position - before[i];
}
void InputService::set_axis_now(std::string_view name, float value) {
    axes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}
void InputService::set_key(std::string_view name, bool down) { pending_keys_[std::string(name)] = down; }

void InputService::begin_frame() {
    keys_down_.clear();
    keys_up_.clear();
    for (auto& [k, v] : pending_axes_) axes_[k] = v;
    pending_axes_.clear();
    for (auto& [k, v] : pending_keys_) {
        // Compares with the old state before it is overwritten below, so a repeated down on a held
        // key marks no new press.
        if (v && !keys_[k]) keys_down_[k] = true;
        if (!v && keys_[k]) keys_up_[k] = true;
        keys_[k] = v;
    }
    pending_keys_.clear();
    pointers_.swap(pending_pointers_);
    pending_pointers_.clear();
    // Written even without motion, so the mouse axes fall back to zero.
    axes_[std::string(kMouseX)] = pending_motion_.x;
    axes_[std::string(kMouseY)] = pending_motion_.y;
    pending_motion_ = {};
    // Copied, not cleared: a held button stays set until its release.
    buttons_ = pending_buttons_;
    // Needs the pointers_ swapped in above.
    track_touches();
}

}  // namespace engine

namespace input {
namespace {
engine::InputService& service() { return engine::service<engine::InputService>(); }
}  // namespace
float axis(std::string_view name) { return service().axis(name); }
bool key(std::string_view name) { return service().key(name); }
bool key_down(std::string_view name) { return service().key_down(name); }
bool key_up(std::string_view name) { return service().key_up(name); }
void set_axis(std::string_view name, float value) { service().set_axis(name, value); }
void set_key(std::string_view name, bool down) { service().set_key(name, down); }
float axis_raw(std::string_view name) { return service().axis_raw(name); }
bool pointer_button(int button) { return service().pointer_button(button); }
void set_pointer_button(int button, bool down) { service().set_pointer_button(button, down); }
const std::vector<Touch>& touches() { return service().touches(); }
void set_cursor_lock(CursorLock mode) { service().set_cursor_lock(mode); }
CursorLock cursor_lock() { return service().cursor_lock(); }
}  // namespace input

}  // namespace gs
