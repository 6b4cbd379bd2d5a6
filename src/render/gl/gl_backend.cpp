// OpenGL 3.3 core: the 3D scene at its resolution scale into an offscreen buffer, scaled into the
// letterboxed viewport, then the UI over it at the target's own resolution. Meshes are drawn
// instanced, one call per primitive, so a full level costs a handful of draw calls.
#include "render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "render/meshes.h"

namespace gs::render {

namespace {

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_model0;
layout(location = 3) in vec4 i_model1;
layout(location = 4) in vec4 i_model2;
layout(location = 5) in vec4 i_model3;
layout(location = 6) in vec4 i_color;
uniform mat4 u_view_projection;
uniform mat4 u_flatten;  // identity, or the projection onto the ground along the light
out vec3 v_world;
out vec4 v_color;
void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    vec4 world = u_flatten * (model * vec4(a_position, 1.0));
    v_world = world.xyz;
    v_color = i_color;
    gl_Position = u_view_projection * world;
}
)";

const char* kMeshFragment = R"(#version 330 core
in vec3 v_world;
in vec4 v_color;
uniform vec3 u_light;  // towards the sun
uniform vec3 u_ambient;
uniform vec3 u_sky;
uniform vec3 u_camera;
uniform vec2 u_fog;
uniform float u_shadow_alpha;  // above 0: a shadow, drawn dark and see-through
out vec4 o_color;
void main() {
    float fog = clamp((distance(v_world, u_camera) - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
    if (u_shadow_alpha > 0.0) {
        o_color = vec4(0.0, 0.0, 0.0, u_shadow_alpha * (1.0 - fog));
        return;
    }
    // Flat shading: the face's own normal from how the position changes across the screen, with
    // no per-vertex normal matrix to invert (window rows count upward; the world is left-handed).
    vec3 normal = normalize(cross(dFdy(v_world), dFdx(v_world)));
    float sun = max(dot(normal, u_light), 0.0);
    vec3 lit = v_color.rgb * min(u_ambient + vec3(0.75) * sun, vec3(1.0));
    o_color = vec4(mix(lit, u_sky, fog), v_color.a);
}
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
out vec4 o_color;
void main() {
    float r = length(v_corner);
    if (r > 1.0) discard;
    float fog = clamp((distance(v_world, u_camera) - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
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

const char* kUiFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in float v_glyphs;
uniform sampler2D u_glyphs;
out vec4 o_color;
void main() {
    float coverage = v_glyphs > 0.5 ? texture(u_glyphs, v_uv).r : 1.0;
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

constexpr int kInstanceFloats = 20;  // a 4×4 model matrix and a colour
constexpr float kShadowHeight = 0.02f;
constexpr float kShadowAlpha = 0.35f;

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
    mesh_program_ = link(kMeshVertex, kMeshFragment, "mesh", error);
    particle_program_ = mesh_program_ ? link(kParticleVertex, kParticleFragment, "particle", error) : 0;
    ui_program_ = particle_program_ ? link(kUiVertex, kUiFragment, "interface", error) : 0;
    if (!ui_program_) return false;

    create_meshes();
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

// One empty texel until the first text brings its atlas.
void GlRenderer::create_glyph_texture() {
    glGenTextures(1, &glyph_texture_);
    glBindTexture(GL_TEXTURE_2D, glyph_texture_);
    const uint8_t none = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlRenderer::release() {
    if (!initialised_) return;
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
    }
    GLuint buffers[] = {instance_vbo_, particle_quad_vbo_, particle_vbo_, ui_vbo_};
    glDeleteBuffers(4, buffers);
    GLuint arrays[] = {particle_vao_, ui_vao_};
    glDeleteVertexArrays(2, arrays);
    glDeleteProgram(mesh_program_);
    glDeleteProgram(particle_program_);
    glDeleteProgram(ui_program_);
    glDeleteTextures(1, &glyph_texture_);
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

// The instances of a frame's meshes, as they lie in the instance buffer: the opaque ones grouped
// by primitive, then the see-through ones far to near.
struct GlRenderer::Instances {
    static constexpr size_t kinds = static_cast<size_t>(Primitive::Count);
    std::array<size_t, kinds> opaque_count{}, opaque_first{};
    size_t opaque_total = 0;
    std::vector<size_t> blended;  // indexes into the frame's meshes
};

// What the passes of the 3D picture share.
struct GlRenderer::SceneView {
    Mat4 view_projection;
    Vec3 eye;
    Vec3 to_sun;
};

void GlRenderer::draw(const FrameDesc& d) {
    const int width = std::max(1, d.width), height = std::max(1, d.height);
    GLuint target = target_framebuffer(width, height);
    last_target_ = target;
    last_width_ = width;
    last_height_ = height;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);  // the letterbox bars
    glClear(GL_COLOR_BUFFER_BIT);

    Viewport vp = viewport_for(d.camera, width, height);
    if (vp.width > 0 && vp.height > 0) {
        float scale = std::clamp(d.resolution_scale, 0.05f, 1.0f);
        int sw = std::max(1, static_cast<int>(std::lround(vp.width * scale)));
        int sh = std::max(1, static_cast<int>(std::lround(vp.height * scale)));
        draw_scene(d, sw, sh);
        blit_scene(target, height, vp, sw, sh);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    draw_ui(d);
    glBindVertexArray(0);
}

void GlRenderer::draw_scene(const FrameDesc& d, int sw, int sh) {
    begin_scene(d, sw, sh);
    const SceneView view = scene_view(d, sw, sh);
    const Instances inst = upload_instances(d, view.eye);
    set_mesh_uniforms(d, view);
    draw_opaque(inst);
    if (d.shadows && view.to_sun.y > 0.05f) draw_shadows(inst, view.to_sun);
    draw_see_through(d, inst);
    if (!d.particles.empty()) draw_particles(d, view);
    end_scene();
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

GlRenderer::Instances GlRenderer::upload_instances(const FrameDesc& d, Vec3 eye) {
    constexpr size_t kinds = Instances::kinds;
    Instances inst;
    for (size_t i = 0; i < d.meshes.size(); ++i) {
        const MeshDraw& m = d.meshes[i];
        if (m.color.a <= 0 || m.mesh >= Primitive::Count) continue;
        if (m.color.a < 1) inst.blended.push_back(i);
        else ++inst.opaque_count[static_cast<size_t>(m.mesh)];
    }
    auto depth_of = [&](size_t i) {
        const float* t = &d.meshes[i].model.m[12];
        Vec3 p{t[0], t[1], t[2]};
        return dot(p - eye, p - eye);
    };
    std::stable_sort(inst.blended.begin(), inst.blended.end(),
                     [&](size_t a, size_t b) { return depth_of(a) > depth_of(b); });
    for (size_t k = 0; k < kinds; ++k) {
        inst.opaque_first[k] = inst.opaque_total;
        inst.opaque_total += inst.opaque_count[k];
    }
    instance_data_.resize((inst.opaque_total + inst.blended.size()) * kInstanceFloats);
    std::array<size_t, kinds> fill = inst.opaque_first;
    auto put = [&](size_t slot, const MeshDraw& m) {
        float* out = &instance_data_[slot * kInstanceFloats];
        std::copy(m.model.m, m.model.m + 16, out);
        out[16] = m.color.r;
        out[17] = m.color.g;
        out[18] = m.color.b;
        out[19] = m.color.a;
    };
    for (const MeshDraw& m : d.meshes)
        if (m.color.a >= 1 && m.mesh < Primitive::Count) put(fill[static_cast<size_t>(m.mesh)]++, m);
    for (size_t j = 0; j < inst.blended.size(); ++j) put(inst.opaque_total + j, d.meshes[inst.blended[j]]);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
                 GL_STREAM_DRAW);
    return inst;
}

void GlRenderer::set_mesh_uniforms(const FrameDesc& d, const SceneView& v) {
    glUseProgram(mesh_program_);
    const Mat4 identity;
    glUniformMatrix4fv(loc(mesh_program_, "u_view_projection"), 1, GL_FALSE, v.view_projection.m);
    glUniformMatrix4fv(loc(mesh_program_, "u_flatten"), 1, GL_FALSE, identity.m);
    glUniform3f(loc(mesh_program_, "u_light"), v.to_sun.x, v.to_sun.y, v.to_sun.z);
    glUniform3f(loc(mesh_program_, "u_ambient"), d.ambient.r, d.ambient.g, d.ambient.b);
    glUniform3f(loc(mesh_program_, "u_sky"), d.sky.r, d.sky.g, d.sky.b);
    glUniform3f(loc(mesh_program_, "u_camera"), v.eye.x, v.eye.y, v.eye.z);
    glUniform2f(loc(mesh_program_, "u_fog"), d.fog_start, d.fog_end);
    glUniform1f(loc(mesh_program_, "u_shadow_alpha"), 0);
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
    }
}

// Every opaque solid flattened onto the ground along the sunlight. The stencil lets each pixel
// darken once however many shadows overlap there.
void GlRenderer::draw_shadows(const Instances& inst, Vec3 to_sun) {
    float sx = to_sun.x / to_sun.y, sz = to_sun.z / to_sun.y, h = kShadowHeight;
    Mat4 flatten;
    float f[16] = {1, 0, 0, 0, -sx, 0, -sz, 0, 0, 0, 1, 0, sx * h, h, sz * h, 1};
    std::copy(f, f + 16, flatten.m);
    glUniformMatrix4fv(loc(mesh_program_, "u_flatten"), 1, GL_FALSE, flatten.m);
    glUniform1f(loc(mesh_program_, "u_shadow_alpha"), kShadowAlpha);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);  // flattened, either side may face up
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    for (size_t k = 0; k < Instances::kinds; ++k) {
        // The ground itself casts nothing.
        if (!inst.opaque_count[k] || static_cast<Primitive>(k) == Primitive::Plane) continue;
        bind_instances(meshes_[k], inst.opaque_first[k]);
        glDrawArraysInstanced(GL_TRIANGLES, 0, meshes_[k].count, static_cast<GLsizei>(inst.opaque_count[k]));
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_CULL_FACE);
    const Mat4 identity;
    glUniformMatrix4fv(loc(mesh_program_, "u_flatten"), 1, GL_FALSE, identity.m);
    glUniform1f(loc(mesh_program_, "u_shadow_alpha"), 0);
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
        j = run;
    }
}

void GlRenderer::draw_particles(const FrameDesc& d, const SceneView& v) {
    particle_data_.resize(d.particles.size() * 8);
    for (size_t i = 0; i < d.particles.size(); ++i) {
        const ParticleDraw& p = d.particles[i];
        float* out = &particle_data_[i * 8];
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
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(d.particles.size()));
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

void GlRenderer::draw_ui(const FrameDesc& d) {
    if (d.ui.empty()) return;
    ui_data_.clear();
    ui_data_.reserve(d.ui.size() * 6 * 9);
    for (const UiQuad& q : d.ui) {
        float glyphs = q.texture == UiTexture::Glyphs ? 1.0f : 0.0f;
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
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glyph_texture_);
    if (d.glyphs) upload_glyphs(*d.glyphs);
    glUseProgram(ui_program_);
    glUniform2f(loc(ui_program_, "u_size"), static_cast<float>(std::max(1, d.width)),
                static_cast<float>(std::max(1, d.height)));
    glUniform1i(loc(ui_program_, "u_glyphs"), 0);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_data_.size() * sizeof(float)), ui_data_.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.ui.size() * 6));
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
