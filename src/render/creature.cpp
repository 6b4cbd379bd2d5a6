/*
 * Builds the creature's model in code: a table of bones at their rest positions, and one skinned
 * vertex list made from simple primitives tied to those bones. creature_parts() lists the pieces,
 * taking many limb ends from the bone table, so moving a joint there moves the limbs drawn to it.
 * build() bakes each piece into model space and stores tint, two bone indices and a blend weight
 * per vertex. The table is indexed by the bone constants, so its order has to follow theirs.
 */
#include "render/creature.h"

#include <algorithm>
#include <cmath>

#include "render/meshes.h"

namespace gs::render {

namespace {

using namespace creature;

// Left is +x. The legs stand with their knees bent forward, so a stride can reach out without
// straightening them; the arms hang forward of the chest, ready to swing.
const std::vector<Bone> kCreatureBones = {
    {"hips", -1, {0, 2.6f, 0}},
    {"spine", Hips, {0, 3.2f, 0.1f}},
    {"chest", Spine, {0, 3.9f, 0.3f}},
    {"neck", Chest, {0, 4.6f, 0.6f}},
    {"head", Neck, {0, 5.0f, 0.9f}},
    {"jaw", Head, {0, 4.85f, 1.3f}},
    {"arm.L", Chest, {1.3f, 4.2f, 0.5f}},
    {"forearm.L", ArmL, {1.65f, 3.45f, 0.9f}},
    {"arm.R", Chest, {-1.3f, 4.2f, 0.5f}},
    {"forearm.R", ArmR, {-1.65f, 3.45f, 0.9f}},
    {"thigh.L", Hips, {0.8f, 2.55f, 0}},
    {"shin.L", ThighL, {0.8f, 1.3f, 0.6f}},
    {"foot.L", ShinL, {0.8f, 0.25f, 0}},
    {"thigh.R", Hips, {-0.8f, 2.55f, 0}},
    {"shin.R", ThighR, {-0.8f, 1.3f, 0.6f}},
    {"foot.R", ShinR, {-0.8f, 0.25f, 0}},
    {"tail.1", Hips, {0, 2.6f, -0.8f}},
    {"tail.2", Tail1, {0, 2.0f, -2.2f}},
    {"tail.3", Tail2, {0, 1.4f, -3.4f}},
};
// Checks the constant, not the table's length; a new bone needs both its constant and its row.
static_assert(BoneCount <= kMaxBones);

// Tints multiply the renderer's colour (the monster's green).
constexpr Vec3 kSkin{1, 1, 1}, kBelly{1.6f, 1.5f, 1.0f}, kClaw{0.75f, 0.72f, 0.65f}, kEyes{3.0f, 2.0f, 0.0f},
    kSpines{2.2f, 1.6f, 0.7f}, kMouth{1.8f, 0.6f, 0.6f}, kDark{0.7f, 0.7f, 0.7f};

struct Part {
    Primitive primitive;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    Vec3 tint;
    int bone;
    int blend_bone = -1;  // vertices move over to this one along the part's own y
    // Measured on the unscaled primitive, so the range keeps its proportion whatever the part's
    // scale.
    float blend_from = -0.5f, blend_to = 0.5f;
};

// Shortest rotation turning a onto b. The cross product and 1 + dot, normalised, give the
// half-angle quaternion directly: +y to +z gives (1, 0, 0, 1) / sqrt 2, a quarter turn about x.
Quat from_to(Vec3 a, Vec3 b) {
    a = a.normalized();
    b = b.normalized();
    Vec3 c = cross(a, b);
    float w = 1 + dot(a, b);
    // Opposite directions leave a zero cross product and no axis, so a half turn is made about a
    // perpendicular one, crossing with whichever of x or y is not nearly parallel to a.
    if (w < 1e-5f) return Quat::angle_axis(180, std::abs(a.x) < 0.9f ? cross(a, {1, 0, 0}) : cross(a, {0, 1, 0}));
    float n = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + w * w);
    return {c.x / n, c.y / n, c.z / n, w / n};
}

// A capsule from one joint to the next, `width` across; its round ends reach past both joints by
// half the width, so neighbouring parts overlap and a bent joint shows no gap.
Part limb(Vec3 from, Vec3 to, float width, int bone, Vec3 tint = kSkin, int blend_bone = -1) {
    Vec3 d = to - from;
    // The unit capsule counts as 0.5 across and 1 tall, hence this division here but not for the
    // length: a width of 1.15 gives a scale of 2.3.
    float s = width / 0.5f;
    return {Primitive::Capsule,
            (from + to) * 0.5f,
            from_to({0, 1, 0}, d),
            {s, d.length() + width, s},
            tint,
            bone,
            blend_bone,
            0.1f,
            0.5f};
}

// Leaves the blend fields at their defaults, so the whole part follows one bone rigidly.
Part solid(Primitive p, Vec3 at, Vec3 degrees, Vec3 scale, int bone, Vec3 tint = kSkin) {
    return {p, at, Quat::euler(degrees), scale, tint, bone};
}

std::vector<Part> creature_parts() {
    const auto& b = kCreatureBones;
    std::vector<Part> parts;
    // Body: hips, belly and chest, the belly blending from the spine into the chest.
    parts.push_back(solid(Primitive::Sphere, {0, 2.65f, -0.1f}, {}, {2.3f, 1.9f, 2.3f}, Hips));
    Part belly{Primitive::Sphere, {0, 3.35f, 0.15f}, {}, {2.5f, 2.4f, 2.2f}, kSkin, Spine, Chest, -0.1f, 0.4f};
    parts.push_back(belly);
    parts.push_back(solid(Primitive::Sphere, {0, 4.05f, 0.35f}, {}, {2.5f, 1.9f, 2.0f}, Chest));
    // Its blend range sits lower than the belly's because its centre and height differ; both cross
    // to the chest over roughly the same heights, about 3 to 4.3, so they bend together.
    Part plate{Primitive::Sphere,
               {0, 3.45f, 0.85f},
               Quat::euler({10, 0, 0}),
               {1.7f, 2.5f, 0.9f},
               kBelly,
               Spine,
               Chest,
               -0.2f,
               0.3f};
    parts.push_back(plate);
    // Neck and head.
    parts.push_back(limb(b[Chest].head + Vec3{0, 0.3f, 0.1f}, b[Head].head, 1.1f, Neck, kSkin));
    parts.push_back(solid(Primitive::Cube, {0, 5.2f, 1.15f}, {8, 0, 0}, {1.3f, 1.0f, 1.5f}, Head));
    parts.push_back(solid(Primitive::Cube, {0, 5.05f, 2.0f}, {4, 0, 0}, {1.0f, 0.55f, 0.9f}, Head));
    parts.push_back(solid(Primitive::Cube, {0.42f, 5.45f, 1.62f}, {}, {0.28f, 0.2f, 0.14f}, Head, kEyes));
    parts.push_back(solid(Primitive::Cube, {-0.42f, 5.45f, 1.62f}, {}, {0.28f, 0.2f, 0.14f}, Head, kEyes));
    parts.push_back(solid(Primitive::Cube, {0.4f, 5.72f, 1.2f}, {-30, 0, 0}, {0.2f, 0.45f, 0.2f}, Head, kSpines));
    parts.push_back(solid(Primitive::Cube, {-0.4f, 5.72f, 1.2f}, {-30, 0, 0}, {0.2f, 0.45f, 0.2f}, Head, kSpines));
    // The one piece on the jaw bone, so it can swing while the snout above stays with the head.
    parts.push_back(solid(Primitive::Cube, {0, 4.72f, 1.85f}, {}, {0.95f, 0.28f, 1.2f}, Jaw, kMouth));
    // Arms: upper arm, forearm, and claws on the hand.
    for (bool right : {false, true}) {
        const int arm = right ? ArmR : ArmL, fore = right ? ForearmR : ForearmL;
        const float sx = right ? -1.0f : 1.0f;
        Vec3 hand{sx * 1.75f, 3.2f, 1.75f};
        parts.push_back(limb(b[arm].head, b[fore].head, 0.85f, arm));
        parts.push_back(limb(b[fore].head, hand, 0.7f, fore));
        // There is no hand bone: the claws ride on the forearm, spaced 0.2 apart around the middle
        // one.
        for (int k = -1; k <= 1; ++k)
            parts.push_back(solid(Primitive::Cube, hand + Vec3{sx * 0.05f + 0.2f * static_cast<float>(k), -0.05f, 0.3f},
                                  {20, 0, 0}, {0.14f, 0.16f, 0.5f}, fore, kClaw));
    }
    // Legs: thigh, shin, and a clawed foot flat on the ground.
    for (bool right : {false, true}) {
        const int thigh = right ? ThighR : ThighL, shin = right ? ShinR : ShinL, foot = right ? FootR : FootL;
        const float sx = right ? -1.0f : 1.0f;
        parts.push_back(limb(b[thigh].head, b[shin].head, 1.15f, thigh));
        parts.push_back(limb(b[shin].head, b[foot].head, 0.8f, shin));
        // Centred at half its height (0.15 of 0.3), which puts the sole at y = 0; the claws below
        // do the same with 0.1 of 0.2.
        parts.push_back(solid(Primitive::Cube, {sx * 0.8f, 0.15f, 0.35f}, {}, {0.85f, 0.3f, 1.3f}, foot, kDark));
        for (int k = -1; k <= 1; ++k)
            parts.push_back(solid(Primitive::Cube, {sx * 0.8f + 0.28f * static_cast<float>(k), 0.1f, 1.1f}, {},
                                  {0.16f, 0.2f, 0.4f}, foot, kClaw));
    }
    // Tail, tapering, each piece bending with its own bone.
    parts.push_back(limb(b[Tail1].head, b[Tail2].head, 1.3f, Tail1));
    parts.push_back(limb(b[Tail2].head, b[Tail3].head, 0.9f, Tail2));
    parts.push_back(limb(b[Tail3].head, {0, 1.0f, -4.5f}, 0.5f, Tail3));
    // The spines down the back, on the bone under each.
    const std::pair<Vec3, int> spines[] = {{{0, 4.95f, -0.1f}, Chest}, {{0, 4.35f, -0.7f}, Chest},
                                           {{0, 3.5f, -1.0f}, Spine},  {{0, 2.85f, -1.55f}, Tail1},
                                           {{0, 2.2f, -2.45f}, Tail2}, {{0, 1.6f, -3.5f}, Tail3}};
    float size = 0.8f;
    for (auto [at, bone] : spines) {
        // The 45 degree turn stands the square side on its corner, so an edge points up as a
        // ridge. Sizes shrink from 0.8 to about 0.42 at the last.
        parts.push_back(solid(Primitive::Cube, at, {45, 0, 0}, {0.22f, size, size}, bone, kSpines));
        size *= 0.88f;
    }
    return parts;
}

float smooth01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

SkinnedMeshData build(const std::vector<Part>& parts) {
    SkinnedMeshData out;
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Part& p : parts) {
        MeshData unit = make_mesh(p.primitive);
        for (int v = 0; v < unit.vertex_count(); ++v) {
            const float* in = &unit.vertices[static_cast<size_t>(v) * 6];
            Vec3 local{in[0], in[1], in[2]};
            // Scale comes first, along the part's own axes, then rotation, then position; another
            // order would skew or displace tilted parts.
            Vec3 at = p.position + p.rotation.rotate(local.scaled(p.scale));
            float w = 0;
            // Weight of the second bone. For the belly (-0.1 to 0.4), a local y of 0.15 is halfway
            // and gives 0.5; the floor on the divisor guards against an empty range.
            if (p.blend_bone >= 0) w = smooth01((local.y - p.blend_from) / std::max(p.blend_to - p.blend_from, 1e-3f));
            // Nine floats per vertex. An unblended part repeats its own bone as the second, so -1
            // never reaches the vertex data.
            out.vertices.insert(out.vertices.end(),
                                {at.x, at.y, at.z, p.tint.x, p.tint.y, p.tint.z, static_cast<float>(p.bone),
                                 static_cast<float>(p.blend_bone >= 0 ? p.blend_bone : p.bone), w});
            lo = {std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z)};
            hi = {std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z)};
        }
    }
    // These bounds cover the rest pose only; a posed limb can reach outside them.
    out.bounds_min = lo;
    out.bounds_max = hi;
    return out;
}

}  // namespace

// Set by hand to match the middle claw in creature_parts(): x is 1.75 + 0.05, y is 3.2 - 0.05, and
// z lies near the claw's front end. Move it whenever the hand moves.
Vec3 creature::claw_tip(bool right) { return {right ? -1.8f : 1.8f, 3.15f, 2.25f}; }

const std::vector<Bone>& rig_skeleton(Rig) { return kCreatureBones; }

const SkinnedMeshData& rig_mesh(Rig) {
    // Built on the first call and kept until exit. It reads the bone table, so it must not be
    // called from another file's static initialisers, which may run before that table exists.
    static const SkinnedMeshData mesh = build(creature_parts());
    return mesh;
}

bool rig_from_name(std::string_view name, Rig* rig) {
    if (name != "creature") return false;
    *rig = Rig::Creature;
    // On an unknown name *rig is left untouched, so callers must check the result.
    return true;
}

}  // namespace gs::render
