#include "platform/random.h"

#include <random>

#include "engine/core/random_source.h"
#include "engine/core/service.h"

namespace gs::random {

int range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    // The distribution's bounds are inclusive; max_exclusive - 1 cannot overflow as it exceeds min.
    std::uniform_int_distribution<int> d(min, max_exclusive - 1);
    return d(engine::service<engine::RandomSource>().generator);
}

float value() {
    // generate_canonical can round up to 1 for floats; keep the interval half-open.
    std::uniform_real_distribution<double> d(0.0, 1.0);
    float v = static_cast<float>(d(engine::service<engine::RandomSource>().generator));
    return v < 1.0f ? v : 0.99999994f;
}

uint64_t bits() { return engine::service<engine::RandomSource>().generator(); }

}  // namespace gs::random
