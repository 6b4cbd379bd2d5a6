#pragma once
// Text for the UI: glyphs rasterised by FreeType into one coverage atlas on first use (per face,
// pixel size and character), and strings laid out into quads inside a rectangle.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/frame.h"

namespace gs::render {

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Middle, Bottom };

struct TextStyle {
    float pixel_size = 24;  // line height in target pixels
    Color color;
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Middle;
    bool bold = false;
};

/// The font file of DejaVu Sans (or its bold), as fontconfig finds it, or the sans it puts in its
/// place; where fontconfig finds nothing, the first of DejaVu's usual paths that exists. "" when
/// there is none.
std::string system_font(bool bold);

/// Code points of a UTF-8 text; each byte that does not start a well-formed sequence (truncated,
/// overlong, a surrogate, beyond U+10FFFF) reads as U+FFFD.
std::u32string decode_utf8(std::string_view text);

class TextRenderer {
public:
    /// A font given as "" is the system's (system_font), looked up when text is first drawn.
    explicit TextRenderer(std::string regular_font = "", std::string bold_font = "");
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    /// Appends the quads of `text` laid out in the rectangle (target pixels from the top left),
    /// wrapped at its width. False when a font cannot be read (see error()); nothing is appended then.
    bool layout(std::string_view text, float x0, float y0, float x1, float y1, const TextStyle& style,
                std::vector<UiQuad>& out);
    const GlyphAtlas& atlas() const { return atlas_; }
    /// Why the last layout drew nothing ("" when every font loaded).
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    GlyphAtlas atlas_;
};

}  // namespace gs::render
