#pragma once
// From the world to a frame a backend draws: the camera, the render settings as the quality level
// chose them, every shown renderer as primitives, every live particle.
#include "render/frame.h"

namespace gs::engine {

/// What a quality level draws: levels 0 and 1 are low, 2 medium, 3 high.
struct QualityLook {
    float resolution_scale;
    bool shadows;
    int particle_stride;    // every n-th particle is drawn (larger, to keep the look)
    int shadow_map_size;    // texels a side of the sun's depth map
    int shadow_taps;        // PCF reads per pixel
    float shadow_distance;  // metres from the camera that shadows reach
};
QualityLook quality_look(int level);

/// Fills `out` (its vectors reused) with the current state of the running world for a width ×
/// height target.
void gather_scene(int width, int height, render::FrameDesc& out);

}  // namespace gs::engine
