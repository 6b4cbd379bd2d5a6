// OpenGL 3.3 core: the 3D scene at its resolution scale into an offscreen buffer, scaled into the
// letterboxed viewport, then the UI over it at the target's own resolution. Meshes are drawn
// instanced, one call per primitive, so a full level costs a handful of draw calls; what neither
// the camera nor the sun's depth map covers is left out. Shadows come from the sun's depth map,
// drawn first from the casters (the rigs too, in their pose) and read in the mesh pass.
#include "render/gl/gl_renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>

#include "render/creature.h"
#include "render/culling.h"
#include "render/meshes.h"

namespace gs::render {

namespace {

// Each triangle carries its own face's normal, so the sun's share of a face is worked out here,
// the same at its three vertices, and handed on flat: the rasteriser interpolates nothing for it
// and the fragment shader neither differentiates nor normalises.
const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_model0;
layout(location = 3) in vec4 i_model1;
layout(location = 4) in vec4 i_model2;
layout(location = 5) in vec4 i_model3;
layout(location = 6) in vec4 i_color;
uniform mat4 u_view_projection;
uniform mat4 u_light_matrix;  // world to the sun's depth map: x, y and depth each 0..1
uniform vec3 u_light;         // towards the sun
out vec3 v_world;
flat out vec4 v_color;
flat out float v_sun;
out vec3 v_light;
void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    vec4 world = model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_color = i_color;
    // The normal through the cofactors of the model's 3×3 (its inverse transpose times its
    // determinant): right under any scale and shear, a flattened one too. A mirrored model's
    // normals turn over with its winding, toward the side then drawn, as derivatives would give.
    vec3 c0 = i_model0.xyz, c1 = i_model1.xyz, c2 = i_model2.xyz;
    vec3 normal = cross(c1, c2) * a_normal.x + cross(c2, c0) * a_normal.y + cross(c0, c1) * a_normal.z;
    v_sun = max(dot(normal, u_light), 0.0) * inversesqrt(max(dot(normal, normal), 1e-30));
    v_light = (u_light_matrix * world).xyz;
    gl_Position = u_view_projection * world;
}
)";

// The rigs: each vertex follows two bones, weighted; the colour is the draw's times the part's tint.
const char* kSkinnedVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_tint;
layout(location = 2) in vec2 a_bones;
layout(location = 3) in float a_weight;
uniform mat4 u_bones[24];
uniform mat4 u_model;
uniform vec4 u_color;
uniform mat4 u_view_projection;
uniform mat4 u_light_matrix;
out vec3 v_world;
out vec4 v_color;
out vec3 v_light;
void main() {
    mat4 skin = u_bones[int(a_bones.x)] * (1.0 - a_weight) + u_bones[int(a_bones.y)] * a_weight;
    vec4 world = u_model * (skin * vec4(a_position, 1.0));
    v_world = world.xyz;
    v_color = vec4(u_color.rgb * a_tint, u_color.a);
    v_light = (u_light_matrix * world).xyz;
    gl_Position = u_view_projection * world;
}
)";

const char* kMeshFragment = R"(#version 330 core
// Depths need the full precision where a GLES context would default to less.
precision highp float;
precision highp int;
precision highp sampler2D;
in vec3 v_world;
#ifdef FACE_SUN
flat in vec4 v_color;
flat in float v_sun;  // the sun's share of the face, from its own normal
#else
in vec4 v_color;
#endif
in vec3 v_light;
uniform vec3 u_light;  // towards the sun
uniform vec3 u_ambient;
uniform vec3 u_sky;
uniform vec3 u_camera;
uniform vec2 u_fog;
uniform sampler2D u_shadow_map;  // the sun's depth map, read texel by texel
uniform vec2 u_shadow_texels;    // the part of it drawn this frame: its texels across and up
uniform float u_shadow_bias;
uniform float u_shadow_distance;  // metres from the camera
out vec4 o_color;
// How much of the sun reaches here: the depth map compared at the nearest texel, or (four taps) at
// the four around it blended by where the point lies between them, fading out toward the end of
// its reach so that no edge shows. Whole texels are fetched and compared here: a software
// rasteriser does that far faster than its filtered depth comparisons. The tap count is compiled
// in, as such a rasteriser runs both sides of a branch.
float shadow_tap(ivec2 at, float depth) {
    ivec2 last = ivec2(u_shadow_texels) - 1;
    return depth <= texelFetch(u_shadow_map, clamp(at, ivec2(0), last), 0).r ? 1.0 : 0.0;
}
float sunlit(float from_camera) {
#if SHADOW_TAPS == 0
    return 1.0;
#else
    vec3 p = vec3(v_light.xy, v_light.z - u_shadow_bias);
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
#if SHADOW_TAPS == 1
    float lit = shadow_tap(ivec2(p.xy * u_shadow_texels), p.z);
#else
    vec2 t = p.xy * u_shadow_texels - 0.5;
    ivec2 i = ivec2(floor(t));
    vec2 f = t - floor(t);
    float lit = mix(mix(shadow_tap(i, p.z), shadow_tap(i + ivec2(1, 0), p.z), f.x),
                    mix(shadow_tap(i + ivec2(0, 1), p.z), shadow_tap(i + ivec2(1, 1), p.z), f.x), f.y);
#endif
    float fade = clamp((from_camera - 0.8 * u_shadow_distance) / (0.2 * u_shadow_distance), 0.0, 1.0);
    return mix(lit, 1.0, fade);
#endif
}
void main() {
    float from_camera = distance(v_world, u_camera);
    float fog = clamp((from_camera - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
#ifdef FACE_SUN
    float sun = v_sun * sunlit(from_camera);
#else
    // The rigs bend, so their faces' normals come from how the position changes across the screen
    // (window rows count upward; the world is left-handed).
    vec3 normal = normalize(cross(dFdy(v_world), dFdx(v_world)));
    float sun = max(dot(normal, u_light), 0.0) * sunlit(from_camera);
#endif
    vec3 lit = v_color.rgb * min(u_ambient + vec3(0.75) * sun, vec3(1.0));
    o_color = vec4(mix(lit, u_sky, fog), v_color.a);
}
)";

// The sun's depth pass writes depth only.
const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_position_size;
layout(location = 2) in vec4 i_color;
uniform mat4 u_view_projection;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec3 v_world;
out vec4 v_color;
void main() {
    vec3 world = i_position_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * i_position_size.w;
    v_corner = a_corner * 2.0;
    v_world = world;
    v_color = i_color;
    gl_Position = u_view_projection * vec4(world, 1.0);
}
)";

