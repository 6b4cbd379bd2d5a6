#pragma once
// The game's random numbers, drawn from the engine's generator (seeded by --seed), so a run with
// the same seed draws the same numbers.
#include <cstdint>

namespace gs::random {

/// A whole number in [min, max_exclusive), uniformly; `min` when the range is empty.
int range(int min, int max_exclusive);
/// A number in [0, 1), uniformly.
float value();
/// 64 random bits, for callers that shape their own draws.
uint64_t bits();

}  // namespace gs::random
