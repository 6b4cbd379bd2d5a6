#pragma once
// Random numbers from a generator of our own (xoshiro256**, seeded through SplitMix64), shaped by
// our own code: the same seed draws the same numbers with every compiler and standard library,
// which the standard distributions do not promise. The free functions draw from the engine's
// generator, seeded by --seed, so a run with the same seed draws the same numbers.
#include <cstdint>

namespace gs::random {

class Generator {
public:
    explicit Generator(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed) {
        for (uint64_t& word : s_) {
            // SplitMix64: spreads any seed, 0 included, over the whole state.
            seed += 0x9e3779b97f4a7c15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            word = z ^ (z >> 31);
        }
    }
    /// 64 random bits.
    uint64_t bits() {
        const uint64_t out = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return out;
    }
    /// A whole number in [0, n), uniformly (no modulo bias); 0 when n is 0.
    uint64_t below(uint64_t n) {
        if (n == 0) return 0;
        // Lemire's multiply-and-reject: the high word of bits * n, redrawn in the rare biased case.
        for (;;) {
            uint64_t high, low;
            multiply(bits(), n, high, low);
            if (low >= n || low >= (0 - n) % n) return high;
        }
    }
    /// A whole number in [min, max_exclusive), uniformly; `min` when the range is empty.
    int64_t range(int64_t min, int64_t max_exclusive) {
        if (max_exclusive <= min) return min;
        const uint64_t span = static_cast<uint64_t>(max_exclusive) - static_cast<uint64_t>(min);
        return static_cast<int64_t>(static_cast<uint64_t>(min) + below(span));
    }
    /// A number in [0, 1), uniformly, with 53 bits of resolution.
    double unit() { return static_cast<double>(bits() >> 11) * 0x1.0p-53; }

private:
    // The full 128-bit product, in halves (no compiler extension needed).
    static void multiply(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
        const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
        low = (p00 & 0xffffffffu) | (mid << 32);
        high = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    }
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

/// A whole number in [min, max_exclusive), uniformly; `min` when the range is empty.
int range(int min, int max_exclusive);
/// A number in [0, 1), uniformly.
float value();
/// 64 random bits, for callers that shape their own draws.
uint64_t bits();

}  // namespace gs::random
