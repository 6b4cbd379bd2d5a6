// Text laid out into glyph quads: where the alignment puts it, wrapping, bad UTF-8, a font missing or no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "render/text.h"
#include "support/temp_dir.h"

namespace gs::render {
namespace {

// Starts inside out, so the first quad sets all four sides whatever its position.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box bounds(const std::vector<UiQuad>& qs) {
    Box b;
    for (const UiQuad& q : qs) {
        b.x0 = std::min(b.x0, q.x0), b.y0 = std::min(b.y0, q.y0);
        b.x1 = std::max(b.x1, q.x1), b.y1 = std::max(b.y1, q.y1);
    }
    return b;
}

TEST(Text, ALabelLiesInsideItsRectangleWhereItsAlignmentPutsIt) {
    TextRenderer text;
    const float x0 = 100, y0 = 50, x1 = 400, y1 = 150;
    struct Case {
        HAlign h;
        VAlign v;
    } cases[] = {{HAlign::Left, VAlign::Top},
                 {HAlign::Center, VAlign::Middle},
                 {HAlign::Right, VAlign::Bottom},
                 {HAlign::Left, VAlign::Bottom},
                 {HAlign::Right, VAlign::Top}};
    // Every pairing must stay inside the rectangle, then each alignment is held to its own edge or
    // centre. The few pixels of slack leave room for the blank space a font keeps around its
    // glyphs.
    for (const Case& c : cases) {
        std::vector<UiQuad> qs;
        TextStyle s;
        s.pixel_size = 40;
        s.h = c.h, s.v = c.v;
        ASSERT_TRUE(text.layout("92%", x0, y0, x1, y1, s, qs)) << text.error();
        // One quad for each of the three characters.
        ASSERT_EQ(qs.size(), 3u);
        const Box b = bounds(qs);
        const std::string what = "h " + std::to_string(int(c.h)) + " v " + std::to_string(int(c.v));
        EXPECT_GE(b.x0, x0) << what;
        EXPECT_LE(b.x1, x1) << what;
        EXPECT_GE(b.y0, y0) << what;
        EXPECT_LE(b.y1, y1) << what;
        EXPECT_GT(b.x1 - b.x0, 40) << "three glyphs of 40 px are wider than one";
        const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        if (c.h == HAlign::Left) {
            EXPECT_LT(b.x0 - x0, 8) << what;
        }
        if (c.h == HAlign::Right) {
            EXPECT_LT(x1 - b.x1, 8) << what;
        }
        if (c.h == HAlign::Center) {
            EXPECT_NEAR(cx, (x0 + x1) / 2, 4) << what;
        }
        if (c.v == VAlign::Top) {
            EXPECT_LT(b.y0 - y0, 14) << what;
        }
        if (c.v == VAlign::Bottom) {
            EXPECT_LT(y1 - b.y1, 16) << what;
        }
        if (c.v == VAlign::Middle) {
            EXPECT_NEAR(cy, (y0 + y1) / 2, 6) << what;
        }
        for (const UiQuad& q : qs) {
            EXPECT_EQ(q.texture, UiTexture::Glyphs);
            EXPECT_GE(q.u0, 0);
            EXPECT_LE(q.u1, 1);
            EXPECT_LT(q.u0, q.u1);
        }
    }
    // The glyphs' pixels are in the atlas where the quads point.
    const GlyphAtlas& a = text.atlas();
    std::vector<UiQuad> qs;
    text.layout("9", 0, 0, 100, 100, {}, qs);
    const UiQuad& q = qs.at(0);
    int inked = 0;
    // Texture coordinates are fractions of the atlas, so multiplying by its size gives the range
    // of pixels the quad samples. Counting those more than half covered shows that the glyph was
    // really drawn there and the quad does not point at blank space.
    for (int y = int(q.v0 * a.height); y < int(q.v1 * a.height); ++y)
        for (int x = int(q.u0 * a.width); x < int(q.u1 * a.width); ++x)
            inked += a.coverage[size_t(y) * a.width + x] > 128;
    EXPECT_GT(inked, 20);
}

TEST(Text, LongTextWrapsAtTheRectanglesWidth) {
    TextRenderer text;
    TextStyle s;
    s.pixel_size = 20;
    s.h = HAlign::Left;
    s.v = VAlign::Top;
    std::vector<UiQuad> one, wrapped;
    const std::string line = "Destroy the three enemy bases, then heal each of them.";
    // The same text is laid out twice, in a box wide enough for one line and in one of 200 pixels.
    // Comparing the quad counts then shows whether wrapping lost or repeated a glyph.
    text.layout(line, 0, 0, 2000, 400, s, one);
    text.layout(line, 0, 0, 200, 400, s, wrapped);
    const Box b1 = bounds(one), bw = bounds(wrapped);
    EXPECT_LT(b1.y1 - b1.y0, 30) << "one line when it fits";
    EXPECT_LE(bw.x1, 200);
    EXPECT_GT(bw.y1 - bw.y0, 3 * 20) << "several lines in a narrow box";
    EXPECT_EQ(one.size(), wrapped.size()) << "the same glyphs, spaces at the breaks not drawn";
}

TEST(Text, InvalidUtf8BecomesReplacementCharactersWithoutACrash) {
    // The rule is one U+FFFD for each byte of a bad sequence, not one for the whole: the three
    // bytes of the surrogate give three. The literal with FF is split before the b because a hex
    // escape takes every hex digit that follows, and b is one.
    struct Case {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"ok", U"ok"},
        {"\xC3\xA9", U"\u00E9"},
        {"a\xFF"
         "b",
         U"a\uFFFD"
         "b"},
        {"\xE2\x82", U"\uFFFD\uFFFD"},                      // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong slash
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF0\x9F\x92\xA5", U"\U0001F4A5"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.bytes), c.expected);
    TextRenderer text;
    std::vector<UiQuad> qs;
    // Six characters come out of the decoding: FF, FE and 80 as replacements, a space, the 9, and
    // a replacement for the C3 that lacks its second byte. The space draws nothing, which leaves
    // five quads.
    EXPECT_TRUE(text.layout("\xFF\xFE\x80 9\xC3", 0, 0, 300, 100, {}, qs));
    EXPECT_EQ(qs.size(), 5u) << "each bad byte draws a replacement glyph";
}

TEST(Text, AMissingFontDrawsNothingAndSaysWhichFile) {
    // Construction succeeds even with bad paths; the failure comes out at the first layout. The
    // default style asks for the regular font, so that is the path the error has to name.
    TextRenderer text("/nonexistent/font.ttf", "/nonexistent/bold.ttf");
    std::vector<UiQuad> qs;
    EXPECT_FALSE(text.layout("92%", 0, 0, 100, 100, {}, qs));
    EXPECT_TRUE(qs.empty());
    EXPECT_NE(text.error().find("/nonexistent/font.ttf"), std::string::npos) << text.error();
}

TEST(Text, AFontThatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
    gs::testing::TempDir dir;
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here, so a plain open would hang the test. /dev/zero is the opposite trap: it opens at
    // once but never reaches an end, so reading the whole file would not finish.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ttf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.ttf"));
    for (const std::string& path : {dir.file("fifo.ttf"), dir.file("folder.ttf"), std::string("/dev/zero")}) {
        TextRenderer text(path, path);
        std::vector<UiQuad> qs;
        EXPECT_FALSE(text.layout("92%", 0, 0, 100, 100, {}, qs)) << path;
        EXPECT_TRUE(qs.empty());
        // The whole message is compared, so all three kinds must be refused for the same reason
        // and not by some later read error.
        EXPECT_EQ(text.error(), "font " + path + " cannot be read: it is not a regular file");
    }
}

}  // namespace
}  // namespace gs::render

namespace gs::render {
namespace {

TEST(SystemFont, FontconfigGivesDejaVuSansAndItsBoldWhichFreeTypeDraws) {
    // The test machines have fonts-dejavu-core, so fontconfig's answer is DejaVu itself.
    const std::string regular = system_font(false), bold = system_font(true);
    EXPECT_NE(regular.find("DejaVuSans.ttf"), std::string::npos) << regular;
    EXPECT_NE(bold.find("DejaVuSans-Bold.ttf"), std::string::npos) << bold;
    // Both layouts go into one list, and layout appends to what is there: two letters in regular
    // and two in bold make four quads.
    TextRenderer text;  // the system's fonts, looked up on first use
    std::vector<UiQuad> quads;
    TextStyle style;
    ASSERT_TRUE(text.layout("Ab", 0, 0, 200, 50, style, quads)) << text.error();
    style.bold = true;
    ASSERT_TRUE(text.layout("Ab", 0, 0, 200, 50, style, quads)) << text.error();
    EXPECT_EQ(quads.size(), 4u);
    EXPECT_EQ(text.error(), "");
}

}  // namespace
}  // namespace gs::render
