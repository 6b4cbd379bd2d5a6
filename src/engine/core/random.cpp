#include "platform/random.h"

#include "engine/core/random_source.h"
#include "engine/core/service.h"

namespace gs::random {
namespace {
Generator& engine_generator() { return engine::service<engine::RandomSource>().generator; }
}  // namespace

int range(int min, int max_exclusive) { return static_cast<int>(engine_generator().range(min, max_exclusive)); }

float value() {
    // A double just below 1 rounds up to 1 as a float; keep the interval half-open.
    const float v = static_cast<float>(engine_generator().unit());
    return v < 1.0f ? v : 0.99999994f;
}

uint64_t bits() { return engine_generator().bits(); }

}  // namespace gs::random
