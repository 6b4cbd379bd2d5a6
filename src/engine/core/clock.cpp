// Game time and real time, advanced once per frame, and the platform's time calls.
#include "engine/core/clock.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "platform/log.h"

namespace gs {

namespace engine {

void Clock::advance_time(Ticks step) {
    // A negative step counts as zero, so neither clock can be set back by it. The clamped step is
    // also what unscaled_delta reports.
    step = std::clamp<Ticks>(step, 0, kMaxDurationTicks);
    // Counted even when the step is zero, so frames advance while time does not.
    ++frame;
    frame_real_step = step;
    real_ticks = add_ticks(real_ticks, step);
    // The scale is clamped again here: the field may have been written without set_time_scale.
    double scale = std::isnan(time_scale) ? 0.0 : std::clamp<double>(time_scale, 0.0, kMaxTimeScale);
    // A scale of exactly 1 keeps the integer step. Otherwise the limit is applied while the
    // product is still a double, because llround has no defined result for a value beyond its
    // range.
    Ticks g =
        scale == 1.0
            ? step
            : static_cast<Ticks>(std::llround(std::min(static_cast<double>(step) * scale, double(kMaxDurationTicks))));
    frame_game_step = g;
    ::gs::time::detail::g_frame_delta = static_cast<float>(to_seconds(g));
    game_ticks = add_ticks(game_ticks, g);
    // Fed with the scaled step, so at scale 0 no time gathers for fixed steps.
    fixed_accumulator = add_ticks(fixed_accumulator, g);
}

bool Clock::set_time_scale(float s) {
    // Tested first because clamp compares, and NaN would pass through it unchanged. Other input is
    // bent into range: -2 becomes 0 and 20000 becomes 10000.
    if (std::isnan(s)) return false;
    time_scale = std::clamp(s, 0.0f, kMaxTimeScale);
    return true;
}

}  // namespace engine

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
void set_scale(float s) {
    if (!World::current().set_time_scale(s)) log::warning("Time scale must be a number: ", s, " ignored");
}
int target_frame_rate() { return World::current().target_fps; }
void set_target_frame_rate(int fps) { World::current().target_fps = fps; }
int sleep_timeout() { return World::current().sleep_timeout; }
void set_sleep_timeout(int seconds) { World::current().sleep_timeout = seconds; }
}  // namespace time

}  // namespace gs
