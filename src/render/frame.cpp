/*
 * Holds the arithmetic shared by whatever draws a frame: placing models, turning a camera into
 * matrices and a letterboxed viewport, and repacking pictures that were read back. A world point
 * goes through view_matrix, then projection_matrix; world_to_screen repeats that path by hand for
 * one point, so a change to the camera conventions must be made in both. The functions keep no
 * state between calls.
 */
#include "render/frame.h"

#include <cmath>

namespace gs::render {

Mat4 Mat4::trs(Vec3 p, Quat q, Vec3 s) {
    Vec3 ax = q.rotate({1, 0, 0}) * s.x, ay = q.rotate({0, 1, 0}) * s.y, az = q.rotate({0, 0, 1}) * s.z;
    Mat4 r;
    // Four columns: the rotated, scaled axes, then the position. A point is therefore scaled
    // first, then turned, then moved.
    float v[16] = {ax.x, ax.y, ax.z, 0, ay.x, ay.y, ay.z, 0, az.x, az.y, az.z, 0, p.x, p.y, p.z, 1};
    for (int i = 0; i < 16; ++i) r.m[i] = v[i];
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // Column-major product: `o` acts on a point first, then this matrix, which is why
            // callers write projection * view.
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

Picture to_picture(const RawPicture& raw) {
    Picture p;
    p.width = raw.width;
    p.height = raw.height;
    const size_t w = static_cast<size_t>(raw.width), h = static_cast<size_t>(raw.height);
    // A buffer too short for its stated size yields an empty 0 × 0 picture, not a partial one.
    if (raw.rgba.size() < w * h * 4) return {};
    p.rgb.resize(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        // Flips the rows: with h = 3, output row 0 reads input row 2.
        const uint8_t* in = &raw.rgba[(h - 1 - y) * w * 4];
        uint8_t* out = &p.rgb[y * w * 3];
        for (size_t x = 0; x < w; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return p;
}

RawPicture Backend::read_raw(std::vector<uint8_t> buffer) {
    Picture p = read_pixels();
    RawPicture raw;
    // Moving the buffer in keeps its capacity, so the resize below allocates only when it is too
    // small.
    raw.rgba = std::move(buffer);
    raw.width = p.width;
    raw.height = p.height;
    const size_t w = static_cast<size_t>(p.width), h = static_cast<size_t>(p.height);
    raw.rgba.resize(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* in = &p.rgb[(y * w + x) * 3];
            uint8_t* out = &raw.rgba[((h - 1 - y) * w + x) * 4];
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    return raw;
}

const char* pass_name(DrawStats::Pass pass) {
    static const char* const names[DrawStats::PassCount] = {"prepare",     "shadow_map", "clear", "skinned", "opaque",
                                                            "see_through", "particles",  "blit",  "ui"};
    return pass < DrawStats::PassCount ? names[pass] : "?";
}

Viewport viewport_for(const CameraDesc& camera, int width, int height) {
    if (camera.aspect <= 0 || width <= 0 || height <= 0) return {0, 0, width, height};
    float target = static_cast<float>(width) / static_cast<float>(height);
    // Bars at the sides: 1920 × 1080 at aspect 4/3 gives w = 1440 and x = 240.
    if (target > camera.aspect) {
        int w = static_cast<int>(std::lround(height * camera.aspect));
        return {(width - w) / 2, 0, w, height};
    }
    int h = static_cast<int>(std::lround(width / camera.aspect));
    return {0, (height - h) / 2, width, h};
}

Mat4 view_matrix(const CameraDesc& camera) {
    Quat inv = camera.rotation.inverse();
    Vec3 ax = inv.rotate({1, 0, 0}), ay = inv.rotate({0, 1, 0}), az = inv.rotate({0, 0, 1});
    Vec3 t = inv.rotate(-camera.position);
    Mat4 r;
    float v[16] = {ax.x, ax.y, ax.z, 0, ay.x, ay.y, ay.z, 0, az.x, az.y, az.z, 0, t.x, t.y, t.z, 1};
    for (int i = 0; i < 16; ++i) r.m[i] = v[i];
    return r;
}

Mat4 projection_matrix(const CameraDesc& camera, float aspect) {
    // Degrees over 360 times pi is half the angle in radians: 90 degrees gives f = 1.
    float f = 1.0f / std::tan(camera.fov_y_degrees * 3.14159265358979f / 360.0f);
    float n = camera.near_plane, fa = camera.far_plane;
    Mat4 r;
    // The lone 1 copies camera z into w, so the perspective divide is by distance forward.
    float v[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (fa - n), 1, 0, 0, -2 * fa * n / (fa - n), 0};
    for (int i = 0; i < 16; ++i) r.m[i] = v[i];
    return r;
}

bool world_to_screen(const CameraDesc& camera, int width, int height, Vec3 world, float* x, float* y) {
    Vec3 c = camera.rotation.inverse().rotate(world - camera.position);
    // Also keeps the division by c.z below away from zero; `x` and `y` stay unwritten. A point off
    // to the side still returns true, with pixels outside the viewport.
    if (c.z <= camera.near_plane) return false;
    Viewport vp = viewport_for(camera, width, height);
    float aspect = vp.height > 0 ? static_cast<float>(vp.width) / static_cast<float>(vp.height) : 1;
    float f = 1.0f / std::tan(camera.fov_y_degrees * 3.14159265358979f / 360.0f);
    float nx = c.x * f / (aspect * c.z), ny = c.y * f / c.z;
    *x = vp.x + (nx + 1) * 0.5f * vp.width;
    *y = vp.y + (1 - ny) * 0.5f * vp.height;
    return true;
}

}  // namespace gs::render
