#pragma once
// Named input axes and keys, as a person gives them (touch controls, keyboard, the bot).
#include <string_view>

namespace gs::input {

/// -1..1; 0 for an axis never given.
float axis(std::string_view name);
bool key(std::string_view name);
/// Pressed this frame.
bool key_down(std::string_view name);
/// Released this frame.
bool key_up(std::string_view name);
/// Queues a change that takes effect at the start of the next frame.
void set_axis(std::string_view name, float value);
void set_key(std::string_view name, bool down);

}  // namespace gs::input
