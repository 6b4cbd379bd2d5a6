/*
 * Each function fetches a service from the engine by its type and reads or changes it in place,
 * keeping no state here.
 */
#include "app/cli/engine_state.h"

#include <chrono>

#include "device/app/app_services.h"
#include "device/clock/wall_clock.h"
#include "engine/engine.h"

namespace gs::cli {

void use_virtual_wall_clock(engine::Engine& e) {
    // The clock starts from the host's time in milliseconds since the epoch: 1.5 seconds past it
    // would be 1500.
    e.get<gs::engine::WallClock>().use_virtual(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

int64_t wall_clock_offset_ms(engine::Engine& e) { return e.get<gs::engine::WallClock>().offset_ms(); }
void set_wall_clock_offset_ms(engine::Engine& e, int64_t offset) {
    e.get<gs::engine::WallClock>().set_offset_ms(offset);
}
bool quit_requested(engine::Engine& e) { return e.get<gs::engine::AppServices>().quit; }

}  // namespace gs::cli
