#pragma once
// What can be left out of a pass: a mesh whose bounding sphere lies wholly outside the volume the
// pass draws (the camera's view, or the box the sun's depth map covers) changes no pixel of it.
#include "render/frame.h"

namespace gs::render {

struct Sphere {
    Vec3 centre;
    float radius = 0;
};

/// The six planes of a view-projection's clip volume, facing inward.
struct Frustum {
    float planes[6][4] = {};
    static Frustum of(const Mat4& view_projection);
    /// False only when the sphere lies wholly outside one of the planes.
    bool touches(const Sphere& s) const;
};

/// A sphere that holds the primitive as the matrix places it.
Sphere bounding_sphere(Primitive mesh, const Mat4& model);
/// A sphere that holds a rig in any pose as the matrix places it.
Sphere bounding_sphere(Rig rig, const Mat4& model);
/// Metres: a bounding sphere this large or larger is a building or ground, never cut away.
constexpr float kCutawayRadius = 4.5f;
/// Whether `b` is small and hides part of a figure (a sphere of `focus_radius` round `focus`) from
/// `eye`: it reaches into the cone from the eye to the figure, short of the figure itself.
bool blocks_sight(const Sphere& b, Vec3 eye, Vec3 focus, float focus_radius);

}  // namespace gs::render
