#pragma once
// PNG and JPEG files made in the test, and the header edits that make them lie about their size.
#include <cstdint>
#include <string>
#include <vector>

namespace gs::testing {

/// RGBA pixels, 4 bytes each, rows top to bottom.
std::string png_bytes(int width, int height, const std::vector<uint8_t>& rgba);
/// A solid colour, baseline JPEG at high quality.
std::string jpeg_bytes(int width, int height, uint8_t r, uint8_t g, uint8_t b);
/// A solid colour as an Adobe CMYK JPEG (inks stored inverted, as Adobe's programs write them),
/// or as YCCK when `ycck` is set.
std::string jpeg_cmyk_bytes(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool ycck = false);
/// The PNG with its header's size rewritten and its checksum made right again, so only the size
/// is wrong.
std::string png_claiming(std::string png, uint32_t width, uint32_t height);
/// The JPEG with its frame header's size rewritten (16 bits a side).
std::string jpeg_claiming(std::string jpeg, uint16_t width, uint16_t height);

}  // namespace gs::testing
