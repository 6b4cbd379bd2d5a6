#pragma once
// The game's icon, drawn by code: the window's icon and the hicolor PNGs the install ships are the
// same pixels, so no picture file is kept in the repository.
#include <cstdint>
#include <vector>

namespace gs::desktop {

struct IconPixels {
    int size = 0;               // width and height in pixels
    std::vector<uint8_t> rgba;  // 8-bit straight alpha, top row first
};

/// The icon at `size` pixels square (16 to 1024): a monster's three-toed foot coming down on a
/// skyline, on a rounded tile; corners transparent.
IconPixels draw_icon(int size);

/// The hicolor sizes the install ships.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

}  // namespace gs::desktop
