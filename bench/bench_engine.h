#pragma once
// The engine as benchmarks run it: the project's assets, nothing on stderr, no data on disk.
#include "engine/engine.h"

namespace bench_engine {

inline gs::engine::EngineOptions quiet_options() {
    gs::engine::EngineOptions o;
    o.assets_dir = GIGASTOMP_SOURCE_ASSETS;
    o.log_to_stderr = false;
    return o;
}

}  // namespace bench_engine