const char* kParticleFragment = R"(#version 330 core
in vec2 v_corner;
in vec3 v_world;
in vec4 v_color;
uniform vec3 u_sky;
uniform vec3 u_camera;
uniform vec2 u_fog;
uniform float u_additive;  // 1: the light is added, soft all the way to the rim, and fog dims it
out vec4 o_color;
void main() {
    float r = length(v_corner);
    if (r > 1.0) discard;
    float fog = clamp((distance(v_world, u_camera) - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
    if (u_additive > 0.5) {
        float soft = 1.0 - r * r;
        o_color = vec4(v_color.rgb * (1.0 - fog), v_color.a * soft * soft);
        return;
    }
    o_color = vec4(mix(v_color.rgb, u_sky, fog), v_color.a * (1.0 - r * r * 0.5));
}
)";

const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_glyphs;
uniform vec2 u_size;
out vec2 v_uv;
out vec4 v_color;
out float v_glyphs;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_glyphs = a_glyphs;
    gl_Position = vec4(a_position.x / u_size.x * 2.0 - 1.0, 1.0 - a_position.y / u_size.y * 2.0, 0.0, 1.0);
}
)";

// One program per kind of quad (UI_TEXTURE 0: plain colour, 1: the glyphs, 2: the icons), drawn in
// runs: a software rasteriser would otherwise sample both atlases at every pixel of every quad.
const char* kUiFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in float v_glyphs;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() {
#if UI_TEXTURE == 0
    float coverage = 1.0;
#else
    float coverage = texture(u_atlas, v_uv).r;
#endif
    o_color = vec4(v_color.rgb, v_color.a * coverage);
}
)";

// One source for every target: each shader's first line is the desktop's version line, which the
// browser's WebGL2 (OpenGL ES 3.0) replaces with its own and the precision ES asks for.
#ifdef __EMSCRIPTEN__
constexpr const char* kVersionLine = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
constexpr const char* kVersionLine = "#version 330 core\n";
#endif

