// The third-person camera that follows the monster.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

namespace {
constexpr Vec3 kUp{0, 1, 0};
constexpr float kPullStep = 0.25f;  // metres the camera comes in per try while a wall overlaps it
constexpr int kMaxRayHits = 8;      // a ray passes at most this many of the target's own colliders

// Characters (the target itself, soldiers walking past) do not push the camera in: only what
// stands still, buildings and the like, does.
bool blocks_view(const Collider& c) {
    if (c.isTrigger || !c.is_active_and_enabled()) return false;
    if (c.game_object().get_component<CharacterController>()) return false;
    for (const GameObject* o = &c.game_object(); o; o = o->parent())
        if (o->get_component<CharacterHealth>() || o->get_component<CharacterMotor>()) return false;
    return true;
}

bool wall_overlaps(Vec3 at, float radius) {
    for (Collider* c : physics::overlap_sphere(at, radius))
        if (blocks_view(*c)) return true;
    return false;
}
}  // namespace

// How far from `pivot` along `dir` the camera may stand, up to `wanted`: short of the first wall on
// the ray by the margin, and then in, step by step, while a wall still overlaps it (a ray grazing a
// corner leaves the camera closer to the wall beside it than to the one it hit).
float ThirdPersonCamera::clear_distance(Vec3 pivot, Vec3 dir, float wanted) const {
    float margin = std::max(wallMargin, 0.0f);
    float allowed = wanted;
    Vec3 from = pivot;
    float travelled = 0;
    for (int i = 0; i < kMaxRayHits; ++i) {
        RaycastHit hit;
        float left = wanted + margin - travelled;
        if (left <= 0 || !physics::raycast(from, dir, left, &hit)) break;
        Collider* c = hit.collider.get();
        if (!c || blocks_view(*c)) {
            allowed = std::max(travelled + hit.distance - margin, 0.0f);
            break;
        }
        // One of the ignored colliders: look on from just beyond it.
        travelled += hit.distance + 0.01f;
        from = pivot + dir * travelled;
    }
    while (allowed > 0 && margin > 0 && wall_overlaps(pivot + dir * allowed, margin))
        allowed = std::max(allowed - kPullStep, 0.0f);
    return allowed;
}

void ThirdPersonCamera::follow(CharacterMotor* motor) {
    target = Ref<CharacterMotor>(motor);
    if (motor && placed_) motor->set_view_forward(game_object().forward());
}

