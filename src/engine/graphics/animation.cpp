// The creature's clips, written as poses of a few bones (degrees) weighted by envelopes over time
// and added together: idle breathing always, the walk and run cycles by speed, then the actions
// (swing, stomp, blast, flinch, death) by how far each has run. The legs are placed by where the
// feet should stand, not by angles: a two-bone reach from hip to foot, so a planted foot stays put.
#include "engine/graphics/animation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "render/creature.h"

namespace gs::engine {

namespace {

using namespace render::creature;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

// Walk and run: a whole cycle's length, how high a foot lifts, how far the hips dip, how far the
// body leans in and how wide the arms swing. The run takes over between these speeds.
constexpr float kWalkStride = 3.0f, kRunStride = 4.4f;
constexpr float kRunFrom = 2.5f, kRunAt = 7.0f;
// The stomp's foot lands when the game puts its effect down, this long after the trigger.
constexpr float kStompLands = 0.7f;

float smooth01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float mix(float a, float b, float t) { return a + (b - a) * t; }
Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// A weight over time through (time, value) keys, eased between each two; held before the first
// and after the last. The value at a key's time is exactly the key's.
float envelope(float t, std::initializer_list<std::pair<float, float>> keys) {
    const auto* k = keys.begin();
    if (t <= k->first) return k->second;
    for (; k + 1 != keys.end(); ++k) {
        const auto& [t0, v0] = k[0];
        const auto& [t1, v1] = k[1];
        if (t <= t1) return mix(v0, v1, smooth01(t1 > t0 ? (t - t0) / (t1 - t0) : 1));
    }
    return k->second;
}

// Degrees per bone (x tips the bone's up forward, y turns it left to right about its up, z tips
// its up toward its right), and the hips' offset in metres.
struct Layer {
    std::array<Vec3, BoneCount> deg{};
    Vec3 hips_offset;
    void add(const Layer& o, float w) {
        if (w == 0) return;
        for (int i = 0; i < BoneCount; ++i) deg[i] += o.deg[i] * w;
        hips_offset += o.hips_offset * w;
    }
};

Quat from_to(Vec3 a, Vec3 b) {
    a = a.normalized();
    b = b.normalized();
    Vec3 c = cross(a, b);
    float w = 1 + dot(a, b);
    if (w < 1e-5f) return Quat::angle_axis(180, {1, 0, 0});
    float n = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + w * w);
    return {c.x / n, c.y / n, c.z / n, w / n};
}

// Hip to foot over two bones of lengths l1 and l2, the knee bending toward `pole`: where the knee
// and the foot end up (the foot short of the target when it lies out of reach).
void reach(Vec3 hip, Vec3 target, float l1, float l2, Vec3 pole, Vec3* knee, Vec3* foot) {
    Vec3 d = target - hip;
    float len = std::max(d.length(), 1e-4f);
    Vec3 u = d / len;
    float dist = std::clamp(len, std::abs(l1 - l2) + 0.01f, (l1 + l2) * 0.999f);
    Vec3 v = pole - u * dot(pole, u);
    v = v.length() > 1e-4f ? v.normalized() : Vec3{0, 0, 1};
    float c = std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.0f, 1.0f);
    float s = std::sqrt(1 - c * c);
    *knee = hip + (u * c + v * s) * l1;
    *foot = hip + u * dist;
}

struct Locomotion {
    float weight, stride, lift, bob, lean, arms, crouch;
};

Locomotion locomotion(float speed) {
    float run = smooth01((speed - kRunFrom) / (kRunAt - kRunFrom));
    return {smooth01((speed - 0.15f) / (1.2f - 0.15f)),
            mix(kWalkStride, kRunStride, run),
            mix(0.35f, 0.7f, run),
            mix(0.08f, 0.2f, run),
            mix(4.0f, 12.0f, run),
            mix(16.0f, 32.0f, run),
            mix(0.0f, 0.12f, run)};
}

