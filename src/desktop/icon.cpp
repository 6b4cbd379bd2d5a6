#include "desktop/icon.h"

#include <algorithm>
#include <cmath>

namespace gs::desktop {

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints `top` over `under` with coverage `c`.
Rgba over(Rgba under, Rgba top, float c) {
    const float a = top.a * c;
    const float out_a = a + under.a * (1 - a);
    if (out_a <= 0) return {0, 0, 0, 0};
    auto ch = [&](float t, float u) { return (t * a + u * under.a * (1 - a)) / out_a; };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), out_a};
}

// Signed distances, negative inside; (x, y) in units of the icon, y down.
float rounded_box(float x, float y, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Close enough to a distance for these round shapes.
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
}

// A claw: a triangle pointing down from (cx, top) to (cx, tip), `half` wide at the top.
float claw(float x, float y, float cx, float top, float tip, float half) {
    if (y < top || y > tip) return 1;
    const float w = half * (tip - y) / (tip - top);
    return std::fabs(x - cx) - w;
}

// The colour at one point of the icon.
Rgba shade(float x, float y) {
    const Rgba clear{0, 0, 0, 0};
    const Rgba sky_top{1.0f, 0.62f, 0.18f, 1}, sky_bottom{0.78f, 0.16f, 0.12f, 1};
    const Rgba rim{0.35f, 0.06f, 0.05f, 1};
    const Rgba city{0.30f, 0.09f, 0.10f, 1}, window{1.0f, 0.86f, 0.45f, 1};
    const Rgba skin{0.33f, 0.78f, 0.30f, 1}, skin_dark{0.10f, 0.36f, 0.12f, 1};
    const Rgba nail{0.96f, 0.95f, 0.88f, 1};

    Rgba c = clear;
    const float tile = rounded_box(x, y, 0.5f, 0.5f, 0.46f, 0.46f, 0.16f);
    if (tile > 0) return c;
    c = over(c, mix(sky_top, sky_bottom, std::clamp((y - 0.04f) / 0.92f, 0.0f, 1.0f)), 1);
    // The skyline: blocks of different heights with lit windows.
    struct Block {
        float x0, x1, top;
    };
    const Block blocks[] = {{0.06f, 0.22f, 0.70f}, {0.20f, 0.34f, 0.60f}, {0.34f, 0.48f, 0.76f},
                            {0.50f, 0.64f, 0.64f}, {0.64f, 0.80f, 0.72f}, {0.78f, 0.94f, 0.58f}};
    for (const Block& b : blocks) {
        if (x < b.x0 || x > b.x1 || y < b.top) continue;
        c = over(c, city, 1);
        const float wx = std::fmod((x - b.x0) / 0.045f, 1.0f), wy = std::fmod((y - b.top) / 0.06f, 1.0f);
        if (x > b.x0 + 0.02f && x < b.x1 - 0.02f && wx > 0.35f && wy > 0.4f && wy < 0.8f) c = over(c, window, 0.9f);
    }
    // The foot: a sole and three toes with claws, outlined darker.
    float foot = ellipse(x, y, 0.5f, 0.43f, 0.25f, 0.21f);
    foot = std::min(foot, ellipse(x, y, 0.29f, 0.58f, 0.085f, 0.11f));
    foot = std::min(foot, ellipse(x, y, 0.50f, 0.64f, 0.095f, 0.12f));
    foot = std::min(foot, ellipse(x, y, 0.71f, 0.58f, 0.085f, 0.11f));
    foot = std::min(foot, rounded_box(x, y, 0.5f, 0.14f, 0.16f, 0.16f, 0.08f));  // the leg above
    float claws = claw(x, y, 0.29f, 0.64f, 0.76f, 0.035f);
    claws = std::min(claws, claw(x, y, 0.50f, 0.71f, 0.85f, 0.04f));
    claws = std::min(claws, claw(x, y, 0.71f, 0.64f, 0.76f, 0.035f));
    if (claws < 0) c = over(c, nail, 1);
    if (foot < 0) c = over(c, foot > -0.022f ? skin_dark : skin, 1);
    // Scales on the sole.
    if (foot < -0.04f && ellipse(x, y, 0.5f, 0.43f, 0.25f, 0.21f) < 0) {
        const float sx = std::fmod(x / 0.07f + (std::fmod(y / 0.06f, 2.0f) > 1 ? 0.5f : 0), 1.0f) - 0.5f;
        const float sy = std::fmod(y / 0.06f, 1.0f) - 0.5f;
        if (sx * sx + sy * sy < 0.06f) c = over(c, skin_dark, 0.35f);
    }
    if (tile > -0.018f) c = over(c, rim, 1);
    return c;
}

}  // namespace

IconPixels draw_icon(int size) {
    size = std::clamp(size, 16, 1024);
    IconPixels icon;
    icon.size = size;
    icon.rgba.resize(static_cast<size_t>(size) * size * 4);
    // 4 x 4 samples a pixel, averaged with their alpha, for smooth edges at every size.
    constexpr int kSamples = 4;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / size;
                    const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / size;
                    const Rgba c = shade(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* out = &icon.rgba[(static_cast<size_t>(py) * size + px) * 4];
            auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            out[0] = a > 0 ? byte(r / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(b / a) : 0;
            out[3] = byte(a / (kSamples * kSamples));
        }
    }
    return icon;
}

}  // namespace gs::desktop
