/*
 * Free functions that read and write the current engine's render settings; values are stored as
 * given, with no range check, and nothing is kept here.
 */
#include "engine/render_settings.h"

#include "platform/render.h"
#include "engine/engine.h"

namespace gs::render {
namespace {
// Looked up on every call, so the functions follow whichever engine is current.
engine::RenderSettings& settings() { return engine::Engine::current().render_settings(); }
}  // namespace

int quality_level() { return settings().quality; }
void set_quality_level(int level) { settings().quality = level; }
Color ambient_sky_color() { return settings().ambient; }
void set_ambient_sky_color(Color c) { settings().ambient = c; }
float fog_start_distance() { return settings().fog_start; }
void set_fog_start_distance(float metres) { settings().fog_start = metres; }

}  // namespace gs::render