// Where a foot sets down over its cycle, relative to the rest foot: half the cycle planted and
// going back under the body as fast as the body goes forward, half in the air coming forward.
Vec3 step_offset(float phase, const Locomotion& m) {
    phase -= std::floor(phase);
    if (phase < 0.5f) return {0, 0, m.stride * (0.25f - phase)};
    float s = (phase - 0.5f) * 2;
    return {0, m.lift * std::sin(kPi * s), m.stride * (-0.25f + 0.5f * smooth01(s))};
}

}  // namespace

Vec3 Pose::place(int bone, Vec3 rest_point) const {
    const Vec3 rest = render::rig_skeleton(render::Rig::Creature)[static_cast<size_t>(bone)].head;
    return head[static_cast<size_t>(bone)] + rotation[static_cast<size_t>(bone)].rotate(rest_point - rest);
}

float locomotion_stride(float speed) { return locomotion(speed).stride; }

AnimationInput animation_input(const Animator& a) {
    AnimationInput in;
    in.now = time::now();
    in.speed = a.ground_speed();
    in.cycles = a.cycles();
    in.attack = a.trigger_time("Attack");
    in.roll = a.trigger_time("Roll");
    in.blast = a.trigger_time("Blast");
    in.hit = a.trigger_time("Hit");
    in.die = a.trigger_time("Die");
    in.attack_hit = a.get_float("AttackHitTime", in.attack_hit);
    in.attack_length = a.get_float("AttackLength", in.attack_length);
    return in;
}

