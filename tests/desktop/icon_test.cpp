// The icon drawn by code: the same pixels every time, a tile with clear corners, the green foot in
// the middle and the skyline at the bottom, at every size the install ships.
#include <gtest/gtest.h>

#include "desktop/icon.h"

namespace gs::desktop {
namespace {

struct Px {
    int r, g, b, a;
};

Px at(const IconPixels& icon, double u, double v) {
    const int x = static_cast<int>(u * icon.size), y = static_cast<int>(v * icon.size);
    const uint8_t* p = &icon.rgba[(static_cast<size_t>(y) * icon.size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(Icon, EverySizeIsATileWithClearCornersTheGreenFootAndTheSkyline) {
    for (int size : kIconSizes) {
        const IconPixels icon = draw_icon(size);
        ASSERT_EQ(icon.size, size);
        ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(size) * size * 4);
        EXPECT_EQ(at(icon, 0.0, 0.0).a, 0) << size << ": corners are transparent";
        EXPECT_EQ(at(icon, 0.99, 0.99).a, 0) << size;
        const Px foot = at(icon, 0.5, 0.45);
        EXPECT_EQ(foot.a, 255) << size;
        EXPECT_GT(foot.g, foot.r + 60) << size << ": the foot is green";
        if (size < 32) continue;               // the smallest blur the skyline's blocks and windows together
        const Px city = at(icon, 0.21, 0.85);  // between two blocks' windows
        EXPECT_EQ(city.a, 255) << size;
        EXPECT_LT(city.r, 140) << size << ": the skyline is darker than the sky behind it";
        EXPECT_GT(at(icon, 0.12, 0.5).r, 200) << size << ": the sky above it is bright";
    }
    EXPECT_EQ(draw_icon(64).rgba, draw_icon(64).rgba) << "drawn the same each time";
}

}  // namespace
}  // namespace gs::desktop
