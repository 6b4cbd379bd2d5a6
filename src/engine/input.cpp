/*
 * Buffers input so that a frame sees one steady state. Setters write to pending maps, begin_frame
 * moves these into the current ones and works out presses and releases, and the queries read the
 * current maps. The free functions at the end forward to the running engine's service.
 */
#include "engine/input.h"

#include <algorithm>

#include "platform/input.h"
#include "engine/engine.h"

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
bool InputService::key_down(std::string_view name) const { return keys_down_.find(name) != keys_down_.end(); }
bool InputService::key_up(std::string_view name) const { return keys_up_.find(name) != keys_up_.end(); }
void InputService::set_axis(std::string_view name, float value) {
    pending_axes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}
void InputService::set_axis_now(std::string_view name, float value) {
    // Skips the pending map, so call it after begin_frame, which would otherwise overwrite it with
    // a queued value for the same axis.
    axes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}
void InputService::set_key(std::string_view name, bool down) { pending_keys_[std::string(name)] = down; }

void InputService::begin_frame() {
    keys_down_.clear();
    keys_up_.clear();
    for (auto& [k, v] : pending_axes_) axes_[k] = v;
    pending_axes_.clear();
    for (auto& [k, v] : pending_keys_) {
        // Compared with the old state before it is replaced below, so setting a held key down
        // again marks no new press. A key seen for the first time starts as up.
        if (v && !keys_[k]) keys_down_[k] = true;
        if (!v && keys_[k]) keys_up_[k] = true;
        keys_[k] = v;
    }
    pending_keys_.clear();
    pointers_.swap(pending_pointers_);
    pending_pointers_.clear();
}

}  // namespace engine

namespace input {
namespace {
engine::InputService& service() { return engine::Engine::current().input(); }
}  // namespace
float axis(std::string_view name) { return service().axis(name); }
bool key(std::string_view name) { return service().key(name); }
bool key_down(std::string_view name) { return service().key_down(name); }
bool key_up(std::string_view name) { return service().key_up(name); }
void set_axis(std::string_view name, float value) { service().set_axis(name, value); }
void set_key(std::string_view name, bool down) { service().set_key(name, down); }
}  // namespace input

}  // namespace gs
