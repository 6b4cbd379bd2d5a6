/*
 * Encodes small PNG and JPEG pictures in memory with libpng and libjpeg, and can then overwrite
 * the width and height in their headers while the pixel data stays as it was. A caller makes a
 * real picture with one of the encoders and hands the string to the matching claiming function,
 * which edits its own copy. A libpng failure, or a JPEG without a frame header, comes out as
 * std::runtime_error.
 */
#include "support/image_bytes.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stdexcept>

namespace gs::testing {

std::string png_bytes(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This libpng macro takes img and size by name and adds the & itself. It does a write without
    // a buffer, so size becomes the length the string below needs. The stride of 0 means tightly
    // packed rows: rgba must hold width * height * 4 bytes.
    if (!png_image_write_get_memory_size(img, size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error(img.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(img.message);
    out.resize(size);
    return out;
}

std::string jpeg_bytes(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[size_t(x) * 3] = r;
        row[size_t(x) * 3 + 1] = g;
        row[size_t(x) * 3 + 2] = b;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // libjpeg may move its buffer as it grows, so mem and size are final only after
    // jpeg_finish_compress. The string copies the bytes; the buffer itself came from malloc and is
    // left to the caller to free.
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

std::string jpeg_cmyk_bytes(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool ycck) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);  // writes Adobe's marker
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        // An ink of 0 means none and 255 full, but the samples are stored inverted: c = 0 is
        // written as 255, and c = 200 as 55.
        row[size_t(x) * 4] = static_cast<unsigned char>(255 - c);
        row[size_t(x) * 4 + 1] = static_cast<unsigned char>(255 - m);
        row[size_t(x) * 4 + 2] = static_cast<unsigned char>(255 - y);
        row[size_t(x) * 4 + 3] = static_cast<unsigned char>(255 - k);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

namespace {
// Bitwise CRC-32 as PNG uses it. When the low bit is 1, 0u - 1 is a mask of all ones and lets the
// polynomial through; when it is 0, the mask is 0 and the step is a plain shift.
uint32_t crc32(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
}  // namespace

std::string png_claiming(std::string png, uint32_t width, uint32_t height) {
    // 8-byte signature, then IHDR: length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // A PNG chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, ending just before the checksum at 29. It has to come after both size writes.
    put_be32(png, 29, crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
    return png;
}

std::string jpeg_claiming(std::string jpeg, uint16_t width, uint16_t height) {
    // Starts after the two-byte start marker and takes the first baseline (C0) or progressive (C2)
    // frame header. The bound keeps i + 8, the last byte written, inside the string.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            // marker (2), length (2), precision (1), height (2), width (2)
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header in the JPEG");
}

}  // namespace gs::testing
