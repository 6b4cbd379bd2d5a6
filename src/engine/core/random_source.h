#pragma once
// The engine's generator behind platform/random.h, seeded by --seed so a run repeats.
#include <cstdint>

#include "platform/random.h"

namespace gs::engine {

struct RandomSource {
    explicit RandomSource(uint64_t seed) : generator(seed) {}
    random::Generator generator;
};

}  // namespace gs::engine
