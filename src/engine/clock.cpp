// Game time and real time, advanced once per frame, and the platform's time calls.
#include <cmath>

#include "engine/world.h"

namespace gs {

namespace time {
using engine::World;
double now() { return to_seconds(World::current().game_ticks); }
Ticks ticks() { return World::current().game_ticks; }
float unscaled_delta() { return static_cast<float>(to_seconds(World::current().frame_real_step)); }
float fixed_delta() { return static_cast<float>(to_seconds(World::current().fixed_step)); }
double real_now() { return to_seconds(World::current().real_ticks); }
Ticks real_ticks() { return World::current().real_ticks; }
int64_t frame_count() { return World::current().frame; }
float scale() { return World::current().time_scale; }
// A negative scale is stored as 0: game time then stands still while real time and the frame count
// run on.
void set_scale(float s) { World::current().time_scale = s < 0 ? 0 : s; }
int target_frame_rate() { return World::current().target_fps; }
void set_target_frame_rate(int fps) { World::current().target_fps = fps; }
}  // namespace time

namespace engine {
// The real clock takes the step as it comes, the game clock and the fixed-step accumulator take
// the scaled one.
void World::advance_time(Ticks step) {
    ++frame;
    frame_real_step = step;
    real_ticks += step;
    // At scale 1 the integer step is kept without a trip through double. Otherwise it is rounded
    // to the nearest tick, halves away from zero: 5 ticks at 0.5 give 2.5, so 3.
    Ticks g = time_scale == 1.0f ? step : static_cast<Ticks>(std::llround(static_cast<double>(step) * time_scale));
    frame_game_step = g;
    ::gs::time::detail::g_frame_delta = static_cast<float>(to_seconds(g));
    game_ticks += g;
    fixed_accumulator += g;
}

}  // namespace engine

}  // namespace gs
