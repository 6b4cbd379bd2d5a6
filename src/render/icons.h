#pragma once
// The UI's shapes and icons: drawn once, by signed distances, into one coverage atlas that a
// backend samples like the glyphs. Each is a white mask; the quad's colour paints it.
#include <cstdint>

#include "render/frame.h"

namespace gs::render {

enum class Icon : uint8_t { Disc, Ring, Pause, Claws, Foot, Burst, Cross, Heart, Flag, Grid, Count };

/// Pixels on a side of one icon's square in the atlas.
inline constexpr int kIconCell = 128;

/// The atlas of every icon, made on first use (same pixels on every call and machine).
const GlyphAtlas& icon_atlas();

/// Where an icon lies in the atlas, 0..1; `sub` picks a part of it (x0, y0, x1, y1, 0..1 of the
/// icon from its top left), for a corner of a disc or the filled share of a bar.
struct IconUv {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
IconUv icon_uv(Icon icon, float sx0 = 0, float sy0 = 0, float sx1 = 1, float sy1 = 1);

}  // namespace gs::render
