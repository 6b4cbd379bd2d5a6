#pragma once
// The engine's generator behind platform/random.h, seeded by --seed so a run repeats.
#include <cstdint>
#include <random>

namespace gs::engine {

struct RandomSource {
    explicit RandomSource(uint64_t seed) : generator(seed) {}
    std::mt19937_64 generator;
};

}  // namespace gs::engine
