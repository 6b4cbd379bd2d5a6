// PNG and JPEG decoding of bytes a server sent: the size is read from the header and refused
// beyond kMaxImageSide before a pixel buffer exists, so a small file cannot claim gigabytes.
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <new>
#include <string>

#include "device/web/web.h"

namespace gs::engine {

namespace {

std::string too_large(unsigned w, unsigned h) {
    return std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than " +
           std::to_string(web::kMaxImageSide) + "x" + std::to_string(web::kMaxImageSide);
}

// The size from the header against both limits; empty when it may be decoded.
std::string refused_size(unsigned w, unsigned h, size_t max_pixels) {
    if (w == 0 || h == 0 || w > unsigned(web::kMaxImageSide) || h > unsigned(web::kMaxImageSide))
        return too_large(w, h);
    if (size_t(w) * size_t(h) > max_pixels)
        return std::to_string(w) + "x" + std::to_string(h) + " pixels is more than the " + std::to_string(max_pixels) +
               " pixels this picture may hold (" + std::to_string(max_pixels * 4 >> 20) + " MiB)";
    return "";
}

web::Image decode_png(const std::string& bytes, size_t max_pixels, std::string& why) {
    // The simplified API catches libpng's own longjmp inside libpng and reports in `message`.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        why = std::string("bad PNG: ") + img.message;
        png_image_free(&img);
        return {};
    }
    if (why = refused_size(img.width, img.height, max_pixels); !why.empty()) {
        png_image_free(&img);
        return {};
    }
    img.format = PNG_FORMAT_RGBA;
    web::Image out;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        why = std::string("bad PNG: ") + img.message;
        png_image_free(&img);
        return {};
    }
    png_image_free(&img);
    return out;
}

// libjpeg reports a fatal error by calling error_exit, which must not return. It longjmps back to
// the phase that called into libjpeg. Those phases hold no C++ object with a destructor, so the
// jump skips nothing; the pixel buffer is made between phases, outside any jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// A progressive file can hold thousands of tiny scans, each a pass over the whole image: a few
// kilobytes that cost minutes. Real images use about ten.
constexpr int kMaxJpegScans = 256;

struct Jpeg {
    jpeg_decompress_struct info;
    JpegError err;
    jpeg_progress_mgr progress;
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}
// libjpeg only warns about data that ends early or is corrupt, and hands out grey where the
// pixels are missing; a PNG cut short is refused, and so is such a JPEG. Level -1 is a warning,
// higher levels are trace messages.
void jpeg_warning_fails(j_common_ptr c, int level) {
    if (level >= 0) return;
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}
void jpeg_scan_limit(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* e = reinterpret_cast<JpegError*>(c->err);
        std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(e->jump, 1);
    }
}

bool jpeg_header(Jpeg& j, const std::string& bytes) {
    if (setjmp(j.err.jump)) return false;
    jpeg_mem_src(&j.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&j.info, TRUE);
    return true;
}

// Ink to light. Adobe's CMYK files (the ones with its marker: nearly all) store each ink
// inverted, 255 meaning none.
void cmyk_to_rgba(unsigned char* px, size_t n, bool inverted) {
    for (size_t i = 0; i < n; ++i, px += 4) {
        unsigned c = px[0], m = px[1], y = px[2], k = px[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        px[0] = static_cast<unsigned char>((c * k + 127) / 255);
        px[1] = static_cast<unsigned char>((m * k + 127) / 255);
        px[2] = static_cast<unsigned char>((y * k + 127) / 255);
        px[3] = 255;
    }
}

bool jpeg_pixels(Jpeg& j, unsigned char* out) {
    if (setjmp(j.err.jump)) return false;
    // libjpeg turns YCCK into CMYK, and CMYK into nothing else: the last step is ours.
    const bool cmyk = j.info.jpeg_color_space == JCS_CMYK || j.info.jpeg_color_space == JCS_YCCK;
    j.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&j.info);
    const size_t row = size_t(j.info.output_width) * 4;
    while (j.info.output_scanline < j.info.output_height) {
        JSAMPROW r = out + row * j.info.output_scanline;
        jpeg_read_scanlines(&j.info, &r, 1);
    }
    jpeg_finish_decompress(&j.info);
    return true;
}

web::Image decode_jpeg(const std::string& bytes, size_t max_pixels, std::string& why) {
    Jpeg j;
    std::memset(&j, 0, sizeof j);
    j.info.err = jpeg_std_error(&j.err.mgr);
    j.err.mgr.error_exit = jpeg_fail;
    j.err.mgr.emit_message = jpeg_warning_fails;
    jpeg_create_decompress(&j.info);
    j.progress.progress_monitor = jpeg_scan_limit;
    j.info.progress = &j.progress;
    web::Image out;
    if (!jpeg_header(j, bytes)) {
        why = std::string("bad JPEG: ") + j.err.message;
    } else if (why = refused_size(j.info.image_width, j.info.image_height, max_pixels); !why.empty()) {
    } else {
        out.width = static_cast<int>(j.info.image_width);
        out.height = static_cast<int>(j.info.image_height);
        out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
        if (!jpeg_pixels(j, out.rgba.data())) {
            why = std::string("bad JPEG: ") + j.err.message;
            out = {};
        } else if (j.info.out_color_space == JCS_CMYK) {
            cmyk_to_rgba(out.rgba.data(), size_t(out.width) * size_t(out.height), j.info.saw_Adobe_marker);
        }
    }
    jpeg_destroy_decompress(&j.info);
    return out;
}

}  // namespace

web::Image decode_image(const std::string& bytes, std::string& why, size_t max_pixels) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return decode_png(bytes, max_pixels, why);
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return decode_jpeg(bytes, max_pixels, why);
    why = "not an image (neither PNG nor JPEG)";
    return {};
}

}  // namespace gs::engine
