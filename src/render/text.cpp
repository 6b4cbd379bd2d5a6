/*
 * Turns UTF-8 strings into textured quads: the text is decoded, broken into lines by glyph
 * advances, aligned in a rectangle and emitted as one quad per glyph that has pixels in the atlas.
 * Measuring and drawing ask for glyphs through the same cache, so the measuring pass rasterises
 * what is new and the drawing pass finds it ready. Faces open on first use, and a glyph may be
 * requested only once its face is open and the atlas has its memory. The atlas version rises
 * whenever its pixels change.
 */
#include "render/text.h"

#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/utf8.h"

namespace gs::render {

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        // One replacement per bad lead byte; resynchronise on the next byte.
        out.push_back(d.valid ? d.code_point : U'\uFFFD');
        // The only step forward in this loop, so the decoder must report a length of at least one
        // for invalid bytes too.
        i += d.length;
    }
    return out;
}

namespace {
// Also the row stride of the coverage buffer and the divisor for texture coordinates, so all three
// change together.
constexpr int kAtlasSize = 2048;
constexpr int kPad = 1;  // empty pixels between glyphs, so linear sampling never bleeds

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // in the atlas
    int left = 0, top = 0;           // bitmap offset from the pen, top up from the baseline
    float advance = 0;
    bool placed = false;
};

// Code points [begin, end) of the text, `width` pixels wide.
struct Line {
    // Indices into the decoded code points, not into the UTF-8 bytes.
    size_t begin, end;
    float width;
};

// Greedy wrapping at spaces; a word wider than `max_w` keeps a line of its own. `advance` gives a
// code point's width.
template <class Advance>
std::vector<Line> wrap_lines(const std::u32string& cps, float max_w, Advance advance) {
    // With 10-pixel characters and a `max_w` of 50, "ab cd ef" first joins "ab" and "cd" (20 + 10
    // + 20 = 50 fits), then 50 + 10 + 20 = 80 does not, giving [0, 5) and [6, 8).
    std::vector<Line> lines;
    size_t i = 0;
    for (;;) {  // one paragraph per pass
        bool open = false;
        // A paragraph without words keeps this empty line and so its height; empty text yields one
        // such line.
        Line line{i, i, 0};
        while (i < cps.size() && cps[i] != U'\n') {
            const size_t spaces_at = i;
            float spaces_w = 0;
            while (i < cps.size() && cps[i] == U' ') spaces_w += advance(cps[i++]);
            const size_t word_at = i;
            float word_w = 0;
            while (i < cps.size() && cps[i] != U' ' && cps[i] != U'\n') word_w += advance(cps[i++]);
            if (word_at == i) break;  // only spaces before the paragraph's end: they take no room
            if (!open) {
                // The first word is taken whatever its width, and the spaces before it stay as
                // indentation.
                line = {spaces_at, i, spaces_w + word_w};
                open = true;
            } else if (line.width + spaces_w + word_w <= max_w) {
                line.end = i;
                line.width += spaces_w + word_w;
            } else {
                // The spaces where the line breaks are not drawn.
                lines.push_back(line);
                line = {word_at, i, word_w};
            }
        }
        lines.push_back(line);
        while (i < cps.size() && cps[i] != U'\n') ++i;
        if (i >= cps.size()) break;
        // Steps over the newline; a text that ends with one gets a last empty line.
        ++i;
    }
    return lines;
}

// A placed glyph's quad, its pen at `pen` on the line through `baseline`.
UiQuad glyph_quad(const Glyph& g, float pen, float baseline, const Color& color) {
    const float inv = 1.0f / static_cast<float>(kAtlasSize);
    UiQuad q;
    q.x0 = pen + static_cast<float>(g.left);
    // y grows downwards: with the baseline at 100, a top of 18 and a height of 22, the quad spans
    // 82 to 104.
    q.y0 = baseline - static_cast<float>(g.top);
    q.x1 = q.x0 + static_cast<float>(g.w);
    q.y1 = q.y0 + static_cast<float>(g.h);
    q.u0 = static_cast<float>(g.x) * inv;
    q.v0 = static_cast<float>(g.y) * inv;
    q.u1 = static_cast<float>(g.x + g.w) * inv;
    q.v1 = static_cast<float>(g.y + g.h) * inv;
    q.color = color;
    q.texture = UiTexture::Glyphs;
    return q;
}
}  // namespace

struct TextRenderer::Impl {
    // In all three arrays index 0 is the regular face and 1 the bold.
    std::string paths[2];
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    // Set before the attempt, so a font that failed is not opened again on every layout.
    bool tried[2] = {false, false};
    std::string error;
    // Keyed by face, pixel size and code point. Map nodes do not move, so references to glyphs
    // survive later insertions.
    std::map<std::tuple<int, int, char32_t>, Glyph> glyphs;
    // Glyphs are packed in rows: the next free x, the top of the current row, and its tallest
    // glyph with padding.
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;

