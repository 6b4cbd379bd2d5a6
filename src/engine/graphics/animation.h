#pragma once
// The animators' poses: what each trigger plays on a rig and how the walk and run cycles follow
// the ground speed. Worked out only when a frame is drawn; the animator's own per-frame update
// keeps just the speed and the distance walked, so a headless run pays for no pose.
#include <array>

#include "platform/render.h"
#include "render/frame.h"

namespace gs::engine {

/// What a pose is worked out from: the animator's state at one moment.
struct AnimationInput {
    double now = 0;     // game seconds
    float speed = 0;    // metres per second over the ground, smoothed
    double cycles = 0;  // locomotion cycles walked so far (two steps each)
    // When each action last started, in game seconds; negative when it never did.
    double attack = -1, roll = -1, blast = -1, hit = -1, die = -1;
    float attack_hit = 0.15f;    // seconds into the attack when the blow lands
    float attack_length = 0.6f;  // seconds the attack lasts
};

/// Bones in model space: each one's rotation from its rest pose and where its joint stands.
struct Pose {
    int count = 0;
    std::array<Quat, render::kMaxBones> rotation{};
    std::array<Vec3, render::kMaxBones> head{};
    /// A point fixed to bone `bone` given where it is in the rest pose.
    Vec3 place(int bone, Vec3 rest_point) const;
};

/// Metres a whole cycle (two steps) covers at a ground speed: the walk's short stride blending into
/// the run's long one. A cycle advances by the distance walked over this, so a planted foot keeps
/// its place on the ground at every speed.
float locomotion_stride(float speed);
/// The animator's state now.
AnimationInput animation_input(const Animator& animator);
/// The creature rig's pose for that state.
Pose creature_pose(const AnimationInput& in);
/// The bone matrices of a pose (rest to posed, model space) into `out`, one per bone.
void skin_matrices(render::Rig rig, const Pose& pose, render::Mat4* out);

}  // namespace gs::engine