void ThirdPersonCamera::late_update() {
    CharacterMotor* m = target.get();
    if (!m) return;
    GameObject& t = m->game_object();
    GameObject& cam = game_object();
    Vec3 pos = t.position();
    Vec3 pivot = pos + kUp * lookHeight;
    // The leash: behind the way from the camera to the target, or behind the target's facing when
    // there is no such way (the first frame, or the camera right above it). A replaced target (the
    // revive: the same place, a new object) keeps the leash it had.
    Vec3 back{};
    if (placed_) {
        back = free_ - pos;
        back.y = 0;
    }
    if (back.length() < 1e-3f) {
        back = -t.forward();
        back.y = 0;
    }
    if (back.length() < 1e-4f) back = {0, 0, -1};
    back = back.normalized();
    // The leash alone swings round only as far as the target walks, so a turn leaves the camera
    // looking across the way it goes; while the target walks other than towards the camera it is
    // turned on toward behind the target's facing as well, so the view (which the stick reads)
    // settles on the new heading within a second or so. Backing off towards it turns nothing.
    Vec3 behind = -t.forward();
    behind.y = 0;
    Vec3 moved = pos - last_;
    moved.y = 0;
    last_ = pos;
    const bool walking = placed_ && moved.length() > 1e-4f && dot(moved.normalized(), back) < 0.3f;
    if (walking && headingSmoothing > 0 && behind.length() > 1e-3f) {
        behind = behind.normalized();
        const float k = 1.0f - std::exp(-headingSmoothing * time::delta());
        const float turn = std::atan2(back.x * behind.z - back.z * behind.x, dot(back, behind));
        const float most = std::max(headingTurnRate, 0.0f) * 3.14159265f / 180 * time::delta();
        const float a = std::clamp(-turn * k, -most, most), c = std::cos(a), s = std::sin(a);
        back = Vec3{back.x * c + back.z * s, 0, -back.x * s + back.z * c}.normalized();
        // The free place swings round with it: left to the leash's easing the turn would be eased twice.
        const Vec3 rel = free_ - pos;
        free_ = pos + Vec3{rel.x * c + rel.z * s, rel.y, -rel.x * s + rel.z * c};
    }
    Vec3 wanted = pos + back * distance + kUp * height;
    if (!placed_) {
        free_ = cam.position();
        placed_ = true;
    }
    float blend = smoothing <= 0 ? 1.0f : 1.0f - std::exp(-smoothing * time::delta());
    free_ = free_ + (wanted - free_) * blend;

    Vec3 ray = free_ - pivot;
    float free_len = ray.length();
    if (free_len < 1e-4f) {
        cam.set_position(free_);
    } else {
        Vec3 dir = ray / free_len;
        // In at once, never inside a wall; back out as smoothly as it follows. Where it eases back
        // out to is checked as much as where it would stand free: near a corner either may be in.
        pull_ = smoothing <= 0 ? 0.0f : std::clamp(pull_ * (1 - blend), 0.0f, free_len);
        float shown = clear_distance(pivot, dir, free_len - pull_);
        pull_ = free_len - shown;
        cam.set_position(pivot + dir * shown);
    }
    cam.look_at(pivot);
    m->set_view_forward(cam.forward());
    apply_shake(pivot);
    render::keep_in_sight(cam.position(), pivot, sightRadius);
}

void ThirdPersonCamera::shake(float metres, float seconds) {
    if (!(metres > shake_)) return;
    shake_ = metres;
    shake_rate_ = 4.6f / std::max(seconds, 0.05f);  // down to 1 % by then
}

// A wobble of fixed frequencies on each of the view's axes: the same in every run, and on top of
// where the leash put the camera this frame, so the next frame starts from there again. Where the
// wobble would reach into a wall it is taken in, and dropped when even half of it would.
void ThirdPersonCamera::apply_shake(Vec3 pivot) {
    if (shake_ < 1e-3f) {
        shake_ = 0;
        return;
    }
    GameObject& cam = game_object();
    const float t = static_cast<float>(time::now());
    Vec3 offset = cam.right() * std::sin(t * 47.0f) + cam.up() * (0.8f * std::sin(t * 39.0f + 1.3f)) +
                  cam.forward() * (0.3f * std::sin(t * 31.0f + 2.1f));
    offset = offset * (1 / 1.32f);  // the wobble's longest reach, so `shake_` is the most it moves
    Vec3 at = cam.position();
    for (float share : {1.0f, 0.5f}) {
        Vec3 q = at + offset * (shake_ * share);
        Vec3 ray = q - pivot;
        float len = ray.length();
        if (len > 1e-4f && clear_distance(pivot, ray / len, len) >= len - 1e-3f) {
            cam.set_position(q);
            break;
        }
    }
    shake_ *= std::exp(-shake_rate_ * time::delta());
}

void ThirdPersonCamera::reflect(TypeBuilder<ThirdPersonCamera>& t) {
    t.field("target", &ThirdPersonCamera::target)
        .field("distance", &ThirdPersonCamera::distance)
        .field("height", &ThirdPersonCamera::height)
        .field("smoothing", &ThirdPersonCamera::smoothing)
        .field("headingSmoothing", &ThirdPersonCamera::headingSmoothing)
        .field("headingTurnRate", &ThirdPersonCamera::headingTurnRate)
        .field("sightRadius", &ThirdPersonCamera::sightRadius)
        .field("lookHeight", &ThirdPersonCamera::lookHeight)
        .field("wallMargin", &ThirdPersonCamera::wallMargin);
}
GS_REGISTER(ThirdPersonCamera)

}  // namespace gs
