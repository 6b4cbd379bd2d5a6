// Pictures as a target holds them (RGBA, bottom row first) and as files take them (RGB, top first).
#include <gtest/gtest.h>

#include "render/frame.h"

namespace gs::testing {
namespace {

// A backend that has only its RGB read-back, as a new one may start.
class RgbOnly : public render::Backend {
public:
    render::Picture picture;
    void draw(const render::FrameDesc&) override {}
    render::Picture read_pixels() override { return picture; }
};

TEST(RawPicture, ReadsBottomRowFirstAndConvertsBackToTheSamePicture) {
    RgbOnly b;
    b.picture = {2,
                 3,
                 {1, 2, 3, 4, 5, 6,          // top row
                  7, 8, 9, 10, 11, 12,       //
                  13, 14, 15, 16, 17, 18}};  // bottom row
    render::RawPicture raw = b.read_raw(std::vector<uint8_t>(100, 0));
    ASSERT_EQ(raw.rgba.size(), 24u);
    EXPECT_EQ((std::vector<uint8_t>(raw.rgba.begin(), raw.rgba.begin() + 8)),
              (std::vector<uint8_t>{13, 14, 15, 255, 16, 17, 18, 255}));
    render::Picture back = render::to_picture(raw);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgb, b.picture.rgb);
}

TEST(RawPicture, TooFewBytesForItsSizeGiveNoPicture) {
    render::RawPicture raw{4, 4, std::vector<uint8_t>(10, 0)};
    EXPECT_TRUE(render::to_picture(raw).rgb.empty());
}

}  // namespace
}  // namespace gs::testing
