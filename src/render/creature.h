#pragma once
// The rigs: a small skeleton and a low-polygon mesh generated onto it from primitives, each part
// bound to a bone (or blended between two along its length), in the spirit of the model table.
// The mesh is made once; a pose only moves the bones, and the GPU moves the vertices.
#include <string_view>
#include <vector>

#include "render/frame.h"

namespace gs::render {

/// A joint: its parent (-1 for the root, which comes first; parents always before children) and
/// where it stands in the rest pose, in model space (metres, +z the front, +y up, feet at 0).
struct Bone {
    const char* name;
    int parent;
    Vec3 head;
};

/// Triangles as interleaved position (xyz), tint (rgb), two bone indexes and the second bone's
/// weight: nine floats a vertex. The faces are flat, so no normals are carried.
struct SkinnedMeshData {
    static constexpr int kFloats = 9;
    std::vector<float> vertices;
    Vec3 bounds_min, bounds_max;  // rest pose
    int vertex_count() const { return static_cast<int>(vertices.size() / kFloats); }
};

/// The creature's bones, by index into creature_skeleton().
namespace creature {
enum BoneId : int {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    Jaw,
    ArmL,
    ForearmL,
    ArmR,
    ForearmR,
    ThighL,
    ShinL,
    FootL,
    ThighR,
    ShinR,
    FootR,
    Tail1,
    Tail2,
    Tail3,
    BoneCount
};
/// Where the claws of each hand end in the rest pose (model space): the point a swing strikes with.
Vec3 claw_tip(bool right);
}  // namespace creature

const std::vector<Bone>& rig_skeleton(Rig rig);
/// Made on first use and kept.
const SkinnedMeshData& rig_mesh(Rig rig);
/// "creature" names Rig::Creature; false for any other name.
bool rig_from_name(std::string_view name, Rig* rig);

}  // namespace gs::render