GLuint compile(GLenum kind, const char* source, const char* name, std::string* error) {
    GLuint s = glCreateShader(kind);
    const char* body = std::strchr(source, '\n');
    const std::string text = kVersionLine + std::string(body ? body + 1 : source);
    const char* text_ptr = text.c_str();
    glShaderSource(s, 1, &text_ptr, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("the ") + name + " shader does not compile: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The source with `defines` put in right after its version line.
std::string with_defines(const char* source, const std::string& defines) {
    std::string s = source;
    size_t eol = s.find('\n');
    return eol == std::string::npos ? s : s.insert(eol + 1, defines);
}

GLuint link(const char* vs, const char* fs, const char* name, std::string* error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, name, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, name, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("the ") + name + " program does not link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLint loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// The camera's view and projection for a picture of the given aspect.
Mat4 view_projection(const CameraDesc& c, float aspect) { return projection_matrix(c, aspect) * view_matrix(c); }

constexpr int kTapsOf[3] = {0, 1, 4};  // shadow reads per pixel of each lit program
constexpr int kInstanceFloats = 20;    // a 4×4 model matrix and a colour
// How far toward the sun the depth map reaches past what the camera sees, for the tall things
// standing outside the view whose shadows fall into it (metres).
constexpr float kCasterReach = 120;
// World metres a lit face is pushed toward the sun before it is compared with the depth map.
constexpr float kShadowBias = 0.06f;

}  // namespace

GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(std::string* error) {
#ifdef __EMSCRIPTEN__
    const int version = 33;  // WebGL2, asked for by the page; its shaders are the same
#else
    int version = epoxy_gl_version();
#endif
    if (version == 0) {
        if (error) *error = "no OpenGL context is current on this thread";
        return false;
    }
    if (version < 33) {
        if (error)
            *error = "OpenGL 3.3 is needed, the context offers " + std::to_string(version / 10) + "." +
                     std::to_string(version % 10);
        return false;
    }
    // The lit programs, one for each way of reading the shadows: none, one tap, four.
    bool lit = true;
    for (size_t v = 0; v < lit_programs_.size() && lit; ++v) {
        const std::string fragment =
            with_defines(kMeshFragment, "#define SHADOW_TAPS " + std::to_string(kTapsOf[v]) + "\n");
        const std::string face_sun = with_defines(fragment.c_str(), "#define FACE_SUN\n");
        lit_programs_[v] = link(kMeshVertex, face_sun.c_str(), "mesh", error);
        lit_skinned_programs_[v] = lit_programs_[v] ? link(kSkinnedVertex, fragment.c_str(), "skinned mesh", error) : 0;
        lit = lit_skinned_programs_[v] != 0;
    }
    mesh_program_ = lit_programs_[0];
    skinned_program_ = lit_skinned_programs_[0];
    particle_program_ = lit ? link(kParticleVertex, kParticleFragment, "particle", error) : 0;
    for (size_t k = 0; k < ui_programs_.size() && particle_program_; ++k) {
        const std::string fragment = with_defines(kUiFragment, "#define UI_TEXTURE " + std::to_string(k) + "\n");
        ui_programs_[k] = link(kUiVertex, fragment.c_str(), "interface", error);
        if (!ui_programs_[k]) break;
    }
    ui_program_ = ui_programs_[0];
    depth_program_ = ui_programs_[2] ? link(kMeshVertex, kDepthFragment, "depth", error) : 0;
    depth_skinned_program_ = depth_program_ ? link(kSkinnedVertex, kDepthFragment, "skinned depth", error) : 0;
    if (!depth_skinned_program_) return false;

    create_meshes();
    create_rigs();
    create_shadow_map();
    create_particle_quad();
    create_ui_buffer();
    create_glyph_texture();
    glBindVertexArray(0);
    initialised_ = true;
    return true;
}

// One vertex array per primitive: positions and normals from its own buffer, then the instance
// attributes (a model matrix's four columns and a colour), pointed into the instance buffer at
// each draw.
void GlRenderer::create_meshes() {
    glGenBuffers(1, &instance_vbo_);
    for (int p = 0; p < static_cast<int>(Primitive::Count); ++p) {
        MeshData data = make_mesh(static_cast<Primitive>(p));
        Mesh& m = meshes_[p];
        m.count = data.vertex_count();
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        for (int a = 2; a <= 6; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
}

// One vertex array per rig: position, tint, two bone indexes and the second one's weight.
void GlRenderer::create_rigs() {
    for (int r = 0; r < static_cast<int>(Rig::Count); ++r) {
        const SkinnedMeshData& data = rig_mesh(static_cast<Rig>(r));
        Mesh& m = rigs_[static_cast<size_t>(r)];
        // Each vertex that recurs whole (place, tint, bones, weight) is kept once and named by
        // index, so the skinning runs once per corner shared by faces, not once per face: the
        // rasteriser's vertex cache hands the result on. The same corners, so the same picture.
        std::vector<float> unique;
        std::vector<GLuint> index;
        std::map<std::array<float, SkinnedMeshData::kFloats>, GLuint> seen;
        const int n = data.vertex_count();
        for (int v = 0; v < n; ++v) {
            std::array<float, SkinnedMeshData::kFloats> key;
            std::copy_n(&data.vertices[static_cast<size_t>(v) * SkinnedMeshData::kFloats], key.size(), key.begin());
            auto [at, added] = seen.try_emplace(key, static_cast<GLuint>(seen.size()));
            if (added) unique.insert(unique.end(), key.begin(), key.end());
            index.push_back(at->second);
        }
        m.count = n;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glGenBuffers(1, &m.ibo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(unique.size() * sizeof(float)), unique.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index.size() * sizeof(GLuint)), index.data(),
                     GL_STATIC_DRAW);
        const GLsizei stride = SkinnedMeshData::kFloats * sizeof(float);
        const int sizes[4] = {3, 3, 2, 1};
        size_t offset = 0;
        for (int a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<size_t>(sizes[a]);
        }
    }
}

// The sun's depth map, read whole texels at a time (the mesh shader compares and blends them).
// One texel until a frame with shadows sizes it. Sixteen bits a texel: a software rasteriser keeps
// 24-bit depth in 32, and the depth pass and the lookups are bound by the bytes they clear, write
// and fetch; the steps (the box's depth over 65536: millimetres) stay well below the bias.
void GlRenderer::create_shadow_map() {
    glGenTextures(1, &shadow_texture_);
    glBindTexture(GL_TEXTURE_2D, shadow_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &shadow_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadow_size_ = shadow_width_ = shadow_height_ = 1;
}

// Room for a drawn part of width × height texels of a map `size` a side. The texture only grows
// (in steps of 128, so that a part that shifts as the camera moves does not make it again every
// frame) until the size changes: a whole-texture clear is the rasteriser's fast one, where a clear
// of a part of it is drawn texel by texel.
void GlRenderer::ensure_shadow_size(int size, int width, int height) {
    if (size != shadow_size_) shadow_width_ = shadow_height_ = 0;
    shadow_size_ = size;
    auto room = [&](int need, int have) { return std::max(have, std::min(size, (need + 127) / 128 * 128)); };
    const int w = room(width, shadow_width_), h = room(height, shadow_height_);
    if (w == shadow_width_ && h == shadow_height_) return;
    glBindTexture(GL_TEXTURE_2D, shadow_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    shadow_width_ = w;
    shadow_height_ = h;
}

// A quad's corners, drawn once per particle (its place and size, its colour).
void GlRenderer::create_particle_quad() {
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glGenVertexArrays(1, &particle_vao_);
    glGenBuffers(1, &particle_quad_vbo_);
    glGenBuffers(1, &particle_vbo_);
    glBindVertexArray(particle_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, particle_quad_vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
}

// The interface's vertices: position, texture place, colour, and whether the glyphs are sampled.
void GlRenderer::create_ui_buffer() {
    glGenVertexArrays(1, &ui_vao_);
    glGenBuffers(1, &ui_vbo_);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    const GLsizei stride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
}

// One empty texel until the first text brings its atlas; the same for the icons' atlas.
void GlRenderer::create_glyph_texture() {
    for (GLuint* t : {&glyph_texture_, &icon_texture_}) {
        glGenTextures(1, t);
        glBindTexture(GL_TEXTURE_2D, *t);
        const uint8_t none = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void GlRenderer::release() {
    if (!initialised_) return;
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
    }
    for (Mesh& m : rigs_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    glDeleteFramebuffers(1, &shadow_fbo_);
    glDeleteTextures(1, &shadow_texture_);
    for (GLuint p : lit_programs_) glDeleteProgram(p);
    for (GLuint p : lit_skinned_programs_) glDeleteProgram(p);
    glDeleteProgram(depth_program_);
    glDeleteProgram(depth_skinned_program_);
    GLuint buffers[] = {instance_vbo_, particle_quad_vbo_, particle_vbo_, ui_vbo_};
    glDeleteBuffers(4, buffers);
    GLuint arrays[] = {particle_vao_, ui_vao_};
    glDeleteVertexArrays(2, arrays);
    glDeleteProgram(particle_program_);
    for (GLuint p : ui_programs_) glDeleteProgram(p);
    glDeleteTextures(1, &glyph_texture_);
    glDeleteTextures(1, &icon_texture_);
    if (scene_fbo_) {
        glDeleteFramebuffers(1, &scene_fbo_);
        glDeleteTextures(1, &scene_color_);
        glDeleteRenderbuffers(1, &scene_depth_);
    }
    initialised_ = false;
}

void GlRenderer::ensure_scene_target(int width, int height) {
    if (scene_fbo_ && width == scene_width_ && height == scene_height_) return;
    if (!scene_fbo_) {
        glGenFramebuffers(1, &scene_fbo_);
        glGenTextures(1, &scene_color_);
        glGenRenderbuffers(1, &scene_depth_);
    }
    glBindTexture(GL_TEXTURE_2D, scene_color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, scene_depth_);
    scene_width_ = width;
    scene_height_ = height;
}

void GlRenderer::bind_instances(const Mesh& mesh, size_t first_instance) {
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    for (int a = 0; a < 5; ++a) {
        size_t offset = (first_instance * kInstanceFloats + static_cast<size_t>(a) * 4) * sizeof(float);
        glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    }
}

// The instances of a frame's meshes, as they lie in the instance buffer: the opaque ones the camera
// sees grouped by primitive, then the see-through ones it sees far to near, then the opaque ones
// that cast a shadow into what it sees, grouped by primitive again. Whatever lies outside both
// volumes is left out: it would change no pixel.
struct GlRenderer::Instances {
    static constexpr size_t kinds = static_cast<size_t>(Primitive::Count);
    std::array<size_t, kinds> opaque_count{}, opaque_first{};
    size_t opaque_total = 0;
    std::vector<size_t> blended;  // indexes into the frame's meshes
    std::array<size_t, kinds> caster_count{}, caster_first{};
    std::vector<size_t> skinned, skinned_casters;  // indexes into the frame's skinned draws
};

// What the passes of the 3D picture share.
struct GlRenderer::SceneView {
    Mat4 view_projection;
    Vec3 eye;
    Vec3 to_sun;
};

// The sun's view for its depth map: an orthographic box around what the camera sees out to the
// shadows' reach, stretched toward the sun for the casters standing outside it.
// Only the part of the box's texel grid that the casters can cover is drawn and read (the rest
// would hold the cleared depth and leave everything lit): the same texels in the same places, so
// the same shadows, for the clear and the depth writes of that part alone.
struct GlRenderer::ShadowView {
    bool on = false;
    int size = 0, taps = 0;
    float distance = 0;
    Mat4 clip;  // world to the box's clip space
    // The sun's axes and the box across them: the texel grid starts at `origin` (metres along
    // right and up), `texel_m` a texel, `size` texels a side.
    Vec3 right, up;
    float origin_x = 0, origin_y = 0, texel_m = 1;
    // What the camera sees out to the shadows' reach, across the sun's axes: a caster off it
    // throws its shadow only onto what lies off it too (the light runs along the third axis).
    float seen_lo_x = 0, seen_hi_x = 0, seen_lo_y = 0, seen_hi_y = 0;
    int width = 0, height = 0;  // the drawn part's texels, from the grid's first corner
    Mat4 part_clip;             // world to the drawn part's clip space
    Mat4 to_texture;            // world to the drawn part's 0..1
    float bias = 0;             // in the map's depth units
};

void GlRenderer::draw(const FrameDesc& d) {
    const int width = std::max(1, d.width), height = std::max(1, d.height);
    GLuint target = target_framebuffer(width, height);
    last_target_ = target;
    last_width_ = width;
    last_height_ = height;
    stats_.pass_ms = {};
    stats_.draw_calls = 0;
    timing_ = d.time_passes;
    if (timing_) {
        glFinish();
        mark_ms_ =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    const Viewport vp = viewport_for(d.camera, width, height);
    // The letterbox bars; where the scene fills the target its picture covers every pixel anyway.
    if (vp.x != 0 || vp.y != 0 || vp.width != width || vp.height != height) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    pass_done(DrawStats::Clear);

    if (vp.width > 0 && vp.height > 0) {
        float scale = std::clamp(d.resolution_scale, 0.05f, 1.0f);
        int sw = std::max(1, static_cast<int>(std::lround(vp.width * scale)));
        int sh = std::max(1, static_cast<int>(std::lround(vp.height * scale)));
        draw_scene(d, sw, sh);
        blit_scene(target, height, vp, sw, sh);
        pass_done(DrawStats::Blit);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    if (d.edge_tint.a > 0 && vp.width > 0 && vp.height > 0) draw_edge_tint(d, vp);
    draw_ui(d);
    glBindVertexArray(0);
    pass_done(DrawStats::Ui);
}

void GlRenderer::pass_done(DrawStats::Pass pass) {
    if (!timing_) return;
    glFinish();
    const double now =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    stats_.pass_ms[pass] += now - mark_ms_;
    mark_ms_ = now;
}

void GlRenderer::draw_scene(const FrameDesc& d, int sw, int sh) {
    const SceneView view = scene_view(d, sw, sh);
    ShadowView shadow = shadow_view(d, view, static_cast<float>(sw) / static_cast<float>(sh));
    const Instances inst = upload_instances(d, view, shadow);
    fit_shadow_to_casters(d, inst, shadow);
    const size_t variant = !shadow.on ? 0 : shadow.taps > 1 ? 2 : 1;
    mesh_program_ = lit_programs_[variant];
    skinned_program_ = lit_skinned_programs_[variant];
    pass_done(DrawStats::Prepare);
    if (shadow.on) draw_shadow_map(d, inst, shadow);
    pass_done(DrawStats::ShadowMap);
    begin_scene(d, sw, sh);
    pass_done(DrawStats::Clear);
    // The rigs first: they stand in front of most of the ground, whose pixels behind them the depth
    // test then skips before shading.
    draw_skinned(d, inst, view, shadow);
    pass_done(DrawStats::Skinned);
    set_mesh_uniforms(d, view, shadow);
    draw_opaque(inst);
    pass_done(DrawStats::Opaque);
    draw_see_through(d, inst);
    pass_done(DrawStats::SeeThrough);
    if (!d.particles.empty()) draw_particles(d, view);
    end_scene();
    pass_done(DrawStats::Particles);
}

void GlRenderer::begin_scene(const FrameDesc& d, int sw, int sh) {
    ensure_scene_target(sw, sh);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
    glViewport(0, 0, sw, sh);
    glClearColor(d.sky.r, d.sky.g, d.sky.b, 1);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

GlRenderer::SceneView GlRenderer::scene_view(const FrameDesc& d, int sw, int sh) {
    SceneView v{view_projection(d.camera, static_cast<float>(sw) / static_cast<float>(sh)), d.camera.position,
                -d.light_direction.normalized()};
    if (v.to_sun.length() < 0.5f) v.to_sun = {0, 1, 0};
    return v;
}

GlRenderer::ShadowView GlRenderer::shadow_view(const FrameDesc& d, const SceneView& v, float aspect) {
    ShadowView sh;
    if (!d.shadows || d.shadow_map_size <= 0 || d.shadow_distance <= 0 || v.to_sun.y < 0.05f) return sh;
    sh.on = true;
    sh.size = std::clamp(d.shadow_map_size, 64, 4096);
    sh.taps = d.shadow_taps > 1 ? 4 : 1;
    sh.distance = std::min(d.shadow_distance, d.camera.far_plane);
    // The sun's axes: forward along the light, right and up across it, turned like the camera's.
    const Vec3 f = -v.to_sun;
    Vec3 r = cross(std::abs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0}, f).normalized();
    const Vec3 u = cross(f, r);
    // The corners of the camera's view from its near plane out to the shadows' reach.
    const Quat q = d.camera.rotation;
    const Vec3 cf = q.rotate({0, 0, 1}), cr = q.rotate({1, 0, 0}), cu = q.rotate({0, 1, 0});
    const float ty = std::tan(d.camera.fov_y_degrees * 3.14159265358979f / 360.0f), tx = ty * aspect;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (float dist : {d.camera.near_plane, sh.distance})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                Vec3 c = v.eye + cf * dist + cr * (sx * tx * dist) + cu * (sy * ty * dist);
                Vec3 l{dot(c, r), dot(c, u), dot(c, f)};
                lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
                hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
            }
    lo.z -= kCasterReach;
    // A square box whose centre moves in whole texels, so that the shadows' edges do not crawl as
    // the camera moves.
    float half = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f + 1;
    const float texel_m = 2 * half / static_cast<float>(sh.size);
    float cx = std::round((lo.x + hi.x) * 0.5f / texel_m) * texel_m;
    float cy = std::round((lo.y + hi.y) * 0.5f / texel_m) * texel_m;
    const float depth = std::max(hi.z - lo.z, 1.0f);
    // Clip space: x = (dot(p, r) - cx) / half, likewise y; z from lo.z..hi.z onto -1..1.
    float m[16] = {r.x / half, u.x / half, 2 * f.x / depth, 0, r.y / half, u.y / half, 2 * f.y / depth,        0,
                   r.z / half, u.z / half, 2 * f.z / depth, 0, -cx / half, -cy / half, -(lo.z + hi.z) / depth, 1};
    std::copy(m, m + 16, sh.clip.m);
    sh.seen_lo_x = lo.x;
    sh.seen_hi_x = hi.x;
    sh.seen_lo_y = lo.y;
    sh.seen_hi_y = hi.y;
    sh.right = r;
    sh.up = u;
    sh.origin_x = cx - half;
    sh.origin_y = cy - half;
    sh.texel_m = texel_m;
    sh.width = sh.height = sh.size;
    sh.part_clip = sh.clip;
    sh.bias = kShadowBias / depth;
    return sh;
}

// The drawn part: the texels under the casters' bounds with one to spare all round (the four taps
// of a lookup at its edge then still read cleared ones), within the grid. No casters, no map.
void GlRenderer::fit_shadow_to_casters(const FrameDesc& d, const Instances& inst, ShadowView& sh) {
    if (!sh.on) return;
    float lo_x = 1e30f, lo_y = 1e30f, hi_x = -1e30f, hi_y = -1e30f;
    auto cover = [&](const Sphere& b) {
        const float x = dot(b.centre, sh.right), y = dot(b.centre, sh.up);
        lo_x = std::min(lo_x, x - b.radius);
        hi_x = std::max(hi_x, x + b.radius);
        lo_y = std::min(lo_y, y - b.radius);
        hi_y = std::max(hi_y, y + b.radius);
    };
    for (size_t i = 0; i < d.meshes.size(); ++i)
        if (visible_[i] & 2) cover(bounding_sphere(d.meshes[i].mesh, d.meshes[i].model));
    for (size_t i : inst.skinned_casters) cover(bounding_sphere(d.skinned[i].rig, d.skinned[i].model));
    lo_x = std::max(lo_x, sh.seen_lo_x);
    hi_x = std::min(hi_x, sh.seen_hi_x);
    lo_y = std::max(lo_y, sh.seen_lo_y);
    hi_y = std::min(hi_y, sh.seen_hi_y);
    if (lo_x > hi_x || lo_y > hi_y) {
        sh.on = false;
        return;
    }
    auto texels = [&](float lo, float hi, float origin, int* first) {
        const float a = std::floor((lo - origin) / sh.texel_m) - 1, b = std::ceil((hi - origin) / sh.texel_m) + 1;
        const int from = static_cast<int>(std::clamp(a, 0.0f, static_cast<float>(sh.size)));
        const int to = static_cast<int>(std::clamp(b, 0.0f, static_cast<float>(sh.size)));
        *first = from;
        return to - from;
    };
    int first_x = 0, first_y = 0;
    sh.width = texels(lo_x, hi_x, sh.origin_x, &first_x);
    sh.height = texels(lo_y, hi_y, sh.origin_y, &first_y);
    if (sh.width <= 0 || sh.height <= 0) {
        sh.on = false;
        return;
    }
    // The box's clip space squeezed onto the part: x' = (x - centre) / half-width, in clip units.
    const float half_w = static_cast<float>(sh.width) / static_cast<float>(sh.size);
    const float half_h = static_cast<float>(sh.height) / static_cast<float>(sh.size);
    const float mid_x =
        (static_cast<float>(first_x) + 0.5f * static_cast<float>(sh.width)) / static_cast<float>(sh.size) * 2 - 1;
    const float mid_y =
        (static_cast<float>(first_y) + 0.5f * static_cast<float>(sh.height)) / static_cast<float>(sh.size) * 2 - 1;
    Mat4 squeeze;
    float q[16] = {1 / half_w, 0, 0, 0, 0, 1 / half_h, 0, 0, 0, 0, 1, 0, -mid_x / half_w, -mid_y / half_h, 0, 1};
    std::copy(q, q + 16, squeeze.m);
    sh.part_clip = squeeze * sh.clip;
    Mat4 bias;  // clip -1..1 to texture 0..1
    float bm[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    std::copy(bm, bm + 16, bias.m);
    sh.to_texture = bias * sh.part_clip;
}

GlRenderer::Instances GlRenderer::upload_instances(const FrameDesc& d, const SceneView& v, const ShadowView& sh) {
    constexpr size_t kinds = Instances::kinds;
    Instances inst;
    const Frustum view = Frustum::of(v.view_projection);
    const Frustum sun = Frustum::of(sh.clip);
    // Past the fog's end a surface is the sky's colour exactly: nothing there needs drawing.
    const float fog_end = std::max(d.fog_end, d.fog_start);
    auto seen = [&](const Sphere& b) {
        return !d.cull || (view.touches(b) && (b.centre - v.eye).length() - b.radius < fog_end);
    };
    // The box is square, the view across the sun's axes seldom: what lies in the box beside it
    // throws no shadow into it.
    auto beside_seen = [&](const Sphere& b) {
        const float x = dot(b.centre, sh.right), y = dot(b.centre, sh.up);
        return x + b.radius < sh.seen_lo_x || x - b.radius > sh.seen_hi_x || y + b.radius < sh.seen_lo_y ||
               y - b.radius > sh.seen_hi_y;
    };
    auto casts = [&](const Sphere& b) { return sh.on && (!d.cull || (sun.touches(b) && !beside_seen(b))); };
    visible_.assign(d.meshes.size(), 0);
    for (size_t i = 0; i < d.meshes.size(); ++i) {
        const MeshDraw& m = d.meshes[i];
        if (m.color.a <= 0 || m.mesh >= Primitive::Count) continue;
        const Sphere b = bounding_sphere(m.mesh, m.model);
        const size_t k = static_cast<size_t>(m.mesh);
        if (!m.cut_away && seen(b)) {
            visible_[i] |= 1;
            if (m.color.a < 1) inst.blended.push_back(i);
            else ++inst.opaque_count[k];
        }
        // The ground itself casts nothing.
        if (m.color.a >= 1 && m.mesh != Primitive::Plane && casts(b)) {
            visible_[i] |= 2;
            ++inst.caster_count[k];
        }
    }
    for (size_t i = 0; i < d.skinned.size(); ++i) {
        const Sphere b = bounding_sphere(d.skinned[i].rig, d.skinned[i].model);
        if (seen(b)) inst.skinned.push_back(i);
        if (casts(b)) inst.skinned_casters.push_back(i);
    }
    auto depth_of = [&](size_t i) {
        const float* t = &d.meshes[i].model.m[12];
        Vec3 p{t[0], t[1], t[2]};
        return dot(p - v.eye, p - v.eye);
    };
    std::stable_sort(inst.blended.begin(), inst.blended.end(),
                     [&](size_t a, size_t b) { return depth_of(a) > depth_of(b); });
    for (size_t k = 0; k < kinds; ++k) {
        inst.opaque_first[k] = inst.opaque_total;
        inst.opaque_total += inst.opaque_count[k];
    }
    size_t next = inst.opaque_total + inst.blended.size();
    for (size_t k = 0; k < kinds; ++k) {
        inst.caster_first[k] = next;
        next += inst.caster_count[k];
    }
    instance_data_.resize(next * kInstanceFloats);
    std::array<size_t, kinds> fill = inst.opaque_first, cast = inst.caster_first;
    auto put = [&](size_t slot, const MeshDraw& m) {
        float* out = &instance_data_[slot * kInstanceFloats];
        std::copy(m.model.m, m.model.m + 16, out);
        out[16] = m.color.r;
        out[17] = m.color.g;
        out[18] = m.color.b;
        out[19] = m.color.a;
    };
    // Near to far within each primitive: what stands in front hides what lies behind it before
    // that is shaded.
    near_first_.clear();
    for (size_t i = 0; i < d.meshes.size(); ++i) {
        const MeshDraw& m = d.meshes[i];
        if (m.color.a < 1 || m.mesh >= Primitive::Count) continue;
        if (visible_[i] & 1) near_first_.push_back(i);
        if (visible_[i] & 2) put(cast[static_cast<size_t>(m.mesh)]++, m);
    }
    std::stable_sort(near_first_.begin(), near_first_.end(), [&](size_t a, size_t b) {
        if (d.meshes[a].mesh != d.meshes[b].mesh) return d.meshes[a].mesh < d.meshes[b].mesh;
        return depth_of(a) < depth_of(b);
    });
    for (size_t i : near_first_) put(fill[static_cast<size_t>(d.meshes[i].mesh)]++, d.meshes[i]);
    for (size_t j = 0; j < inst.blended.size(); ++j) put(inst.opaque_total + j, d.meshes[inst.blended[j]]);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
                 GL_STREAM_DRAW);
    stats_.meshes = d.meshes.size() + d.skinned.size();
    stats_.seen = inst.opaque_total + inst.blended.size() + inst.skinned.size();
    stats_.casters = next - inst.opaque_total - inst.blended.size() + inst.skinned_casters.size();
    return inst;
}

// The sun's depth pass: the casters' back faces (a lit front face then never shadows itself),
// pushed a little further by their slope.
void GlRenderer::draw_shadow_map(const FrameDesc& d, const Instances& inst, const ShadowView& sh) {
    ensure_shadow_size(sh.size, sh.width, sh.height);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glViewport(0, 0, sh.width, sh.height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(depth_program_);
    glUniformMatrix4fv(loc(depth_program_, "u_view_projection"), 1, GL_FALSE, sh.part_clip.m);
    for (size_t k = 0; k < Instances::kinds; ++k) {
        if (!inst.caster_count[k]) continue;
        bind_instances(meshes_[k], inst.caster_first[k]);
        glDrawArraysInstanced(GL_TRIANGLES, 0, meshes_[k].count, static_cast<GLsizei>(inst.caster_count[k]));
        ++stats_.draw_calls;
    }
    if (!inst.skinned_casters.empty()) {
        glUseProgram(depth_skinned_program_);
        glUniformMatrix4fv(loc(depth_skinned_program_, "u_view_projection"), 1, GL_FALSE, sh.part_clip.m);
        for (size_t i : inst.skinned_casters) draw_rig(depth_skinned_program_, d.skinned[i]);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void GlRenderer::draw_rig(GLuint program, const SkinnedDraw& s) {
    const Mesh& mesh = rigs_[static_cast<size_t>(s.rig)];
    glUniformMatrix4fv(loc(program, "u_model"), 1, GL_FALSE, s.model.m);
    glUniform4f(loc(program, "u_color"), s.color.r, s.color.g, s.color.b, s.color.a);
    glUniformMatrix4fv(loc(program, "u_bones"), std::clamp(s.bone_count, 0, kMaxBones), GL_FALSE, s.bones[0].m);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    ++stats_.draw_calls;
}

void GlRenderer::draw_skinned(const FrameDesc& d, const Instances& inst, const SceneView& v, const ShadowView& sh) {
    if (inst.skinned.empty()) return;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_texture_);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    set_lighting(skinned_program_, d, v, sh);
    for (size_t i : inst.skinned) draw_rig(skinned_program_, d.skinned[i]);
}

void GlRenderer::set_lighting(GLuint program, const FrameDesc& d, const SceneView& v, const ShadowView& sh) {
    glUseProgram(program);
    glUniformMatrix4fv(loc(program, "u_view_projection"), 1, GL_FALSE, v.view_projection.m);
    glUniformMatrix4fv(loc(program, "u_light_matrix"), 1, GL_FALSE, sh.to_texture.m);
    glUniform3f(loc(program, "u_light"), v.to_sun.x, v.to_sun.y, v.to_sun.z);
    glUniform3f(loc(program, "u_ambient"), d.ambient.r, d.ambient.g, d.ambient.b);
    glUniform3f(loc(program, "u_sky"), d.sky.r, d.sky.g, d.sky.b);
    glUniform3f(loc(program, "u_camera"), v.eye.x, v.eye.y, v.eye.z);
    glUniform2f(loc(program, "u_fog"), d.fog_start, d.fog_end);
    glUniform1i(loc(program, "u_shadow_map"), 1);
    glUniform2f(loc(program, "u_shadow_texels"), static_cast<float>(std::max(sh.width, 1)),
                static_cast<float>(std::max(sh.height, 1)));
    glUniform1f(loc(program, "u_shadow_bias"), sh.bias);
    glUniform1f(loc(program, "u_shadow_distance"), std::max(sh.distance, 1.0f));
}

void GlRenderer::set_mesh_uniforms(const FrameDesc& d, const SceneView& v, const ShadowView& sh) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_texture_);
    glActiveTexture(GL_TEXTURE0);
    set_lighting(mesh_program_, d, v, sh);
}

void GlRenderer::draw_opaque(const Instances& inst) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The world is left-handed (z forward, as the camera looks): outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    for (size_t k = 0; k < Instances::kinds; ++k) {
        if (!inst.opaque_count[k]) continue;
        bind_instances(meshes_[k], inst.opaque_first[k]);
        glDrawArraysInstanced(GL_TRIANGLES, 0, meshes_[k].count, static_cast<GLsizei>(inst.opaque_count[k]));
        ++stats_.draw_calls;
    }
}

// Far to near, in runs of one primitive; they test depth but leave it, so that what lies behind
// one still shows through the next.
void GlRenderer::draw_see_through(const FrameDesc& d, const Instances& inst) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    const std::vector<size_t>& blended = inst.blended;
    for (size_t j = 0; j < blended.size();) {
        Primitive p = d.meshes[blended[j]].mesh;
        size_t run = j;
        while (run < blended.size() && d.meshes[blended[run]].mesh == p) ++run;
        const Mesh& mesh = meshes_[static_cast<size_t>(p)];
        bind_instances(mesh, inst.opaque_total + j);
        glDrawArraysInstanced(GL_TRIANGLES, 0, mesh.count, static_cast<GLsizei>(run - j));
        ++stats_.draw_calls;
        j = run;
    }
}

// The see-through particles first (smoke and dust cover what lies behind them), then the ones
// that add their light (flames, flashes, tracers), which need no order among themselves.
void GlRenderer::draw_particles(const FrameDesc& d, const SceneView& v) {
    particle_data_.resize(d.particles.size() * 8);
    size_t blended = 0;
    for (const ParticleDraw& p : d.particles) blended += !p.additive;
    size_t next[2] = {0, blended};
    for (const ParticleDraw& p : d.particles) {
        float* out = &particle_data_[next[p.additive ? 1 : 0]++ * 8];
        out[0] = p.position.x;
        out[1] = p.position.y;
        out[2] = p.position.z;
        out[3] = p.size;
        out[4] = p.color.r;
        out[5] = p.color.g;
        out[6] = p.color.b;
        out[7] = p.color.a;
    }
    glUseProgram(particle_program_);
    Vec3 right = d.camera.rotation.rotate({1, 0, 0}), up = d.camera.rotation.rotate({0, 1, 0});
    glUniformMatrix4fv(loc(particle_program_, "u_view_projection"), 1, GL_FALSE, v.view_projection.m);
    glUniform3f(loc(particle_program_, "u_right"), right.x, right.y, right.z);
    glUniform3f(loc(particle_program_, "u_up"), up.x, up.y, up.z);
    glUniform3f(loc(particle_program_, "u_sky"), d.sky.r, d.sky.g, d.sky.b);
    glUniform3f(loc(particle_program_, "u_camera"), v.eye.x, v.eye.y, v.eye.z);
    glUniform2f(loc(particle_program_, "u_fog"), d.fog_start, d.fog_end);
    glBindVertexArray(particle_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particle_data_.size() * sizeof(float)), particle_data_.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    const size_t counts[2] = {blended, d.particles.size() - blended};
    for (int additive = 0; additive < 2; ++additive) {
        if (!counts[additive]) continue;
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform1f(loc(particle_program_, "u_additive"), static_cast<float>(additive));
        const GLsizei stride = 8 * sizeof(float);
        const size_t first = additive ? blended : 0;
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(first * 8 * sizeof(float)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>((first * 8 + 4) * sizeof(float)));
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(counts[additive]));
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A frame of colour over the 3D picture, strongest at the very edge and gone a fifth of the way
// in: two bands per side, each a ring of trapezoids whose vertices carry the colour, so the
// interface program's own blending draws the fall-off.
void GlRenderer::draw_edge_tint(const FrameDesc& d, const Viewport& vp) {
    const Color c = d.edge_tint;
    const float x0 = static_cast<float>(vp.x), y0 = static_cast<float>(vp.y);
    const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
    const float reach = 0.22f * std::min(w, h);
    // Inset of each ring and the alpha there: a steep first band, then a long soft one.
    const float inset[3] = {0, reach * 0.3f, reach};
    const float alpha[3] = {c.a, c.a * 0.4f, 0};
    ui_data_.clear();
    auto vertex = [&](float x, float y, float a) {
        ui_data_.insert(ui_data_.end(), {x, y, 0, 0, c.r, c.g, c.b, a, 0});
    };
    for (int band = 0; band < 2; ++band) {
        float o = inset[band], i = inset[band + 1];
        float ao = alpha[band], ai = alpha[band + 1];
        // Outer and inner rectangles, corners clockwise from the top left.
        float ox[4] = {x0 + o, x0 + w - o, x0 + w - o, x0 + o}, oy[4] = {y0 + o, y0 + o, y0 + h - o, y0 + h - o};
        float ix[4] = {x0 + i, x0 + w - i, x0 + w - i, x0 + i}, iy[4] = {y0 + i, y0 + i, y0 + h - i, y0 + h - i};
        for (int s = 0; s < 4; ++s) {
            int t = (s + 1) % 4;
            vertex(ox[s], oy[s], ao);
            vertex(ox[t], oy[t], ao);
            vertex(ix[t], iy[t], ai);
            vertex(ox[s], oy[s], ao);
            vertex(ix[t], iy[t], ai);
            vertex(ix[s], iy[s], ai);
        }
    }
    glUseProgram(ui_program_);
    glUniform2f(loc(ui_program_, "u_size"), static_cast<float>(std::max(1, d.width)),
                static_cast<float>(std::max(1, d.height)));
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_data_.size() * sizeof(float)), ui_data_.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ui_data_.size() / 9));
    glDisable(GL_BLEND);
}

void GlRenderer::end_scene() {
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

// The 3D picture, drawn at its resolution scale, stretched into the viewport of the target.
void GlRenderer::blit_scene(GLuint target, int target_height, const Viewport& vp, int sw, int sh) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // GL counts rows from the bottom; the viewport is given from the top.
    int y0 = target_height - vp.y - vp.height;
    glBlitFramebuffer(0, 0, sw, sh, vp.x, y0, vp.x + vp.width, y0 + vp.height, GL_COLOR_BUFFER_BIT,
                      sw == vp.width && sh == vp.height ? GL_NEAREST : GL_LINEAR);
}

void GlRenderer::upload_glyphs(const GlyphAtlas& atlas) {
    if (glyph_source_ == &atlas && glyph_version_ == atlas.version) return;
    glyph_source_ = &atlas;
    glyph_version_ = atlas.version;
    glBindTexture(GL_TEXTURE_2D, glyph_texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (atlas.width <= 0 || atlas.height <= 0 ||
        atlas.coverage.size() < static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height)) {
        const uint8_t none = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
        glyph_width_ = glyph_height_ = 1;
        return;
    }
    if (atlas.width == glyph_width_ && atlas.height == glyph_height_)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas.width, atlas.height, GL_RED, GL_UNSIGNED_BYTE,
                        atlas.coverage.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.coverage.data());
    glyph_width_ = atlas.width;
    glyph_height_ = atlas.height;
}

constexpr int kIconUnit = 5;

// The icons never change once made: uploaded once, and again only for another atlas.
void GlRenderer::upload_icons(const GlyphAtlas& atlas) {
    if (icon_source_ == &atlas && icon_version_ == atlas.version) return;
    if (atlas.width <= 0 || atlas.height <= 0 ||
        atlas.coverage.size() < static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height))
        return;
    icon_source_ = &atlas;
    icon_version_ = atlas.version;
    glBindTexture(GL_TEXTURE_2D, icon_texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.coverage.data());
}

void GlRenderer::draw_ui(const FrameDesc& d) {
    if (d.ui.empty()) return;
    ui_data_.clear();
    ui_data_.reserve(d.ui.size() * 6 * 9);
    for (const UiQuad& q : d.ui) {
        const float glyphs = q.texture == UiTexture::Icons ? 2.0f : q.texture == UiTexture::Glyphs ? 1.0f : 0.0f;
        auto vertex = [&](float x, float y, float u, float v) {
            ui_data_.insert(ui_data_.end(), {x, y, u, v, q.color.r, q.color.g, q.color.b, q.color.a, glyphs});
        };
        vertex(q.x0, q.y0, q.u0, q.v0);
        vertex(q.x1, q.y0, q.u1, q.v0);
        vertex(q.x1, q.y1, q.u1, q.v1);
        vertex(q.x0, q.y0, q.u0, q.v0);
        vertex(q.x1, q.y1, q.u1, q.v1);
        vertex(q.x0, q.y1, q.u0, q.v1);
    }
    // A unit of their own, clear of those the scene's passes bind.
    glActiveTexture(GL_TEXTURE0 + kIconUnit);
    glBindTexture(GL_TEXTURE_2D, icon_texture_);
    if (d.icons) upload_icons(*d.icons);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glyph_texture_);
    if (d.glyphs) upload_glyphs(*d.glyphs);
    for (size_t k = 0; k < ui_programs_.size(); ++k) {
        glUseProgram(ui_programs_[k]);
        glUniform2f(loc(ui_programs_[k], "u_size"), static_cast<float>(std::max(1, d.width)),
                    static_cast<float>(std::max(1, d.height)));
        glUniform1i(loc(ui_programs_[k], "u_atlas"), k == 2 ? kIconUnit : 0);
    }
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_data_.size() * sizeof(float)), ui_data_.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // In order, a run of quads of one kind at a time.
    for (size_t j = 0; j < d.ui.size();) {
        const UiTexture kind = d.ui[j].texture;
        size_t run = j;
        while (run < d.ui.size() && d.ui[run].texture == kind) ++run;
        const size_t k = kind == UiTexture::Icons ? 2 : kind == UiTexture::Glyphs ? 1 : 0;
        glUseProgram(ui_programs_[k]);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(j * 6), static_cast<GLsizei>((run - j) * 6));
        j = run;
    }
    glDisable(GL_BLEND);
}

