/*
 * Turns keyboard, mouse, gamepad and touch input into the axes, named keys and pointer ids the
 * game reads. Plain functions translate single codes and values, while the classes remember what
 * is down between events. Events may arrive in any number before a frame; the sticks' take() and
 * KeyFeed's flush() then reduce them to one state and clear the change marks, so each should run
 * once a frame.
 */
#include "desktop/input_map.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "desktop/settings.h"
#include "engine/input/input.h"

namespace gs::desktop {

KeyAction key_action(int scancode) {
    static const KeyMap defaults;
    return defaults.action(scancode);
}

int pointer_button_index(int sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

std::string_view gamepad_key(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "Space";
        case SDL_CONTROLLER_BUTTON_X: return "1";
        case SDL_CONTROLLER_BUTTON_Y: return "2";
        case SDL_CONTROLLER_BUTTON_B: return "E";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "F";
        case SDL_CONTROLLER_BUTTON_START:
        case SDL_CONTROLLER_BUTTON_BACK: return "Escape";
        default: return {};
    }
}

float stick_value(int raw, float dead_zone) {
    // -32768 has no positive twin: both ends reach exactly ±1.
    float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    // The cap at 0.99 keeps the divisor below above zero.
    float zone = std::clamp(dead_zone, 0.0f, 0.99f);
    float a = std::fabs(v);
    if (a <= zone) return 0;
    // With a zone of 0.2, a push of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and full travel still gives
    // 1.
    return std::copysign((a - zone) / (1 - zone), v);
}

void KeyStick::set(int scancode, int dx, int dy, bool down) {
    if (down) {
        if (held_.count(scancode)) return;  // a key repeat
        held_[scancode] = {dx, dy};
        changed_ = true;
    } else if (held_.erase(scancode)) {
        changed_ = true;
    }
}

namespace {
// D and Right held together push once, not twice; opposite keys cancel.
float combined(const std::map<int, std::array<int, 2>>& held, size_t axis) {
    bool neg = false, pos = false;
    for (auto& [code, d] : held) {
        neg = neg || d[axis] < 0;
        pos = pos || d[axis] > 0;
    }
    return static_cast<float>((pos ? 1 : 0) - (neg ? 1 : 0));
}
}  // namespace

float KeyStick::horizontal() const { return combined(held_, 0); }
float KeyStick::vertical() const { return combined(held_, 1); }

std::optional<std::array<float, 2>> KeyStick::take() {
    // After the last key goes up, changed_ lets one more result through, which is 0, 0 and brings
    // the axes back to rest.
    if (held_.empty() && !changed_) return std::nullopt;
    changed_ = false;
    return std::array<float, 2>{horizontal(), vertical()};
}

void PadStick::set_raw(int axis, int raw) {
    if (axis == 0 || axis == 1) raw_[static_cast<size_t>(axis)] = raw;
}

std::optional<std::array<float, 2>> PadStick::take() {
    float x = stick_value(raw_[0], kStickDeadZone);
    // Negated because SDL counts down as positive and the game's vertical axis counts up.
    float y = -stick_value(raw_[1], kStickDeadZone);
    bool active = x != 0 || y != 0;
    if (!active && !was_active_) return std::nullopt;
    was_active_ = active;
    return std::array<float, 2>{x, y};
}

void KeyFeed::press(std::string_view name) {
    auto it = holders_.find(name);
    if (it == holders_.end()) it = holders_.emplace(std::string(name), 0).first;
    // Only the first holder makes a change: with Space held on both keyboard and gamepad, the
    // count goes 1, 2, 1, 0 and the key goes down once and up once.
    if (++it->second == 1) {
        pressed_this_frame_[it->first] = true;
        changed_.push_back(it->first);
    }
}

void KeyFeed::release(std::string_view name) {
    auto it = holders_.find(name);
    if (it == holders_.end() || it->second == 0) return;  // released without a press we saw
    if (--it->second == 0) changed_.push_back(it->first);
}

bool KeyFeed::held(std::string_view name) const {
    auto it = holders_.find(name);
    return it != holders_.end() && it->second > 0;
}

void KeyFeed::flush(engine::InputService& input) {
    // Last frame's taps are released before new changes are applied, so a second tap in this frame
    // still ends as a press. A key held again by now is left down.
    for (const std::string& name : late_releases_)
        if (!held(name)) input.set_key(name, false);
    late_releases_.clear();
    for (const std::string& name : changed_) {
        bool down = held(name);
        if (!down && pressed_this_frame_.count(name)) {
            // Pressed and released between two frames: this frame sees the press.
            input.set_key(name, true);
            late_releases_.push_back(name);
        } else {
            input.set_key(name, down);
        }
    }
    changed_.clear();
    pressed_this_frame_.clear();
}

int FingerIds::down(int64_t finger) {
    if (int id = find(finger); id >= 0) return id;
    // Counting up from 1 finds the lowest gap: with ids 1 and 3 in use, the next finger gets 2.
    int id = 1;
    while (std::any_of(ids_.begin(), ids_.end(), [&](const auto& f) { return f.second == id; })) ++id;
    ids_[finger] = id;
    return id;
}

int FingerIds::find(int64_t finger) const {
    auto it = ids_.find(finger);
    return it == ids_.end() ? -1 : it->second;
}

int FingerIds::up(int64_t finger) {
    auto it = ids_.find(finger);
    if (it == ids_.end()) return -1;
    int id = it->second;
    ids_.erase(it);
    return id;
}

}  // namespace gs::desktop
