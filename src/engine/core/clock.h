#pragma once
// Game time, real time and the frame count, advanced once per frame.
#include <cstdint>

#include "platform/time.h"

namespace gs::engine {

struct Clock {
    /// Larger time scales run at this one (a 60 fps frame is then close to three minutes of game
    /// time), so game time stays centuries away from the end of its range.
    static constexpr float kMaxTimeScale = 10'000.0f;

    Ticks game_ticks = 0, real_ticks = 0;
    Ticks frame_game_step = 0, frame_real_step = 0;
    Ticks fixed_step = kTicksPerSecond / 50;
    Ticks fixed_accumulator = 0;
    float time_scale = 1.0f;
    int64_t frame = 0;
    int target_fps = -1;
    int sleep_timeout = time::kSystemSleep;

    /// Advances time by one frame of `step` real ticks; game time never goes backwards or wraps.
    void advance_time(Ticks step);
    /// Sets the time scale, held to [0, kMaxTimeScale]; false (and unchanged) for NaN.
    bool set_time_scale(float s);
};

}  // namespace gs::engine
