// Moving a character: sweeps that slide along what blocks it, and reusing the last outcome when nothing near it
// changed.
#include "engine/physics/internal.h"

#include <algorithm>
#include <cmath>

namespace gs::engine {

Vec3 PhysicsWorld::Impl::sweep_character(Body& self, const CharacterController& cc, Vec3 centre, Vec3 motion,
                                         bool& grounded) {
    auto* capsule = static_cast<btConvexShape*>(self.shape.get());
    Body* b = &self;
    Vec3 remaining = motion;
    grounded = false;
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    for (int iter = 0; iter < 4 && remaining.length() > 1e-6f; ++iter) {
        from.setOrigin(bt(centre));
        to.setOrigin(bt(centre + remaining));
        SweepCallback cb(from.getOrigin(), to.getOrigin(), b->object.get());
        world->convexSweepTest(capsule, from, to, cb, 0);
        if (!cb.hasHit()) {
            centre += remaining;
            break;
        }
        float len = remaining.length();
        float frac = static_cast<float>(cb.m_closestHitFraction);
        float travel = std::max(0.0f, frac * len - cc.skinWidth);
        Vec3 moved = remaining.normalized() * travel;
        centre += moved;
        Vec3 n = gs_vec(cb.m_hitNormalWorld).normalized();
        if (n.y > 0.7f) grounded = true;
        // What is left of the motion slides along the surface, so walking into a wall at an
        // angle keeps all of the sideways part.
        Vec3 left = remaining - moved;
        remaining = left - n * dot(left, n);
    }
    if (!grounded) {
        // Standing on something just below counts as grounded too.
        from.setOrigin(bt(centre));
        to.setOrigin(bt(centre + Vec3{0, -(cc.skinWidth * 2 + 0.05f), 0}));
        SweepCallback cb(from.getOrigin(), to.getOrigin(), b->object.get());
        world->convexSweepTest(capsule, from, to, cb, 0);
        grounded = cb.hasHit() && cb.m_hitNormalWorld.y() > 0.7f;
    }
    return centre;
}

float PhysicsWorld::Impl::move_character(CharacterController& cc, Vec3 motion, bool& grounded, Vec3& velocity) {
    Body* b = find(cc);
    GameObject& o = cc.game_object();
    Vec3 start = o.position();
    if (!b || !b->object) {  // not in the world (disabled): move freely
        o.set_position(start + motion);
        return motion.length();
    }
    auto* capsule = static_cast<btConvexShape*>(b->shape.get());
    Quat r = o.rotation();
    Vec3 offset = r.rotate(cc.center.scaled(o.lossy_scale()));
    Vec3 centre = start + offset;
    Body::Sweep& memo = b->sweep;
    // Bit for bit: a zero of the other sign is another request.
    auto same = [](Vec3 a, Vec3 c) { return std::memcmp(&a, &c, sizeof(Vec3)) == 0; };
    if (memo.known && same(memo.centre, centre) && same(memo.motion, motion) &&
        std::memcmp(&memo.skin, &cc.skinWidth, sizeof(float)) == 0 && !changed_near(*b, memo.seen, memo.lo, memo.hi)) {
        memo.seen = change_count();
        centre = memo.end;
        grounded = memo.grounded;
    } else {
        memo.known = true;
        memo.centre = centre;
        memo.motion = motion;
        memo.skin = cc.skinWidth;
        // The slides together go no farther than four times the motion, and the ground probe a
        // little below; a margin on top, as the library pads bounds too.
        btTransform at(btQuaternion::getIdentity(), bt(centre));
        capsule->getAabb(at, memo.lo, memo.hi);
        btScalar reach = 4 * motion.length() + 2 * cc.skinWidth + btScalar(0.05) + btScalar(0.25);
        memo.lo -= btVector3(reach, reach, reach);
        memo.hi += btVector3(reach, reach, reach);
        memo.seen = change_count();
        centre = sweep_character(*b, cc, centre, motion, grounded);
        memo.end = centre;
        memo.grounded = grounded;
    }
    Vec3 end = centre - offset;
    o.set_position(end);
    float dt = time::delta();
    velocity = dt > 0 ? (end - start) / dt : Vec3{};
    // Keep the body where the character is, so the next sweep starts from the right place.
    place(*b);
    world->updateSingleAabb(b->object.get());
    return (end - start).length();
}

}  // namespace gs::engine
