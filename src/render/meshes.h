#pragma once
// The primitive meshes every scene model is built from: unit size, centred on the origin, low
// polygon with flat normals (each triangle carries its own), so that faces read as facets.
#include <vector>

#include "render/frame.h"

namespace gs::render {

/// Triangles as interleaved position (xyz) and normal (xyz), six floats a vertex.
struct MeshData {
    std::vector<float> vertices;
    int vertex_count() const { return static_cast<int>(vertices.size() / 6); }
};

/// Cube of side 1; sphere of diameter 1; cylinder of height 1 and diameter 1; capsule of height 1
/// (caps included) and diameter 0.5; plane of side 1 in x and z, facing +y and -y; disc of
/// diameter 1 in x and z, facing +y.
MeshData make_mesh(Primitive p);

}  // namespace gs::render
