/*
 * Paints every icon into one coverage atlas on the CPU and reports where each lies in it. The
 * first icon_atlas call runs make_atlas, which takes a signed distance from distance_of at each
 * pixel centre and stores it as coverage. make_atlas and icon_uv both derive the cell from the
 * enum value, row by row, so they must agree on the layout.
 */
#include "render/icons.h"

#include <algorithm>
#include <cmath>

namespace gs::render {

namespace {

constexpr int kColumns = 4;
// Rounds up so a part-filled last row gets space: ten icons need (10 + 3) / 4 = 3 rows.
constexpr int kRows = (static_cast<int>(Icon::Count) + kColumns - 1) / kColumns;
constexpr float kPi = 3.14159265f;

struct P {
    float x, y;
};
float len(P p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Distances in the icon's own units: its square runs -1..1 both ways, y up; negative inside.
float disc(P p, P c, float r) { return len({p.x - c.x, p.y - c.y}) - r; }
// Outside, the first term is the distance to the nearest side or corner; inside it is zero and the
// second gives the negative depth.
float box(P p, P c, P half) {
    const float qx = std::abs(p.x - c.x) - half.x, qy = std::abs(p.y - c.y) - half.y;
    return len({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f);
}
// h is the nearest point's share of the way from a to b, clamped so the ends are round. a and b
// must differ, or this divides by zero.
float segment(P p, P a, P b, float r) {
    const P pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
    return len({pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}
P rotated(P p, float degrees) {
    const float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {c * p.x + s * p.y, -s * p.x + c * p.y};
}

float distance_of(Icon icon, P p) {
    switch (icon) {
        case Icon::Disc: return disc(p, {0, 0}, 0.97f);
        case Icon::Ring: return std::abs(len(p) - 0.84f) - 0.11f;
        case Icon::Pause: return std::min(box(p, {-0.3f, 0}, {0.15f, 0.6f}), box(p, {0.3f, 0}, {0.15f, 0.6f}));
        case Icon::Claws: {
            // Three slashes across, as a monster's claws leave them.
            float d = 1e9f;
            for (int i = -1; i <= 1; ++i)
                d = std::min(d, segment(p, {-0.55f + 0.32f * i, -0.7f}, {0.35f + 0.32f * i, 0.7f}, 0.1f));
            return d;
        }
        case Icon::Foot: {
            // Dividing x by 0.78 narrows the disc to an ellipse; scaling the result back keeps it
            // from overstating the distance.
            float d = disc({p.x / 0.78f, p.y + 0.22f}, {0, 0}, 0.55f) * 0.78f;
            const P toes[] = {{-0.42f, 0.5f}, {-0.14f, 0.66f}, {0.16f, 0.66f}, {0.43f, 0.5f}};
            for (P t : toes) d = std::min(d, disc(p, t, 0.15f));
            return d;
        }
        case Icon::Burst: {
            // A star of eight points round a core.
            const float a = std::atan2(p.y, p.x), r = len(p);
            const float spike = std::pow(std::abs(std::cos(4 * a)), 4.0f);
            // The rim runs from 0.42 between spikes to 0.92 at a tip; the radial gap overstates
            // distance beside steep flanks, hence the scaling.
            return (r - (0.42f + 0.5f * spike)) * 0.6f;
        }
        case Icon::Cross: return std::min(box(p, {0, 0}, {0.22f, 0.7f}), box(p, {0, 0}, {0.7f, 0.22f}));
        case Icon::Heart: {
            const float lobes = std::min(disc(p, {-0.33f, 0.22f}, 0.38f), disc(p, {0.33f, 0.22f}, 0.38f));
            const float point = box(rotated({p.x, p.y + 0.14f}, 45), {0, 0}, {0.45f, 0.45f});
            // The max cuts the diamond off above y = 0.3; its top corner, near 0.5, would
            // otherwise fill the notch between the lobes.
            return std::min(lobes, std::max(point, p.y - 0.3f));
        }
        case Icon::Flag: {
            const float pole = box(p, {-0.55f, 0}, {0.07f, 0.8f});
            const float cloth = box(p, {0.05f, 0.38f}, {0.55f, 0.32f});
            return std::min(pole, cloth);
        }
        case Icon::Grid: {
            float d = 1e9f;
            for (float x : {-0.36f, 0.36f})
                for (float y : {-0.36f, 0.36f}) d = std::min(d, box(p, {x, y}, {0.26f, 0.26f}));
            return d;
        }
        case Icon::Count: break;
    }
    return 1;
}

GlyphAtlas make_atlas() {
    GlyphAtlas a;
    a.width = kColumns * kIconCell;
    a.height = kRows * kIconCell;
    a.coverage.assign(static_cast<size_t>(a.width) * static_cast<size_t>(a.height), 0);
    a.version = 1;
    // One pixel of the cell is this much of the icon's units; the edge is smoothed over one pixel.
    const float unit = 2.0f / (kIconCell - 2);
    for (int i = 0; i < static_cast<int>(Icon::Count); ++i) {
        const int cx = (i % kColumns) * kIconCell, cy = (i / kColumns) * kIconCell;
        for (int y = 0; y < kIconCell; ++y)
            for (int x = 0; x < kIconCell; ++x) {
                // Pixels 1 to 126 span -1..1, leaving a one-pixel border; y is flipped because row
                // 0 is the top.
                const P p{(x + 0.5f) * unit - 1 - unit, 1 + unit - (y + 0.5f) * unit};
                const float d = distance_of(static_cast<Icon>(i), p) / unit;
                // An edge through the pixel's centre gives 0.5, stored as 128; half a pixel
                // further in is full, half a pixel out empty.
                const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
                a.coverage[static_cast<size_t>(cy + y) * static_cast<size_t>(a.width) + static_cast<size_t>(cx + x)] =
                    static_cast<uint8_t>(std::lround(c * 255));
            }
    }
    return a;
}

}  // namespace

const GlyphAtlas& icon_atlas() {
    static const GlyphAtlas atlas = make_atlas();
    return atlas;
}

// Icon 5 sits in column 1, row 1, so its whole square runs from texel 128.5 to 255.5, u 0.251 to
// 0.499.
IconUv icon_uv(Icon icon, float sx0, float sy0, float sx1, float sy1) {
    const int i = static_cast<int>(icon);
    const float w = kColumns * kIconCell, h = kRows * kIconCell;
    // Half a texel in from the cell's edge, so linear filtering never reads the next icon.
    const float x0 = (i % kColumns) * kIconCell + 0.5f, y0 = (i / kColumns) * kIconCell + 0.5f, s = kIconCell - 1.0f;
    return {(x0 + sx0 * s) / w, (y0 + sy0 * s) / h, (x0 + sx1 * s) / w, (y0 + sy1 * s) / h};
}

}  // namespace gs::render
