// What a following camera cuts away to keep its figure in sight: what is small and reaches into the
// cone from the eye to the figure, short of it.
#include "render/culling.h"

#include <gtest/gtest.h>

namespace gs::testing {
namespace {

TEST(Cutaway, WhatIsSmallAndHidesPartOfTheFigureBlocksSightAndNothingElseDoes) {
    const Vec3 eye{0, 0, 0}, figure{0, 0, 10};
    const float width = 2.5f;
    struct Case {
        const char* what;
        render::Sphere b;
        bool blocks;
    } cases[] = {
        {"a tree halfway", {{0, 0, 5}, 1.5f}, true},
        {"a tree near the eye", {{0, 0, 1}, 1.0f}, true},
        {"the eye inside a crown", {{0.5f, 0, 0}, 2.0f}, true},
        {"a tree before the figure's edge, off the middle line", {{2.2f, 0, 7}, 0.6f}, true},
        {"a building halfway", {{0, 0, 5}, 6.0f}, false},
        {"a tree well beside the way", {{6, 0, 5}, 1.5f}, false},
        {"a sapling at the figure's side", {{3.5f, 0, 10}, 0.4f}, false},
        {"a tree behind the figure", {{0, 0, 15}, 1.5f}, false},
        {"a tree behind the eye", {{0, 0, -4}, 1.5f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(render::blocks_sight(c.b, eye, figure, width), c.blocks) << c.what;
    EXPECT_FALSE(render::blocks_sight({{0, 0, 1}, 0.5f}, eye, {0, 0, 2}, width)) << "a figure closer than its width";
}

}  // namespace
}  // namespace gs::testing