Pose creature_pose(const AnimationInput& in) {
    const auto& bones = render::rig_skeleton(render::Rig::Creature);
    const float t = static_cast<float>(std::fmod(in.now, 1000.0));
    auto since = [&](double start) { return start < 0 ? -1.0f : static_cast<float>(in.now - start); };
    Layer pose;

    // Death first: it takes over from everything else as the body goes down.
    const float tdie = since(in.die);
    const float fall = tdie < 0 ? 0 : envelope(tdie, {{0.2f, 0}, {1.3f, 1}});
    const float alive = 1 - fall;

    // Idle: breathing, a slow look around, the tail swaying.
    const Locomotion m = locomotion(in.speed);
    {
        Layer idle;
        float breath = std::sin(kTwoPi * t / 3.2f);
        idle.deg[Chest] = {1.5f * breath, 0, 0};
        idle.deg[ArmL] = idle.deg[ArmR] = {-2.5f * breath, 0, 0};
        idle.deg[Head] = {0, 10 * std::sin(kTwoPi * t / 7) * (1 - m.weight), 0};
        idle.deg[Jaw] = {2.0f + 2.0f * breath, 0, 0};
        for (int i = 0; i < 3; ++i) idle.deg[Tail1 + i] = {0, 5 * std::sin(kTwoPi * t / 4 - 0.7f * i), 0};
        pose.add(idle, alive);
    }

    // Walk and run: the body's share of the cycle; the feet follow below.
    const float phase = static_cast<float>(in.cycles - std::floor(in.cycles));
    const float swing = std::cos(kTwoPi * phase);
    {
        Layer walk;
        walk.hips_offset = {0, -m.bob * (0.5f + 0.5f * std::cos(2 * kTwoPi * phase)) - m.crouch, 0};
        walk.deg[Hips] = {m.lean * 0.5f, -6 * swing, 0};
        walk.deg[Spine] = {m.lean * 0.5f, 4 * swing, 0};
        walk.deg[Chest] = {0, 5 * swing, 0};
        walk.deg[Head] = {-m.lean, -3 * swing, 0};
        walk.deg[ArmL] = {m.arms * swing, 0, 0};
        walk.deg[ArmR] = {-m.arms * swing, 0, 0};
        walk.deg[ForearmL] = walk.deg[ForearmR] = {-10, 0, 0};
        for (int i = 0; i < 3; ++i)
            walk.deg[Tail1 + i] = {-m.lean * 0.3f, (6 + 3.0f * i) * std::sin(kTwoPi * phase - 0.6f * i), 0};
        pose.add(walk, m.weight * alive);
    }

    // The swing: wound up with the right arm high and back, then struck forward and across with the
    // chest turned into it, reaching its hit pose exactly when the blow lands.
    float stomp_raise = 0, stomp_slam = 0;
    if (float ta = since(in.attack); ta >= 0) {
        const float hit = std::max(in.attack_hit, 0.01f), len = std::max(in.attack_length, hit + 0.05f);
        Layer windup, strike;
        windup.deg[ArmR] = {-115, 0, -10};
        windup.deg[ForearmR] = {-50, 0, 0};
        windup.deg[Chest] = {-8, -18, 0};
        windup.deg[Head] = {-5, 0, 0};
        strike.deg[ArmR] = {-50, 0, 10};
        strike.deg[ForearmR] = {-8, 0, 0};
        strike.deg[Chest] = {14, 28, 0};
        strike.deg[Spine] = {6, 0, 0};
        strike.deg[Head] = {8, 0, 0};
        strike.deg[Jaw] = {20, 0, 0};
        strike.deg[ArmL] = {25, 0, 0};
        pose.add(windup, alive * envelope(ta, {{0, 0}, {0.55f * hit, 1}, {hit, 0}}));
        pose.add(strike,
                 alive * envelope(ta, {{0.55f * hit, 0}, {hit, 1}, {hit + 0.35f * (len - hit), 0.7f}, {len, 0}}));
    }

    // The stomp: the right knee drawn up high, then the foot slammed down as the effect lands.
    if (float tr = since(in.roll); tr >= 0) {
        Layer raise, slam;
        raise.deg[Hips] = {0, 0, -6};
        raise.deg[Chest] = {-10, 0, 0};
        raise.deg[ArmL] = {0, 0, 35};
        raise.deg[ArmR] = {0, 0, -35};
        raise.deg[Head] = {-15, 0, 0};
        slam.hips_offset = {0, -0.45f, 0};
        slam.deg[Chest] = {18, 0, 0};
        slam.deg[Spine] = {8, 0, 0};
        slam.deg[ArmL] = slam.deg[ArmR] = {-30, 0, 0};
        slam.deg[Head] = {10, 0, 0};
        slam.deg[Jaw] = {25, 0, 0};
        slam.deg[Tail1] = {10, 0, 0};
        stomp_raise = alive * envelope(tr, {{0, 0}, {0.45f, 1}, {kStompLands, 0}});
        stomp_slam = alive * envelope(tr, {{0.45f, 0}, {kStompLands, 1}, {1.0f, 0.8f}, {1.5f, 0}});
        pose.add(raise, stomp_raise);
        pose.add(slam, stomp_slam);
    }

    // The blast: rearing back with the arms thrown wide and the jaws open, shaking with the roar.
    if (float tb = since(in.blast); tb >= 0) {
        Layer roar;
        roar.deg[Spine] = {-8, 0, 0};
        roar.deg[Chest] = {-18, 3 * std::sin(kTwoPi * 9 * tb), 0};
        roar.deg[Neck] = {-15, 0, 0};
        roar.deg[Head] = {-20, 0, 0};
        roar.deg[Jaw] = {38, 0, 0};
        roar.deg[ArmL] = {-20, 0, 55};
        roar.deg[ArmR] = {-20, 0, -55};
        roar.deg[ForearmL] = roar.deg[ForearmR] = {-30, 0, 0};
        roar.deg[Tail1] = {12, 0, 0};
        pose.add(roar, alive * envelope(tb, {{0, 0}, {0.3f, 1}, {2.6f, 1}, {3.0f, 0}}));
    }

    // A hit: a quick flinch back.
    if (float th = since(in.hit); th >= 0) {
        Layer flinch;
        flinch.hips_offset = {0, 0, -0.12f};
        flinch.deg[Spine] = {-5, 0, 0};
        flinch.deg[Chest] = {-10, 0, 0};
        flinch.deg[Head] = {-15, 6, 0};
        flinch.deg[Jaw] = {12, 0, 0};
        flinch.deg[ArmL] = flinch.deg[ArmR] = {10, 0, 0};
        pose.add(flinch, alive * envelope(th, {{0, 0}, {0.07f, 1}, {0.35f, 0}}));
    }

    // Death: a stagger, then the legs fold and the body slumps down onto them.
    if (tdie >= 0) {
        Layer stagger, down;
        stagger.deg[Chest] = {-20, 0, 0};
        stagger.deg[Head] = {-25, 0, 0};
        stagger.deg[Jaw] = {30, 0, 0};
        down.hips_offset = {0, -1.35f, -0.4f};
        down.deg[Hips] = {-25, 0, 12};
        down.deg[Spine] = {25, 0, 0};
        down.deg[Chest] = {20, 0, 0};
        down.deg[Neck] = {25, 0, 0};
        down.deg[Head] = {20, 0, 0};
        down.deg[Jaw] = {15, 0, 0};
        down.deg[ArmL] = {20, 0, 25};
        down.deg[ArmR] = {20, 0, -25};
        down.deg[ForearmL] = down.deg[ForearmR] = {15, 0, 0};
        down.deg[Tail1] = {15, 0, 0};
        pose.add(stagger, envelope(tdie, {{0, 0}, {0.3f, 1}, {0.6f, 0}}));
        pose.add(down, fall);
    }

    // Bones from the root out: each turned from its parent, the legs reaching for their feet.
    Pose out;
    out.count = BoneCount;
    for (int i = 0; i < BoneCount; ++i) {
        const render::Bone& b = bones[static_cast<size_t>(i)];
        Quat local = Quat::euler(pose.deg[i]);
        if (b.parent < 0) {
            out.rotation[i] = local;
            out.head[i] = b.head + pose.hips_offset;
            continue;
        }
        const size_t p = static_cast<size_t>(b.parent);
        out.rotation[i] = out.rotation[p] * local;
        out.head[i] = out.head[p] + out.rotation[p].rotate(b.head - bones[p].head);
    }
    for (bool right : {false, true}) {
        const int thigh = right ? ThighR : ThighL, shin = right ? ShinR : ShinL, foot = right ? FootR : FootL;
        const Vec3 rest_hip = bones[thigh].head, rest_knee = bones[shin].head, rest_foot = bones[foot].head;
        // The right foot is half a cycle behind the left.
        Vec3 target = rest_foot + step_offset(phase + (right ? 0.5f : 0.0f), m) * m.weight;
        if (right) {
            target = mix(target, rest_foot + Vec3{0, 1.65f, 0.5f}, std::min(stomp_raise, 1.0f));
            target = mix(target, rest_foot + Vec3{0, 0, 0.9f}, std::min(stomp_slam, 1.0f));
        }
        target = mix(target, rest_foot + Vec3{right ? -0.2f : 0.2f, 0, 0.9f}, fall);
        const Vec3 hip = out.head[thigh];
        Vec3 knee, at;
        reach(hip, target, (rest_knee - rest_hip).length(), (rest_foot - rest_knee).length(),
              out.rotation[Hips].rotate({0, 0, 1}), &knee, &at);
        out.rotation[thigh] = from_to(rest_knee - rest_hip, knee - hip);
        out.head[shin] = knee;
        out.rotation[shin] = from_to(rest_foot - rest_knee, at - knee);
        out.head[foot] = at;
        // A lifted foot hangs its toes a little; a planted one lies flat.
        out.rotation[foot] = Quat::euler({std::min(at.y - rest_foot.y, 0.6f) * 25, 0, 0});
    }
    return out;
}

void skin_matrices(render::Rig rig, const Pose& pose, render::Mat4* out) {
    const auto& bones = render::rig_skeleton(rig);
    for (int i = 0; i < pose.count; ++i) {
        const Quat r = pose.rotation[static_cast<size_t>(i)];
        out[i] = render::Mat4::trs(pose.head[static_cast<size_t>(i)] - r.rotate(bones[static_cast<size_t>(i)].head), r,
                                   {1, 1, 1});
    }
}

}  // namespace gs::engine
