#pragma once
// What the character kit's components share: turning to a heading, exact scaled waits, finding what
// a hit lands on, and hook lists that keep one entry per hook.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kits/character/character.h"
#include "platform/time.h"

namespace gs::character_kit {

inline constexpr float kDegrees = 180.0f / 3.14159265358979f;

// Heading about the vertical axis, degrees: 0 along +z, 90 along +x.
inline float yaw_of(Vec3 dir) { return std::atan2(dir.x, dir.z) * kDegrees; }

// Turns `obj` about the vertical axis towards `dir` by at most `max_degrees`. Characters stay
// upright, so the new rotation is a pure heading.
inline void turn_towards(GameObject& obj, Vec3 dir, float max_degrees) {
    if (dir.x * dir.x + dir.z * dir.z < 1e-12f) return;
    float current = yaw_of(obj.forward());
    float wanted = yaw_of(dir);
    float diff = std::remainder(wanted - current, 360.0f);
    float step = std::clamp(diff, -max_degrees, max_degrees);
    // Already facing that way: leave the transform alone, so that physics sees it at rest.
    if (std::fabs(step) < 1e-3f) return;
    obj.set_rotation(Quat::angle_axis(current + step, {0, 1, 0}));
}

// A scaled wait given in ticks, so that differences of float durations stay exact (a tick count
// survives the trip through seconds: its shortest decimal reads back to the same count).
inline auto wait_ticks(Ticks t) { return seconds(to_seconds(std::max<Ticks>(t, 0))); }

// The object a hit or a shot lands on: the nearest object, from `obj` up, that has a health
// component (a limb's collider hits its character), else `obj` itself.
inline GameObject& hit_target(GameObject& obj) {
    for (GameObject* o = &obj; o; o = o->parent())
        if (o->get_component<CharacterHealth>()) return *o;
    return obj;
}

inline bool shielded(const GameObject& obj) {
    auto* s = obj.get_component<Shield>();
    return s && s->enabled();
}

inline bool is_within(const GameObject& obj, const GameObject& root) {
    for (const GameObject* o = &obj; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// Hooks are plain function pointers registered at start-up; registering one twice keeps one
// entry, so a test fixture may register its recorder in every SetUp.
template <class Hook>
inline void add_once(std::vector<Hook>& hooks, Hook h) {
    if (h && std::find(hooks.begin(), hooks.end(), h) == hooks.end()) hooks.push_back(h);
}

}  // namespace gs::character_kit
