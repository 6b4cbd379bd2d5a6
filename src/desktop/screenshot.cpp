/*
 * Flips pictures and writes them as PNG files through libpng. Both functions take rows as tightly
 * packed RGB, three bytes a pixel, and write_png stores them in the order given, so a bottom-first
 * picture must be flipped beforehand.
 */
#include "desktop/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace gs::desktop {

void flip_rows(render::Picture& p) {
    const size_t row = static_cast<size_t>(p.width) * 3;
    // The two indices meet in the middle, so the centre row of an odd height stays put.
    for (int top = 0, bottom = p.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(p.rgb.begin() + static_cast<ptrdiff_t>(top * row), p.rgb.begin() + static_cast<ptrdiff_t>((top + 1) * row),
                         p.rgb.begin() + static_cast<ptrdiff_t>(bottom * row));
}

bool write_png(const std::string& path, const render::Picture& p, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The exact size check keeps each row pointer handed to libpng below within the buffer.
    if (p.width <= 0 || p.height <= 0 || p.rgb.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3)
        return fail("no picture to write");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Destroying accepts null pointers, so this covers a failure of either allocation.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return fail("out of memory");
    }
    // With no error handler given, libpng reports a failure in any later call by jumping back
    // here, where the half-written file is removed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return fail("the PNG encoder failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, p.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full disk shows up at the close.
    if (std::fclose(f) != 0) {
        std::remove(path.c_str());
        return fail(std::strerror(errno));
    }
    return true;
}

}  // namespace gs::desktop
