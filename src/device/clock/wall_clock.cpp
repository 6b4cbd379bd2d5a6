/*
 * Answers the time from a base plus run ticks or from the system clock, adding one shared offset
 * to both.
 */
#include "device/clock/wall_clock.h"

#include <chrono>

#include "engine/core/world.h"

namespace gs {
namespace engine {

// Integer division drops any part of a millisecond; `real` counts only in virtual mode.
int64_t WallClock::now_ms(Ticks real) const {
    if (virtual_) return base_ms_ + offset_ms_ + real / (kTicksPerSecond / 1000);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + offset_ms_;
}

// Leaves offset_ms_ alone, so an earlier move still shifts the virtual time.
void WallClock::use_virtual(int64_t start_ms) {
    virtual_ = true;
    base_ms_ = start_ms;
}

}  // namespace engine

namespace wall_clock {
int64_t now_ms() { return engine::service<engine::WallClock>().now_ms(engine::World::current().real_ticks); }
}  // namespace wall_clock

}  // namespace gs
