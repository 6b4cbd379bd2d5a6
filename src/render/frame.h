#pragma once
// What a backend draws: one frame described as plain values, gathered from the world by the
// engine. A backend knows nothing of objects or components, so another one (GLES on a phone,
// Vulkan) replaces OpenGL without touching the engine or the game.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

namespace gs::render {

/// Column-major 4×4 matrix, as OpenGL takes it.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
    Mat4 operator*(const Mat4& o) const;
};

/// The meshes the engine makes; every scene mesh name maps onto these (unit size, centred).
enum class Primitive : uint8_t { Cube, Sphere, Capsule, Cylinder, Plane, Disc, Count };

struct MeshDraw {
    Primitive mesh = Primitive::Cube;
    Mat4 model;
    Color color;  // alpha below 1 draws blended, after the opaque meshes
    /// Left out of the camera's view, as it stands in the way of what must stay in sight (a tree
    /// before the monster); it still casts its shadow.
    bool cut_away = false;
};

/// The skinned models the engine generates (render/creature.h): a skeleton and a mesh bound to it.
enum class Rig : uint8_t { Creature, Count };
constexpr int kMaxBones = 24;

/// A skinned model in a pose: each bone's matrix takes the mesh from its rest place (model space)
/// to where the pose puts it; `model` then places it in the world.
struct SkinnedDraw {
    Rig rig = Rig::Creature;
    Mat4 model;
    Color color;  // multiplies the mesh's own tints
    int bone_count = 0;
    std::array<Mat4, kMaxBones> bones;
};

/// One particle: a camera-facing square of `size` metres.
struct ParticleDraw {
    Vec3 position;
    float size = 0.2f;
    Color color;
    bool additive = false;  // adds its light (flames, flashes) rather than covering what is behind
};

struct CameraDesc {
    Vec3 position;
    Quat rotation;  // looks along its +z, up +y
    float fov_y_degrees = 60;
    float near_plane = 0.3f, far_plane = 1000;
    /// Width over height of the picture; 0 means the target's own. A fixed aspect is letterboxed.
    float aspect = 0;
};

enum class UiTexture : uint8_t { Solid, Glyphs, Icons };

/// A screen-space rectangle in target pixels, origin at the top left, drawn in list order.
struct UiQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // into the glyph (or icon) atlas when texture is Glyphs (Icons)
    Color color;
    UiTexture texture = UiTexture::Solid;
};

/// One-channel coverage texture of rasterised glyphs; `version` changes whenever pixels were added,
/// so a backend uploads it again only then.
struct GlyphAtlas {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width × height, top row first
    uint64_t version = 0;
};

struct FrameDesc {
    int width = 1280, height = 720;  // target pixels
    CameraDesc camera;
    Color sky{0.55f, 0.7f, 0.9f, 1};           // clear colour and the fog's colour
    Color ambient{0.45f, 0.5f, 0.58f, 1};      // light that reaches faces turned from the sun
    Vec3 light_direction{-0.4f, -1.0f, 0.3f};  // the way the sunlight travels
    float fog_start = 60, fog_end = 300;       // metres from the camera
    // What the quality level chose.
    float resolution_scale = 1;  // the 3D scene is drawn at this share of the target size
    bool shadows = true;
    /// Washed in from the edges of the 3D picture; alpha 0 draws nothing.
    Color edge_tint{0, 0, 0, 0};
    /// The sun's depth map: texels a side (the sharper, the dearer), PCF taps read per pixel (1: the
    /// nearest texel, 4: the four around, blended), and how far from the camera shadows are drawn
    /// (metres).
    int shadow_map_size = 2048;
    int shadow_taps = 4;
    float shadow_distance = 90;
    std::vector<MeshDraw> meshes;
    std::vector<SkinnedDraw> skinned;  // drawn with the opaque meshes, and cast shadows
    /// Leave out what neither the camera nor the sun's depth map covers (it changes no pixel); off
    /// draws everything, to check that.
    bool cull = true;
    /// Wait for each pass to finish before the next starts and keep how long it took (DrawStats):
    /// for measuring where a frame's time goes, never for play (it stalls the pipeline).
    bool time_passes = false;
    std::vector<ParticleDraw> particles;
    std::vector<UiQuad> ui;  // drawn over the 3D scene, after it, in order
    const GlyphAtlas* glyphs = nullptr;
    const GlyphAtlas* icons = nullptr;  // the UI's shapes (render/icons.h), for Icons quads
};

/// What the last frame drew of its meshes (instances, the rigs counted among them).
struct DrawStats {
    size_t meshes = 0;   // in the frame
    size_t seen = 0;     // drawn in the camera's pass
    size_t casters = 0;  // drawn into the sun's depth map
    /// With FrameDesc::time_passes, each pass's milliseconds (0 otherwise), in drawing order.
    enum Pass : uint8_t { Prepare, ShadowMap, Clear, Skinned, Opaque, SeeThrough, Particles, Blit, Ui, PassCount };
    std::array<double, PassCount> pass_ms{};
    size_t draw_calls = 0;  // instanced draws and rigs, every pass
};
/// The pass's name as the benchmarks print it.
const char* pass_name(DrawStats::Pass pass);

/// A picture read back from a target: 8-bit RGB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

/// A picture as a target holds it: 8-bit RGBA, bottom row first. The cheapest to read back; turned
/// into a Picture (to_picture) off the game thread.
struct RawPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
/// RGB, top row first.
Picture to_picture(const RawPicture& raw);

class Backend {
public:
    virtual ~Backend() = default;
    /// Draws the frame into the backend's target, resized to desc.width × desc.height.
    virtual void draw(const FrameDesc& desc) = 0;
    /// The frame drawn last.
    virtual Picture read_pixels() = 0;
    /// The frame drawn last, as the target holds it (for a screenshot that is converted elsewhere),
    /// into `buffer`'s memory when it is large enough: a fresh 8 MB costs the game thread its page faults.
    virtual RawPicture read_raw(std::vector<uint8_t> buffer = {});
    /// Blocks until the frames handed over so far are drawn (for timing them).
    virtual void finish() {}
    virtual DrawStats last_stats() const { return {}; }
};

/// A backend over the OpenGL 3.3 core context current on this thread (the window's).
std::unique_ptr<Backend> make_gl_backend(std::string* error);
/// A backend with its own offscreen context (EGL, Mesa's surfaceless platform): no display needed.
/// Null and the reason in `error` when no such context can be made.
std::unique_ptr<Backend> make_offscreen_backend(std::string* error);

/// The part of a width × height target the 3D picture fills: all of it, or the largest centred
/// rectangle of the camera's fixed aspect (letterboxed). Pixels from the top left.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
};
Viewport viewport_for(const CameraDesc& camera, int width, int height);
/// World to the camera's space: x right, y up, z forward (the world's handedness kept).
Mat4 view_matrix(const CameraDesc& camera);
/// Camera space to OpenGL clip space; depth -1 at the near plane, 1 at the far one.
Mat4 projection_matrix(const CameraDesc& camera, float aspect);
/// Where a world point lands on the target, in pixels from the top left; false behind the camera.
bool world_to_screen(const CameraDesc& camera, int width, int height, Vec3 world, float* x, float* y);

}  // namespace gs::render