    ~Impl() {
        // Faces go before the library, which would otherwise free them first.
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face face(int i) {
        if (!tried[i]) {
            tried[i] = true;
            if (!library && FT_Init_FreeType(&library) != 0) {
                library = nullptr;
                error = "FreeType could not start";
                return nullptr;
            }
            if (paths[i].empty()) paths[i] = system_font(i == 1);
            // A FIFO in a font's place would hold the frame that first draws text.
            struct stat st {};
            if (paths[i].empty()) {
                error = "no font found: fontconfig gave none and DejaVu Sans is not installed";
            } else if (::stat(paths[i].c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                faces[i] = nullptr;
                error = "font " + paths[i] + " cannot be read: it is not a regular file";
            } else if (FT_New_Face(library, paths[i].c_str(), 0, &faces[i]) != 0) {
                faces[i] = nullptr;
                error = "font " + paths[i] + " cannot be read";
            }
        }
        return faces[i];
    }

    const Glyph& glyph(GlyphAtlas& atlas, int fi, int px, char32_t cp) {
        // The entry exists before rasterising, so a glyph that fails is remembered with zero
        // advance and not retried.
        auto [it, fresh] = glyphs.try_emplace({fi, px, cp});
        Glyph& g = it->second;
        if (!fresh) return g;
        FT_Face f = faces[fi];
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
        FT_UInt index = FT_Get_Char_Index(f, cp);
        // Index 0 means the font lacks the character; if U+FFFD is lacking too, the font's own
        // missing-glyph shape is drawn.
        if (index == 0) index = FT_Get_Char_Index(f, 0xFFFD);
        if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& bm = f->glyph->bitmap;
        // FreeType counts in 1/64 pixel: 832 is 13 pixels.
        g.advance = static_cast<float>(f->glyph->advance.x) / 64.0f;
        g.left = f->glyph->bitmap_left;
        g.top = f->glyph->bitmap_top;
        g.w = static_cast<int>(bm.width);
        g.h = static_cast<int>(bm.rows);
        // The advance is already stored, so a space moves the pen without taking atlas room.
        if (g.w == 0 || g.h == 0) return g;
        if (g.w + kPad > kAtlasSize || g.h + kPad > kAtlasSize) return g;
        // At x 2030 a glyph 20 wide needs 2051 pixels, so it opens a new row.
        if (shelf_x + g.w + kPad > kAtlasSize) {
            shelf_x = 0;
            shelf_y += shelf_h;
            shelf_h = 0;
        }
        // A full atlas draws no more new glyphs rather than overwrite ones that quads point at.
        if (shelf_y + g.h + kPad > kAtlasSize) return g;
        g.x = shelf_x;
        g.y = shelf_y;
        for (int r = 0; r < g.h; ++r) {
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            std::copy(src, src + g.w, atlas.coverage.begin() + static_cast<ptrdiff_t>(g.y + r) * kAtlasSize + g.x);
        }
        shelf_x += g.w + kPad;
        shelf_h = std::max(shelf_h, g.h + kPad);
        g.placed = true;
        ++atlas.version;
        return g;
    }
};

TextRenderer::TextRenderer(std::string regular_font, std::string bold_font) : impl_(std::make_unique<Impl>()) {
    impl_->paths[0] = std::move(regular_font);
    impl_->paths[1] = std::move(bold_font);
}
// Defined here because destroying the unique_ptr needs the complete Impl.
TextRenderer::~TextRenderer() = default;

const std::string& TextRenderer::error() const { return impl_->error; }

bool TextRenderer::layout(std::string_view text, float x0, float y0, float x1, float y1, const TextStyle& style,
                          std::vector<UiQuad>& out) {
    int fi = style.bold ? 1 : 0;
    if (!impl_->face(fi)) {
        // Bold falls back to the regular face before giving up.
        if (fi == 1 && impl_->face(0)) fi = 0;
        else return false;
    }
    // Must precede the first glyph request, which copies pixels into this buffer.
    if (atlas_.coverage.empty()) {
        atlas_.width = atlas_.height = kAtlasSize;
        atlas_.coverage.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
        ++atlas_.version;
    }
    // Written as a negation so that NaN is turned away too.
    if (!(style.pixel_size >= 1)) return true;
    const int px = static_cast<int>(std::lround(std::min(style.pixel_size, 512.0f)));
    FT_Face f = impl_->faces[fi];
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
    const float ascender = static_cast<float>(f->size->metrics.ascender) / 64.0f;
    const float line_h = static_cast<float>(f->size->metrics.height) / 64.0f;

    const std::u32string cps = decode_utf8(text);
    // An inverted rectangle counts as width 0, which puts each word on its own line.
    const std::vector<Line> lines =
        wrap_lines(cps, std::max(0.0f, x1 - x0), [&](char32_t c) { return impl_->glyph(atlas_, fi, px, c).advance; });

    const float total_h = line_h * static_cast<float>(lines.size());
    float top = y0;
    // Three 30-pixel lines between 0 and 100 start at 5; a block taller than the rectangle spills
    // over both edges equally.
    if (style.v == VAlign::Middle) top = (y0 + y1 - total_h) * 0.5f;
    else if (style.v == VAlign::Bottom) top = y1 - total_h;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float pen = x0;
        if (style.h == HAlign::Center) pen = (x0 + x1 - l.width) * 0.5f;
        else if (style.h == HAlign::Right) pen = x1 - l.width;
        pen = std::round(pen);
        // Computed from the line number rather than the previous baseline, so rounding errors do
        // not add up.
        const float baseline = std::round(top + ascender + line_h * static_cast<float>(li));
        for (size_t k = l.begin; k < l.end; ++k) {
            const Glyph& g = impl_->glyph(atlas_, fi, px, cps[k]);
            if (g.placed) out.push_back(glyph_quad(g, pen, baseline, style.color));
            pen += g.advance;
        }
    }
    return true;
}

}  // namespace gs::render
