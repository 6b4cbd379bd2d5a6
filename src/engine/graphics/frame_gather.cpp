#include "engine/graphics/frame_gather.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/library.h"
#include "engine/core/service.h"
#include "engine/core/world.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/render_settings.h"
#include "engine/ui/draw.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"
#include "render/culling.h"

namespace gs::engine {

namespace {

// Where the fog ends, past its start: far enough that the whole level stays readable at every
// level's start distance (high quality starts it 5 m out).
constexpr float kFogDepth = 350;
constexpr Color kUnknownMesh{1, 0, 1, 1};

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The camera that draws: the enabled one of highest depth, the last of equals.
const Camera* choose_camera(World& w) {
    const Camera* best = nullptr;
    for (Component* c : w.all_active(type_of<Camera>())) {
        auto* cam = static_cast<const Camera*>(c);
        if (!best || cam->depth >= best->depth) best = cam;
    }
    return best;
}

}  // namespace

QualityLook quality_look(int level) {
    // One shadow tap at both (four cost a software renderer more than half as much again as the
    // whole frame): the high level's depth map is the sharper and reaches further.
    if (level >= 3) return {1.0f, true, 1, 2048, 1, 80};
    if (level == 2) return {0.75f, true, 2, 1024, 1, 50};
    return {0.5f, false, 4, 0, 0, 0};
}

namespace {

void gather_camera(World& w, render::FrameDesc& d) {
    const Camera* cam = choose_camera(w);
    if (!cam) {
        d.camera = {};
        return;
    }
    const GameObject& o = cam->game_object();
    d.camera.position = o.position();
    d.camera.rotation = o.rotation();
    d.camera.fov_y_degrees = std::clamp(cam->fieldOfView, 1.0f, 179.0f);
    d.camera.near_plane = std::max(cam->nearClipPlane, 0.01f);
    d.camera.far_plane = std::max(cam->farClipPlane, d.camera.near_plane + 1);
    d.camera.aspect = std::max(cam->aspect, 0.0f);
}

// The level's ambient colour lights the shade; the sky is a lighter wash of it.
void gather_look(const RenderSettings& rs, const QualityLook& q, render::FrameDesc& d) {
    d.ambient = rs.ambient;
    auto lift = [](float v) { return std::min(1.0f, v * 1.25f + 0.05f); };
    d.sky = {lift(rs.ambient.r), lift(rs.ambient.g), lift(rs.ambient.b), 1};
    d.fog_start = std::max(rs.fog_start, 0.0f);
    d.fog_end = d.fog_start + kFogDepth;
    d.resolution_scale = q.resolution_scale;
    d.shadows = q.shadows;
    d.edge_tint = rs.edge_tint;
    d.shadow_map_size = q.shadow_map_size;
    d.shadow_taps = q.shadow_taps;
    d.shadow_distance = q.shadow_distance;
}

// A rig posed by the object's animator now (its rest pose without one).
void gather_skinned(const Renderer& r, render::Rig rig, const render::Mat4& to_world, render::FrameDesc& d) {
    render::SkinnedDraw& s = d.skinned.emplace_back();
    s.rig = rig;
    s.model = to_world;
    s.color = r.color;
    const Animator* a = r.game_object().get_component<Animator>();
    AnimationInput in;
    if (a) in = animation_input(*a);
    else in.now = time::now();
    const Pose pose = creature_pose(in);
    s.bone_count = pose.count;
    skin_matrices(rig, pose, s.bones.data());
}

// What must stay in sight in this frame's view: the figure a following camera looks at.
struct Sight {
    Vec3 eye, focus;
    float radius = 0;
};

// What of one renderer's parts, [first, end) of the frame's meshes, hides part of the figure in
// sight is cut away, part by part (one model may be a whole grove), and with a cut part whatever of
// the same model stands right under or over it (a tree's trunk with its crown): no trunk is left
// standing alone.
void cut_away(const Sight& s, size_t first, render::FrameDesc& d) {
    static thread_local std::vector<render::Sphere> cut;
    cut.clear();
    for (size_t i = first; i < d.meshes.size(); ++i) {
        const render::Sphere b = render::bounding_sphere(d.meshes[i].mesh, d.meshes[i].model);
        if (render::blocks_sight(b, s.eye, s.focus, s.radius)) cut.push_back(b);
    }
    if (cut.empty()) return;
    for (size_t i = first; i < d.meshes.size(); ++i) {
        const render::Sphere b = render::bounding_sphere(d.meshes[i].mesh, d.meshes[i].model);
        if (b.radius >= render::kCutawayRadius) continue;
        for (const render::Sphere& c : cut)
            if (std::hypot(b.centre.x - c.centre.x, b.centre.z - c.centre.z) < c.radius) {
                d.meshes[i].cut_away = true;
                break;
            }
    }
}

// Each renderer's model, part by part; a mesh with no model is a magenta cube, warned about once.
void gather_meshes(World& w, const Sight* sight, render::FrameDesc& d) {
    const ModelTable& table = service<AssetLibrary>().models();
    for (Component* c : w.all_active(type_of<Renderer>())) {
        auto* r = static_cast<const Renderer*>(c);
        if (r->mesh.empty() || r->color.a <= 0) continue;
        render::Mat4 to_world;
        const Model* model = nullptr;
        if (!model_to_world(table, *r, to_world, &model)) {
            if (service<Graphics>().warned_meshes().insert(r->mesh).second)
                log::warning("No model \"", r->mesh, "\" (", r->game_object().path(), "): drawn as a magenta cube");
            const GameObject& o = r->game_object();
            d.meshes.push_back({render::Primitive::Cube, render::Mat4::trs(o.position(), o.rotation(), o.lossy_scale()),
                                kUnknownMesh});
            continue;
        }
        if (model->skin) {
            gather_skinned(*r, *model->skin, to_world, d);
            continue;
        }
        const size_t first = d.meshes.size();
        for (const ModelPart& p : model->parts)
            d.meshes.push_back(
                {p.primitive, to_world * render::Mat4::trs(p.position, p.rotation, p.scale), times(r->color, p.tint)});
        if (sight) cut_away(*sight, first, d);
    }
}

// The live particles where they have flown by now, growing or shrinking, tinted and fading as
// they age; a lower quality draws one in `particle_stride`, each that much larger.
void gather_particles(World& w, const QualityLook& q, render::FrameDesc& d) {
    const double now = time::now();
    const float grow = std::sqrt(static_cast<float>(q.particle_stride));
    // Kept between frames so a steady stream reuses its memory.
    static thread_local std::vector<ParticleSystem::Particle> streamed;
    for (Component* c : w.all_active(type_of<ParticleSystem>())) {
        auto* ps = static_cast<const ParticleSystem*>(c);
        const float g = ps->gravity, end_size = ps->endSize;
        const Color end_tint = ps->endTint;
        auto put = [&](const ParticleSystem::Particle& p) {
            // By serial, not place in the list: the same ones stay drawn as older ones end.
            if (p.serial % static_cast<uint32_t>(q.particle_stride) != 0) return;
            if (p.death <= now || p.birth > now) return;
            float t = static_cast<float>(now - p.birth);
            float life = static_cast<float>(p.death - p.birth);
            float age = life > 0 ? t / life : 1;
            Vec3 at = p.origin + p.velocity * t - Vec3{0, 0.5f * g * t * t, 0};
            Color tint{1 + (end_tint.r - 1) * age, 1 + (end_tint.g - 1) * age, 1 + (end_tint.b - 1) * age,
                       1 + (end_tint.a - 1) * age};
            Color col = times(p.color, tint);
            col.a *= 1 - age * age;
            float size = p.size * (1 + (end_size - 1) * age) * grow;
            d.particles.push_back({at, size, col, ps->additive});
        };
        for (const ParticleSystem::Particle& p : ps->particles()) put(p);
        if (ps->rate > 0) {
            streamed.clear();
            ps->stream(now, streamed);
            for (const ParticleSystem::Particle& p : streamed) put(p);
        }
    }
}

}  // namespace

void gather_scene(int width, int height, render::FrameDesc& d) {
    World& w = World::current();
    const RenderSettings& rs = service<RenderSettings>();
    d.width = width;
    d.height = height;
    d.meshes.clear();
    d.skinned.clear();
    d.particles.clear();
    d.ui.clear();
    d.glyphs = nullptr;

    gather_camera(w, d);
    const QualityLook q = quality_look(rs.quality);
    gather_look(rs, q, d);
    // Set this frame from where the camera that draws stands (a cutscene's camera sees it all).
    const Sight sight{rs.focus.eye, rs.focus.point, rs.focus.radius};
    const bool keep = rs.focus.frame == time::frame_count() && (rs.focus.eye - d.camera.position).length() < 0.01f;
    gather_meshes(w, keep ? &sight : nullptr, d);
    gather_particles(w, q, d);
    // The interface's quads and glyphs, over the scene; world-anchored canvases use the camera above.
    append_ui(service<UiSystem>(), width, height, d);
}

}  // namespace gs::engine
