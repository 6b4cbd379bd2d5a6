#pragma once
// The render settings the game drives; the headless build keeps them for scenarios and tests.
#include <cstdint>

#include "platform/math.h"

namespace gs::engine {

struct RenderSettings {
    int quality = 0;
    Color ambient{0.5f, 0.5f, 0.5f, 1};
    float fog_start = 0;  // metres
    Color edge_tint{0, 0, 0, 0};
    // What a following camera keeps in sight, for the frame it was set in and the eye it was set from.
    struct Focus {
        int64_t frame = -1;
        Vec3 eye, point;
        float radius = 0;
    } focus;
};

}  // namespace gs::engine
