// Arbitrary bytes as a downloaded picture: an image of the size its header gave, within the
// allowance, or an empty one with the reason; never a crash, a hang or a buffer of another size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/web/web.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small allowance keeps each input quick; the checks are the same at any size.
    constexpr size_t kPixels = size_t{1} << 20;
    std::string why;
    gs::web::Image img = gs::engine::decode_image(std::string(reinterpret_cast<const char*>(data), size), why, kPixels);
    if (img.empty()) {
        if (why.empty() || img.width != 0 || img.height != 0) __builtin_trap();
        return 0;
    }
    if (!why.empty() || img.width <= 0 || img.height <= 0) __builtin_trap();
    const size_t pixels = size_t(img.width) * size_t(img.height);
    if (pixels > kPixels || img.rgba.size() != pixels * 4) __builtin_trap();
    return 0;
}
