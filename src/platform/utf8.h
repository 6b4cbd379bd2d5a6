#pragma once
// UTF-8 as RFC 3629 has it: the one check of well-formed text and the one decoder. Overlong forms,
// surrogates (U+D800..U+DFFF) and anything beyond U+10FFFF are not UTF-8.
#include <cstddef>
#include <string_view>

namespace gs::utf8 {

/// One character read from a text: its code point and how many bytes it took.
struct Decoded {
    char32_t code_point = 0;
    size_t length = 1;   ///< bytes; 1 for a byte that does not start a well-formed sequence
    bool valid = false;  ///< false: that byte starts no well-formed sequence (code_point is 0)
};

/// The character that starts at byte `at` of `text` (`at` < text.size()).
constexpr Decoded decode(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    size_t length = 0;
    char32_t cp = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, least = 0x10000;
    else return {};
    if (text.size() - at < length) return {};
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length, true};
}

/// Byte offset of the first byte that is not part of well-formed UTF-8; npos when there is none.
constexpr size_t invalid_at(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        if (!d.valid) return at;
        at += d.length;
    }
    return std::string_view::npos;
}

/// Whether all of `text` is well-formed UTF-8 (NUL included: it is U+0000).
constexpr bool valid(std::string_view text) { return invalid_at(text) == std::string_view::npos; }

}  // namespace gs::utf8
