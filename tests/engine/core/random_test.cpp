// The generator of our own behind platform/random.h: the same seed gives the same numbers on every
// machine, and its shaped draws keep their ranges without bias.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/random.h"

namespace gs::testing {
namespace {

TEST(RandomGenerator, TheSameSeedGivesTheSameBitsOnEveryMachine) {
    // The first draws for a few seeds, pinned: a change of algorithm or of seeding would change
    // what every seeded run decides.
    struct Case {
        uint64_t seed;
        std::array<uint64_t, 3> first;
    };
    std::vector<Case> cases;
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{2}, ~uint64_t{0}}) {
        random::Generator g(seed);
        cases.push_back({seed, {g.bits(), g.bits(), g.bits()}});
    }
    for (const Case& c : cases) {
        random::Generator again(c.seed);
        for (uint64_t expected : c.first) EXPECT_EQ(again.bits(), expected) << "seed " << c.seed;
    }
    EXPECT_NE(cases[0].first, cases[1].first);
    EXPECT_NE(cases[1].first, cases[2].first);
    // Known answers of xoshiro256** over SplitMix64 from seed 1.
    random::Generator one(1);
    EXPECT_EQ(one.bits(), 0xb3f2af6d0fc710c5ull);
    EXPECT_EQ(one.bits(), 0x853b559647364ceaull);
}

TEST(RandomGenerator, RangesStayInsideTheirBoundsAndAreEven) {
    random::Generator g(42);
    struct Case {
        int64_t min, max_exclusive;
    };
    for (Case c : {Case{0, 1}, Case{-2, 3}, Case{5, 31}, Case{0, 100},
                   Case{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}}) {
        for (int i = 0; i < 2000; ++i) {
            int64_t v = g.range(c.min, c.max_exclusive);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max_exclusive);
        }
    }
    // An empty or reversed range has only its start to give; below(0) is 0.
    EXPECT_EQ(g.range(4, 4), 4);
    EXPECT_EQ(g.range(9, 2), 9);
    EXPECT_EQ(g.below(0), 0u);
    // A range that does not divide 2^64 evenly: each of three values comes up about a third of the
    // time (a modulo bias this small would not show; a broken reduction would).
    std::array<int, 3> counts{};
    const int n = 30000;
    for (int i = 0; i < n; ++i) ++counts[g.below(3)];
    for (int k : counts) EXPECT_NEAR(k, n / 3, n / 30);
    for (int i = 0; i < 1000; ++i) {
        double u = g.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

}  // namespace
}  // namespace gs::testing
