// Decoding what a server sent as an image: the size is refused from the header alone, and a
// broken file is an empty image with the reason, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/web/web.h"
#include "support/image_bytes.h"

namespace gs::testing {
namespace {

TEST(ImageDecode, PngPixelsComeBackInOrder) {
    // Three by two pixels of four bytes, no two alike, so swapped rows, columns or channels would
    // show. The fully transparent blue pixel and those with partial alpha must come back
    // unchanged, which rules out multiplying the colours by alpha.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0,   255, 0,   128, 0, 0, 255, 0,
                                     1,   2, 3, 4,   250, 251, 252, 253, 9, 8, 7,   6};
    std::string why;
    web::Image img = engine::decode_image(png_bytes(3, 2, px), why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.rgba, px);
}

TEST(ImageDecode, JpegIsRgbaWithOpaqueAlpha) {
    std::string why;
    web::Image img = engine::decode_image(jpeg_bytes(16, 8, 200, 100, 50), why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(img.width, 16);
    ASSERT_EQ(img.height, 8);
    ASSERT_EQ(img.rgba.size(), 16u * 8u * 4u);
    // JPEG is lossy, so the colours may be off by up to 6. Alpha is not stored in the file but
    // filled in by the decoder, and so must be exact.
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        EXPECT_NEAR(img.rgba[i], 200, 6);
        EXPECT_NEAR(img.rgba[i + 1], 100, 6);
        EXPECT_NEAR(img.rgba[i + 2], 50, 6);
        ASSERT_EQ(img.rgba[i + 3], 255);
    }
}

TEST(ImageDecode, CmykJpegsComeOutInTheirColours) {
    struct Case {
        const char* name;
        std::string bytes;
        int r, g, b;
    };
    // The four numbers after the size are the inks cyan, magenta, yellow and black, 255 being full
    // ink. Each ink takes light from its colour: no cyan with full magenta and yellow leaves red,
    // and black at 128 leaves 255 - 128 = 127 in all three channels. The last row sets the flag
    // that stores the inks as YCCK.
    const Case cases[] = {
        {"cmyk red", jpeg_cmyk_bytes(16, 8, 0, 255, 255, 0), 255, 0, 0},
        {"cmyk half grey", jpeg_cmyk_bytes(16, 8, 0, 0, 0, 128), 127, 127, 127},
        {"ycck blue", jpeg_cmyk_bytes(16, 8, 255, 255, 0, 0, true), 0, 0, 255},
    };
    for (const Case& c : cases) {
        std::string why;
        web::Image img = engine::decode_image(c.bytes, why);
        ASSERT_EQ(why, "") << c.name;
        ASSERT_EQ(img.width, 16) << c.name;
        ASSERT_EQ(img.rgba.size(), 16u * 8u * 4u) << c.name;
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            ASSERT_NEAR(img.rgba[i], c.r, 6) << c.name;
            ASSERT_NEAR(img.rgba[i + 1], c.g, 6) << c.name;
            ASSERT_NEAR(img.rgba[i + 2], c.b, 6) << c.name;
            ASSERT_EQ(img.rgba[i + 3], 255) << c.name;
        }
    }
}

TEST(ImageDecode, APictureOverItsPixelAllowanceIsRefusedFromItsHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t max_pixels;
        const char* why;  // "" when it decodes
    };
    // A real picture of one pixel, whose header is made to claim far more below. Its data could
    // not fill the claimed size, so a refusal that quotes that size must come from the header.
    const std::string png = png_bytes(1, 1, {1, 2, 3, 4});
    // At four bytes a pixel, 2 << 20 = 2097152 pixels take 8 MiB. A 4096x4096 picture is still
    // within the side limit, so it is the allowance that refuses it. The last two rows fix the
    // boundary: 64 * 64 = 4096 pixels is too many for 4000 but fits an allowance of exactly 4096.
    const Case cases[] = {
        {"png 4096x4096 claimed, a share of 8 MiB", png_claiming(png, 4096, 4096), size_t{2} << 20,
         "4096x4096 pixels is more than the 2097152 pixels this picture may hold (8 MiB)"},
        {"jpeg 64x64 over 4000", jpeg_bytes(64, 64, 1, 2, 3), 4000, "64x64 pixels is more than the 4000 pixels"},
        {"png 64x64 at 4096", png_bytes(64, 64, std::vector<uint8_t>(64 * 64 * 4, 5)), 4096, ""},
    };
    for (const Case& c : cases) {
        std::string why;
        web::Image img = engine::decode_image(c.bytes, why, c.max_pixels);
        // Rows that should decode need their own branch, because searching for an empty string
        // succeeds in any message.
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.name;
            EXPECT_FALSE(img.empty()) << c.name;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
            EXPECT_TRUE(img.empty()) << c.name;
        }
    }
}

