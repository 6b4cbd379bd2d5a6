#pragma once
// The few places where the app reaches engine state that has no platform call: the virtual wall
// clock and the quit request. Kept together so that a change in how the engine holds its
// services is one edit here.
#include <cstdint>

namespace gs::engine {
class Engine;
}

namespace gs::cli {

/// From now on the wall clock starts at the present and runs with the engine's real time only.
void use_virtual_wall_clock(engine::Engine& e);
/// How far the wall clock is moved from where it would stand, milliseconds.
int64_t wall_clock_offset_ms(engine::Engine& e);
void set_wall_clock_offset_ms(engine::Engine& e, int64_t offset);
/// The game asked to quit.
bool quit_requested(engine::Engine& e);

}  // namespace gs::cli
