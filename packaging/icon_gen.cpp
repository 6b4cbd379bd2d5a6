// Writes the game's icon (desktop/icon.h) as PNG files of the hicolor theme's sizes:
//   gigastomp_icon_gen OUT_DIR NAME  ->  OUT_DIR/SIZExSIZE/apps/NAME.png
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "desktop/icon.h"

namespace {

// Returns true only if the whole picture was encoded and the file closed without error; a failed
// write can leave a partial file behind.
bool write_rgba_png(const gs::desktop::IconPixels& icon, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back here with a nonzero value, so ok turns false,
    // the block is skipped and the cleanup still runs.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(icon.size), static_cast<png_uint_32>(icon.size), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed at four bytes a pixel: at size 48, row 2 starts at byte 2 * 48 * 4 =
        // 384.
        for (int y = 0; y < icon.size; ++y)
            png_write_row(png, icon.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(icon.size) * 4);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so the file is closed even when ok is false, and a failed final flush
    // counts as failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gigastomp_icon_gen OUT_DIR NAME\n");
        return 2;
    }
    namespace fs = std::filesystem;
    for (int size : gs::desktop::kIconSizes) {
        const fs::path dir = fs::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        // The error code only keeps this from throwing; a directory that could not be made shows
        // up as a failed open below.
        fs::create_directories(dir, ec);
        const std::string path = (dir / (std::string(argv[2]) + ".png")).string();
        if (!write_rgba_png(gs::desktop::draw_icon(size), path)) {
            std::fprintf(stderr, "gigastomp_icon_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