TEST(ImageDecode, TheSideLimitHoldsOnEitherSideForBothFormats) {
    const std::string png = png_bytes(1, 1, {1, 2, 3, 4});
    const std::string jpeg = jpeg_bytes(8, 8, 0, 0, 0);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // "" when it decodes
    };
    // The limit of 4096 is inclusive and applies to width and height separately: 4097x1 is refused
    // although it has few pixels. The JPEG rows stay below 65536 because that format stores each
    // side in 16 bits. 100000 * 100000 does not fit in 32 bits, so a size check done on a 32-bit
    // product could let it through.
    const Case cases[] = {
        {"png 100000x100000", png_claiming(png, 100000, 100000), "100000x100000 pixels is larger than 4096x4096"},
        {"png 4097x1", png_claiming(png, 4097, 1), "4097x1 pixels is larger"},
        {"png 1x4097", png_claiming(png, 1, 4097), "1x4097 pixels is larger"},
        {"jpeg 65000x65000", jpeg_claiming(jpeg, 65000, 65000), "65000x65000 pixels is larger"},
        {"jpeg 8x4097", jpeg_claiming(jpeg, 8, 4097), "8x4097 pixels is larger"},
        {"png at the limit", png_bytes(4096, 1, std::vector<uint8_t>(4096 * 4, 7)), ""},
    };
    for (const Case& c : cases) {
        std::string why;
        web::Image img = engine::decode_image(c.bytes, why);
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.name;
            EXPECT_EQ(img.rgba.size(), size_t(img.width) * size_t(img.height) * 4) << c.name;
            EXPECT_FALSE(img.empty()) << c.name;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
            EXPECT_TRUE(img.empty()) << c.name;
            // A refused picture does not keep the width its header claimed, so a caller can't size
            // anything by it.
            EXPECT_EQ(img.width, 0) << c.name;
        }
    }
}

TEST(ImageDecode, BrokenOrForeignBytesAreEmptyWithTheReason) {
    const std::string png = png_bytes(4, 4, std::vector<uint8_t>(64, 90));
    const std::string jpeg = jpeg_bytes(32, 32, 10, 20, 30);
    std::string png_bad_crc = png;
    // The signature takes 8 bytes and the first chunk's length and type 8 more, so the width is in
    // bytes 16 to 19, high byte first. Flipping the low bit of byte 17 adds 65536, making 4 into
    // 65540. The expected reason is "bad PNG" and not the side limit, so the checksum has to be
    // judged before the size.
    png_bad_crc[17] ^= 1;  // the size changes, its checksum does not
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // The bytes FF DA open a JPEG's scan. Keeping 14 bytes from there leaves the marker and a
    // 12-byte header for three colour components, but no pixel data. The row that lacks just the
    // two-byte end marker shows that a cut file is refused even when its pixel data is complete.
    // An empty reason in the last row means that any message will do, not that the picture decodes
    // as in the tables above.
    const Case cases[] = {
        {"html", "<!doctype html><html><body>hello</body></html>", "not an image"},
        {"empty", "", "not an image"},
        {"png signature only", png.substr(0, 8), "bad PNG"},
        {"png cut in its pixels", png.substr(0, png.size() - 20), "bad PNG"},
        {"png header checksum", png_bad_crc, "bad PNG"},
        {"jpeg markers only", jpeg.substr(0, 4), "bad JPEG"},
        {"jpeg cut after its scan header", jpeg.substr(0, jpeg.find("\xFF\xDA") + 14), "bad JPEG"},
        {"jpeg cut in its scan", jpeg.substr(0, jpeg.size() - 40), "bad JPEG"},
        {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), "bad JPEG"},
        {"jpeg zero height", jpeg_claiming(jpeg, 32, 0), ""},
    };
    for (const Case& c : cases) {
        std::string why;
        web::Image img = engine::decode_image(c.bytes, why);
        EXPECT_TRUE(img.empty()) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

}  // namespace
}  // namespace gs::testing
