#pragma once
// The OpenGL 3.3 core renderer shared by the window backend and the offscreen one. It draws into
// whatever framebuffer `target_framebuffer` hands it; the window's is 0.
#include <epoxy/gl.h>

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

protected:
    /// Makes the context current and returns the framebuffer a width × height frame goes into.
    virtual GLuint target_framebuffer(int width, int height) = 0;
    /// Deletes every object this renderer made; the context must be current.
    void release();

private:
    struct Mesh {
        GLuint vao = 0, vbo = 0;
        int count = 0;
    };
    void ensure_scene_target(int width, int height);
    void draw_scene(const FrameDesc& d, int width, int height);
    void draw_ui(const FrameDesc& d);
    void upload_glyphs(const GlyphAtlas& atlas);
    void bind_instances(const Mesh& mesh, size_t first_instance);

    std::array<Mesh, static_cast<size_t>(Primitive::Count)> meshes_{};
    GLuint mesh_program_ = 0, particle_program_ = 0, ui_program_ = 0;
    GLuint instance_vbo_ = 0;
    GLuint particle_vao_ = 0, particle_quad_vbo_ = 0, particle_vbo_ = 0;
    GLuint ui_vao_ = 0, ui_vbo_ = 0;
    GLuint glyph_texture_ = 0;
    const GlyphAtlas* glyph_source_ = nullptr;
    uint64_t glyph_version_ = ~0ull;
    int glyph_width_ = 0, glyph_height_ = 0;
    GLuint scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
    int scene_width_ = 0, scene_height_ = 0;
    int last_width_ = 0, last_height_ = 0;
    GLuint last_target_ = 0;
    std::vector<float> instance_data_, particle_data_, ui_data_;
    bool initialised_ = false;
};

}  // namespace gs::render
