#pragma once
// The render settings the game drives; the headless build keeps them for scenarios and tests.
#include "platform/math.h"

namespace gs::engine {

struct RenderSettings {
    int quality = 0;
    Color ambient{0.5f, 0.5f, 0.5f, 1};
    float fog_start = 0;  // metres
    Color edge_tint{0, 0, 0, 0};
};

}  // namespace gs::engine
