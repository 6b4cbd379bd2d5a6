// The UI's icon atlas: each shape where it should be in its own cell, soft at its edge, and no
// icon reaching the edge of its cell, so a neighbour never bleeds into it.
#include <gtest/gtest.h>

#include "render/icons.h"

namespace gs::render {
namespace {

// Coverage at a point of an icon, in its own units (-1..1, y up).
int at(Icon icon, float x, float y) {
    const GlyphAtlas& a = icon_atlas();
    const IconUv uv = icon_uv(icon);
    const int px = static_cast<int>((uv.u0 + (x + 1) / 2 * (uv.u1 - uv.u0)) * a.width);
    const int py = static_cast<int>((uv.v0 + (1 - y) / 2 * (uv.v1 - uv.v0)) * a.height);
    return a.coverage[static_cast<size_t>(py) * static_cast<size_t>(a.width) + static_cast<size_t>(px)];
}

TEST(IconAtlas, EachShapeCoversItsOwnPartsAndLeavesItsGaps) {
    struct Case {
        Icon icon;
        std::vector<std::pair<float, float>> in, out;
    } cases[] = {
        {Icon::Disc, {{0, 0}, {0.9f, 0}, {0, -0.9f}}, {{0.8f, 0.8f}}},
        {Icon::Ring, {{0.84f, 0}, {0, -0.84f}}, {{0, 0}, {0.5f, 0}}},
        {Icon::Pause, {{-0.3f, 0}, {0.3f, 0.5f}}, {{0, 0}, {0, 0.8f}}},
        {Icon::Cross, {{0, 0}, {0.6f, 0}, {0, -0.6f}}, {{0.5f, 0.5f}}},
        {Icon::Heart, {{-0.33f, 0.25f}, {0.33f, 0.25f}, {0, -0.3f}}, {{0, 0.7f}, {0.7f, -0.6f}}},
        {Icon::Grid, {{-0.36f, -0.36f}, {0.36f, 0.36f}}, {{0, 0}}},
        {Icon::Flag, {{-0.55f, -0.6f}, {0.3f, 0.4f}}, {{0.3f, -0.4f}}},
    };
    for (const Case& c : cases) {
        for (auto [x, y] : c.in) EXPECT_EQ(at(c.icon, x, y), 255) << int(c.icon) << " at " << x << ", " << y;
        for (auto [x, y] : c.out) EXPECT_EQ(at(c.icon, x, y), 0) << int(c.icon) << " at " << x << ", " << y;
    }
}

TEST(IconAtlas, EveryIconHasSoftEdgesAndAClearBorderInItsCell) {
    const GlyphAtlas& a = icon_atlas();
    EXPECT_EQ(&a, &icon_atlas()) << "made once";
    for (int i = 0; i < static_cast<int>(Icon::Count); ++i) {
        const int cx = (i % (a.width / kIconCell)) * kIconCell, cy = (i / (a.width / kIconCell)) * kIconCell;
        int full = 0, partial = 0, border = 0;
        for (int y = 0; y < kIconCell; ++y)
            for (int x = 0; x < kIconCell; ++x) {
                const int v = a.coverage[static_cast<size_t>(cy + y) * static_cast<size_t>(a.width) +
                                         static_cast<size_t>(cx + x)];
                full += v == 255, partial += v > 0 && v < 255;
                if (x == 0 || y == 0 || x == kIconCell - 1 || y == kIconCell - 1) border += v;
            }
        EXPECT_GT(full, kIconCell * kIconCell / 20) << "icon " << i << " draws something";
        EXPECT_GT(partial, kIconCell / 2) << "icon " << i << " is smoothed at its edge";
        EXPECT_EQ(border, 0) << "icon " << i << " stays inside its cell";
    }
}

}  // namespace
}  // namespace gs::render
