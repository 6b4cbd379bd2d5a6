#pragma once
// The wall clock: the system's, or (scenarios, tests) a virtual one that starts at a given date and
// runs with real game time, so a run is repeatable; either way it can be moved.
#include <cstdint>

#include "engine/core/service.h"
#include "platform/time.h"

namespace gs::engine {

class WallClock : public Service {
public:
    /// Milliseconds since 1970-01-01 UTC, `real` being the run's real time so far.
    int64_t now_ms(Ticks real) const;
    /// From now on the clock reads `start_ms` at real time 0 and ignores the system's.
    void use_virtual(int64_t start_ms);
    /// Moves the clock (negative: back).
    void move_by_ms(int64_t ms) { offset_ms_ += ms; }
    /// How far the clock has been moved in all (milliseconds).
    int64_t offset_ms() const { return offset_ms_; }
    void set_offset_ms(int64_t ms) { offset_ms_ = ms; }

private:
    int64_t offset_ms_ = 0;
    bool virtual_ = false;
    int64_t base_ms_ = 0;
};

}  // namespace gs::engine
