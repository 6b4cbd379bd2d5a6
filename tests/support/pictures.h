#pragma once
// One offscreen backend for the pixel tests, and reading pictures back at the pixels that matter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "render/frame.h"

namespace gs::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb pixel(const render::Picture& p, int x, int y) {
    const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3];
    return {q[0], q[1], q[2]};
}
inline Rgb to_rgb(Color c) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}
inline int difference(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

/// Writes the picture as NAME.png into the folder GIGASTOMP_TEST_PICTURES names, for a person to
/// look at; nothing when it names none.
void keep_picture(const render::Picture& p, const std::string& name);

/// The process's offscreen backend, made on first use; null (and the reason) when EGL cannot make
/// a context on this machine at all.
render::Backend* offscreen(std::string* why);

/// Skips the test when no offscreen context can be made here.
#define GS_NEED_OFFSCREEN(backend)                                       \
    std::string offscreen_why;                                           \
    render::Backend* backend = ::gs::testing::offscreen(&offscreen_why); \
    if (!backend) GTEST_SKIP() << "no offscreen OpenGL context on this machine: " << offscreen_why

}  // namespace gs::testing
