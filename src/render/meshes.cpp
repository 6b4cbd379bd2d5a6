#include "render/meshes.h"

#include <cmath>

namespace gs::render {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
    MeshData mesh;
    // Convex shapes centred on the origin: a triangle faces outward when its normal points away
    // from the centre, so the winding is fixed here rather than at every call.
    void tri(Vec3 a, Vec3 b, Vec3 c, bool outward_check = true) {
        Vec3 n = cross(b - a, c - a);
        if (n.length() < 1e-9f) return;  // pole slivers of a ring with no area
        if (outward_check && dot(n, a + b + c) < 0) {
            std::swap(b, c);
            n = -n;
        }
        n = n.normalized();
        for (Vec3 v : {a, b, c}) mesh.vertices.insert(mesh.vertices.end(), {v.x, v.y, v.z, n.x, n.y, n.z});
    }
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        tri(a, b, c);
        tri(a, c, d);
    }
};

Vec3 ring_point(float radius, float y, int i, int segments) {
    float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
    return {radius * std::cos(t), y, radius * std::sin(t)};
}

// A solid of revolution given by its profile: (radius, height) from the bottom pole to the top one.
void lathe(Builder& b, const std::vector<std::pair<float, float>>& profile, int segments) {
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        auto [r0, y0] = profile[k];
        auto [r1, y1] = profile[k + 1];
        for (int i = 0; i < segments; ++i) {
            Vec3 a = ring_point(r0, y0, i, segments), bb = ring_point(r0, y0, i + 1, segments);
            Vec3 c = ring_point(r1, y1, i + 1, segments), d = ring_point(r1, y1, i, segments);
            if (r0 < 1e-6f) b.tri(a, c, d);
            else if (r1 < 1e-6f) b.tri(a, bb, c);
            else b.quad(a, bb, c, d);
        }
    }
}

}  // namespace

MeshData make_mesh(Primitive p) {
    Builder b;
    switch (p) {
        case Primitive::Cube: {
            const float h = 0.5f;
            Vec3 v[8];
            for (int i = 0; i < 8; ++i) v[i] = {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (auto& f : faces) b.quad(v[f[0]], v[f[1]], v[f[2]], v[f[3]]);
            break;
        }
        case Primitive::Sphere: {
            std::vector<std::pair<float, float>> profile;
            const int rings = 8;
            for (int k = 0; k <= rings; ++k) {
                float a = -kPi / 2 + kPi * static_cast<float>(k) / rings;
                profile.push_back({0.5f * std::cos(a), 0.5f * std::sin(a)});
            }
            profile.front().first = profile.back().first = 0;
            lathe(b, profile, 12);
            break;
        }
        case Primitive::Capsule: {
            // Hemispheres of radius 0.25 above and below a straight middle: 1 tall, 0.5 wide.
            std::vector<std::pair<float, float>> profile;
            const float r = 0.25f, middle = 0.25f;
            for (int k = 0; k <= 3; ++k) {
                float a = -kPi / 2 + (kPi / 2) * static_cast<float>(k) / 3;
                profile.push_back({r * std::cos(a), -middle + r * std::sin(a)});
            }
            for (int k = 0; k <= 3; ++k) {
                float a = (kPi / 2) * static_cast<float>(k) / 3;
                profile.push_back({r * std::cos(a), middle + r * std::sin(a)});
            }
            profile.front().first = profile.back().first = 0;
            lathe(b, profile, 10);
            break;
        }
        case Primitive::Cylinder: lathe(b, {{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0, 0.5f}}, 12); break;
        case Primitive::Plane: {
            Vec3 a{-0.5f, 0, -0.5f}, c{0.5f, 0, 0.5f}, d{-0.5f, 0, 0.5f}, e{0.5f, 0, -0.5f};
            // Both faces, wound by hand: the centre lies in the plane, so the outward test cannot tell.
            b.tri(a, d, c, false);
            b.tri(a, c, e, false);
            b.tri(a, c, d, false);
            b.tri(a, e, c, false);
            break;
        }
        case Primitive::Disc: {
            // A mark on the ground tens of metres across, seen from a few metres up: its rim must
            // read as a circle there, where the solids' few sides would show as straight runs.
            // Only its face is drawn, so it costs about what the twelve-sided cylinder did.
            const int segments = 64;
            const Vec3 centre{0, 0, 0};
            for (int i = 0; i < segments; ++i)
                b.tri(centre, ring_point(0.5f, 0, i + 1, segments), ring_point(0.5f, 0, i, segments), false);
            break;
        }
        case Primitive::Count: break;
    }
    return b.mesh;
}

}  // namespace gs::render
