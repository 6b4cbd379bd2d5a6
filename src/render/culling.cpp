#include "render/culling.h"

#include <algorithm>
#include <cmath>

#include "render/creature.h"

namespace gs::render {

namespace {

float column_length(const Mat4& m, int c) {
    const float* v = &m.m[c * 4];
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float largest_scale(const Mat4& m) { return std::max({column_length(m, 0), column_length(m, 1), column_length(m, 2)}); }

Vec3 transform(const Mat4& m, Vec3 p) {
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

}  // namespace

Frustum Frustum::of(const Mat4& vp) {
    // Each plane is the last row of the matrix plus or minus one of the others (clip space's
    // -w <= x, y, z <= w), read off a column-major matrix.
    auto row = [&](int r, int c) { return vp.m[c * 4 + r]; };
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        const int axis = i / 2;
        const float sign = i % 2 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; ++c) f.planes[i][c] = row(3, c) + sign * row(axis, c);
    }
    return f;
}

bool Frustum::touches(const Sphere& s) const {
    for (const auto& p : planes) {
        float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (p[0] * s.centre.x + p[1] * s.centre.y + p[2] * s.centre.z + p[3] < -s.radius * n) return false;
    }
    return true;
}

Sphere bounding_sphere(Primitive mesh, const Mat4& model) {
    // Unit primitives: the cube's corners lie furthest out; the capsule and the sphere reach 0.5.
    float local = 0.5f;
    if (mesh == Primitive::Cube) local = 0.8661f;
    else if (mesh == Primitive::Cylinder || mesh == Primitive::Plane) local = 0.7072f;
    return {{model.m[12], model.m[13], model.m[14]}, local * largest_scale(model)};
}

Sphere bounding_sphere(Rig rig, const Mat4& model) {
    const SkinnedMeshData& mesh = rig_mesh(rig);
    Vec3 centre = (mesh.bounds_min + mesh.bounds_max) * 0.5f;
    // Room for the limbs to reach past the rest pose's box.
    constexpr float kPoseReach = 2.0f;
    float radius = (mesh.bounds_max - mesh.bounds_min).length() * 0.5f + kPoseReach;
    return {transform(model, centre), radius * largest_scale(model)};
}

bool blocks_sight(const Sphere& b, Vec3 eye, Vec3 focus, float focus_radius) {
    if (b.radius >= kCutawayRadius) return false;
    Vec3 way = focus - eye;
    const float whole = way.length();
    const float reach = whole - focus_radius;  // what stands beside the figure, or behind it, stays
    if (reach <= 0) return false;
    way = way / whole;
    const Vec3 to = b.centre - eye;
    const float along = std::clamp(dot(to, way), 0.0f, reach);
    // The cone widens from the eye to the figure's width where it stands.
    return (to - way * along).length() < b.radius + focus_radius * along / whole;
}

}  // namespace gs::render
