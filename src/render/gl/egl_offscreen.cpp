// An offscreen OpenGL 3.3 core context through EGL on Mesa's surfaceless platform: no window, no
// display server, so a headless run and a test take real pictures (llvmpipe without a GPU).
#include <epoxy/egl.h>

#include <cstdio>
#include <cstring>

#include "render/gl/gl_renderer.h"

namespace gs::render {

namespace {

std::string egl_error_text(const char* step) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", step, static_cast<unsigned>(eglGetError()));
    return buf;
}

class OffscreenBackend final : public GlRenderer {
public:
    OffscreenBackend(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~OffscreenBackend() override {
        if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            release();
            if (fbo_) {
                glDeleteFramebuffers(1, &fbo_);
                glDeleteRenderbuffers(1, &color_);
            }
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        // The display stays initialised: other backends of this process may still use it.
        eglDestroyContext(display_, context_);
    }
    bool make_current() { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }

protected:
    GLuint target_framebuffer(int width, int height) override {
        make_current();
        if (fbo_ && width == width_ && height == height_) return fbo_;
        if (!fbo_) {
            glGenFramebuffers(1, &fbo_);
            glGenRenderbuffers(1, &color_);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        width_ = width;
        height_ = height;
        return fbo_;
    }

private:
    EGLDisplay display_;
    EGLContext context_;
    GLuint fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_offscreen_backend(std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Backend> {
        if (error) *error = "offscreen OpenGL: " + why;
        return nullptr;
    };
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
        return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    // The extension's entry point: the core one needs a client of EGL 1.5, which is not a given.
    if (!std::strstr(extensions, "EGL_EXT_platform_base"))
        return fail("EGL has no platform displays (EGL_EXT_platform_base)");
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail(egl_error_text("eglGetPlatformDisplayEXT"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(egl_error_text("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(egl_error_text("eglBindAPI(OpenGL)"));
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &found) || found < 1) {
        // The frame goes to a framebuffer object, so a context of no config serves as well.
        const char* display_ext = eglQueryString(display, EGL_EXTENSIONS);
        if (!display_ext || !std::strstr(display_ext, "EGL_KHR_no_config_context"))
            return fail("no EGL config renders OpenGL");
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint context_attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT) return fail(egl_error_text("eglCreateContext(OpenGL 3.3 core)"));
    auto backend = std::make_unique<OffscreenBackend>(display, context);
    if (!backend->make_current()) return fail(egl_error_text("eglMakeCurrent"));
    std::string why;
    if (!backend->init(&why)) return fail(why);
    return backend;
}

}  // namespace gs::render