void GlRenderer::finish() {
    if (last_width_ > 0) target_framebuffer(last_width_, last_height_);
    glFinish();
}

Picture GlRenderer::read_pixels() {
    Picture pic;
    if (last_width_ <= 0 || last_height_ <= 0) return pic;
    target_framebuffer(last_width_, last_height_);
    pic.width = last_width_;
    pic.height = last_height_;
    const size_t row = static_cast<size_t>(pic.width) * 3;
    std::vector<uint8_t> bottom_up(row * static_cast<size_t>(pic.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, last_target_);
    if (last_target_ == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pic.width, pic.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    pic.rgb.resize(bottom_up.size());
    for (int y = 0; y < pic.height; ++y)
        std::copy_n(&bottom_up[static_cast<size_t>(pic.height - 1 - y) * row], row,
                    &pic.rgb[static_cast<size_t>(y) * row]);
    return pic;
}

RawPicture GlRenderer::read_raw(std::vector<uint8_t> buffer) {
    RawPicture raw;
    raw.rgba = std::move(buffer);
    if (last_width_ <= 0 || last_height_ <= 0) return raw;
    target_framebuffer(last_width_, last_height_);
    raw.width = last_width_;
    raw.height = last_height_;
    // Four bytes a pixel is the target's own layout: the driver copies rows without converting.
    raw.rgba.resize(static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, last_target_);
    if (last_target_ == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, raw.width, raw.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.rgba.data());
    return raw;
}

namespace {

// The window's context: the window owns it and keeps it current; the frame goes to its back buffer.
class WindowBackend final : public GlRenderer {
public:
    ~WindowBackend() override { release(); }

protected:
    GLuint target_framebuffer(int, int) override { return 0; }
};

}  // namespace

std::unique_ptr<Backend> make_gl_backend(std::string* error) {
    auto b = std::make_unique<WindowBackend>();
    if (!b->init(error)) return nullptr;
    return b;
}

}  // namespace gs::render
