/*
 * Lets game code read and change the one shared settings object through free functions. Values are
 * stored almost as given, and the limits on them are applied later, when gather_scene reads them
 * for a frame.
 */
#include "engine/graphics/render_settings.h"

#include <algorithm>

#include "engine/assets/library.h"
#include "engine/core/service.h"
#include "platform/render.h"
#include "platform/time.h"

namespace gs::render {
namespace {
engine::RenderSettings& settings() { return engine::service<engine::RenderSettings>(); }
}  // namespace

int quality_level() { return settings().quality; }
void set_quality_level(int level) { settings().quality = level; }
Color ambient_sky_color() { return settings().ambient; }
void set_ambient_sky_color(Color c) { settings().ambient = c; }
float fog_start_distance() { return settings().fog_start; }
void set_fog_start_distance(float metres) { settings().fog_start = metres; }
void set_screen_edge_tint(Color c) { settings().edge_tint = c; }
Color screen_edge_tint() { return settings().edge_tint; }
void keep_in_sight(Vec3 eye, Vec3 point, float radius) {
    // Stamped with the current frame because gather_scene ignores a focus from any other; a
    // following camera has to call this every frame.
    settings().focus = {time::frame_count(), eye, point, std::max(radius, 0.0f)};
}
bool model_world_box(const Renderer& r, Vec3& centre, Vec3& half_extent) {
    return engine::model_world_box(engine::service<engine::AssetLibrary>().models(), r, centre, half_extent);
}

}  // namespace gs::render
