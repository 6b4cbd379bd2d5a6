#pragma once
// The OpenGL 3.3 core renderer shared by the window backend and the offscreen one. It draws into
// whatever framebuffer `target_framebuffer` hands it; the window's is 0.
// The browser's WebGL2 is OpenGL ES 3.0 through Emscripten's own headers.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/frame.h"

namespace gs::render {

class GlRenderer : public Backend {
public:
    ~GlRenderer() override;
    /// Compiles the programs and uploads the meshes into the context current now; false and the
    /// reason in `error` when that context cannot run them.
    bool init(std::string* error);
    void draw(const FrameDesc& desc) override;
    Picture read_pixels() override;
    RawPicture read_raw(std::vector<uint8_t> buffer) override;
    void finish() override;
    DrawStats last_stats() const override { return stats_; }

protected:
    /// Makes the context current and returns the framebuffer a width × height frame goes into.
    virtual GLuint target_framebuffer(int width, int height) = 0;
    /// Deletes every object this renderer made; the context must be current.
    void release();

private:
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;  // ibo: the rigs' indexed corners
        int count = 0;
    };
    struct Instances;
    struct SceneView;
    struct ShadowView;
    void create_meshes();
    void create_rigs();
    void create_shadow_map();
    void ensure_shadow_size(int size, int width, int height);
    void create_particle_quad();
    void create_ui_buffer();
    void create_glyph_texture();
    void ensure_scene_target(int width, int height);
    // The 3D picture, pass by pass, into the scene target of width × height.
    void draw_scene(const FrameDesc& d, int width, int height);
    void begin_scene(const FrameDesc& d, int width, int height);
    static SceneView scene_view(const FrameDesc& d, int width, int height);
    static ShadowView shadow_view(const FrameDesc& d, const SceneView& view, float aspect);
    Instances upload_instances(const FrameDesc& d, const SceneView& view, const ShadowView& shadow);
    void fit_shadow_to_casters(const FrameDesc& d, const Instances& inst, ShadowView& shadow);
    void draw_shadow_map(const FrameDesc& d, const Instances& inst, const ShadowView& shadow);
    void set_lighting(GLuint program, const FrameDesc& d, const SceneView& view, const ShadowView& shadow);
    void set_mesh_uniforms(const FrameDesc& d, const SceneView& view, const ShadowView& shadow);
    void draw_opaque(const Instances& inst);
    void draw_skinned(const FrameDesc& d, const Instances& inst, const SceneView& view, const ShadowView& shadow);
    void draw_rig(GLuint program, const SkinnedDraw& draw);
    void draw_see_through(const FrameDesc& d, const Instances& inst);
    void draw_particles(const FrameDesc& d, const SceneView& view);
    void draw_edge_tint(const FrameDesc& d, const Viewport& vp);
    void end_scene();
    void blit_scene(GLuint target, int target_height, const Viewport& vp, int width, int height);
    void draw_ui(const FrameDesc& d);
    void upload_glyphs(const GlyphAtlas& atlas);
    void upload_icons(const GlyphAtlas& atlas);
    void bind_instances(const Mesh& mesh, size_t first_instance);
    // With the frame's time_passes: waits for what was handed over and books the time since the
    // last mark to `pass`.
    void pass_done(DrawStats::Pass pass);

    std::array<Mesh, static_cast<size_t>(Primitive::Count)> meshes_{};
    std::array<Mesh, static_cast<size_t>(Rig::Count)> rigs_{};
    GLuint mesh_program_ = 0, particle_program_ = 0, ui_program_ = 0;
    GLuint skinned_program_ = 0, depth_program_ = 0, depth_skinned_program_ = 0;
    // mesh_program_ and skinned_program_ are this frame's picks of these, by its shadows.
    std::array<GLuint, 3> lit_programs_{}, lit_skinned_programs_{};
    // The interface's, by its quads' texture: none, the glyphs, the icons (ui_program_ is the first).
    std::array<GLuint, 3> ui_programs_{};
    GLuint shadow_fbo_ = 0, shadow_texture_ = 0;
    int shadow_size_ = 0, shadow_width_ = 0, shadow_height_ = 0;  // the map's texels a side; the texture's
    DrawStats stats_;
    bool timing_ = false;
    double mark_ms_ = 0;
    std::vector<size_t> near_first_;  // the opaque meshes the camera sees, in drawing order
    std::vector<uint8_t> visible_;    // per frame mesh: 1 the camera sees it, 2 it casts into view
    GLuint instance_vbo_ = 0;
    GLuint particle_vao_ = 0, particle_quad_vbo_ = 0, particle_vbo_ = 0;
    GLuint ui_vao_ = 0, ui_vbo_ = 0;
    GLuint glyph_texture_ = 0;
    const GlyphAtlas* glyph_source_ = nullptr;
    uint64_t glyph_version_ = ~0ull;
    int glyph_width_ = 0, glyph_height_ = 0;
    GLuint icon_texture_ = 0;
    const GlyphAtlas* icon_source_ = nullptr;
    uint64_t icon_version_ = ~0ull;
    GLuint scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
    int scene_width_ = 0, scene_height_ = 0;
    int last_width_ = 0, last_height_ = 0;
    GLuint last_target_ = 0;
    std::vector<float> instance_data_, particle_data_, ui_data_;
    bool initialised_ = false;
};

}  // namespace gs::render
