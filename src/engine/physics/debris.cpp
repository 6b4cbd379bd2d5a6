// Debris: pieces that fly, fall, bounce on the floor under them and rest, outside the solver.
#include "engine/physics/internal.h"

#include <algorithm>
#include <cmath>

namespace gs::engine {

void PhysicsWorld::Impl::add_debris(Collider& c, const Rigidbody& rb, std::unique_ptr<Body> body) {
    GameObject& o = c.game_object();
    Vec3 s = o.lossy_scale();
    auto f = std::make_unique<Body::Flight>();
    f->half = Vec3{std::fabs(c.size.x * s.x), std::fabs(c.size.y * s.y), std::fabs(c.size.z * s.z)} * 0.5f;
    if (c.shape != "box" && c.shape != "sphere" && c.shape != "capsule")
        log::warning("Collider on ", o.path(), ": unknown shape \"", c.shape, "\", using a box");
    if (c.shape == "sphere" || c.shape == "capsule") {
        float r = c.radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        f->half = {r, c.shape == "capsule" ? std::max(r, 0.5f * c.height * std::fabs(s.y)) : r, r};
    }
    f->offset = c.center.scaled(s);
    f->velocity = rb.velocity;
    f->spin = rb.angularVelocity;
    f->gravity = rb.useGravity;
    body->flight = std::move(f);
    place(*body);
    Body* raw = body.get();
    uint32_t index = c.handle().index;
    if (index >= bodies.size()) bodies.resize(index + 1);
    bodies[index] = std::move(body);
    ++live;
    debris.push_back(raw);
    suspended.erase(key(c));
}

// The highest solid surface that a vertical line at (x, z) meets between the heights top and
// bottom, with its normal. Boxes and spheres are met exactly, other shapes by their bounds: enough
// for a piece to land on.
bool PhysicsWorld::Impl::floor_below(float x, float z, float top, float bottom, float& y, Vec3& normal) {
    candidates.found.clear();
    broadphase->aabbTest(btVector3(x, bottom, z), btVector3(x, top, z), candidates);
    bool found = false;
    for (btCollisionObject* o : candidates.found) {
        if (is_trigger(o) || !o->getUserPointer()) continue;
        const btTransform& t = o->getWorldTransform();
        btScalar hit = 0;
        btVector3 n(0, 1, 0);
        const btCollisionShape* shape = o->getCollisionShape();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // Slabs of the box, in its own frame, along the line downwards.
            btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            btVector3 from = t.invXform(btVector3(x, top, z));
            btVector3 dir = t.getBasis().transpose() * btVector3(0, -1, 0);
            btScalar enter = 0, leave = top - bottom;
            int axis = -1;
            bool miss = false;
            for (int i = 0; i < 3 && !miss; ++i) {
                if (btFabs(dir[i]) < 1e-9f) {
                    miss = btFabs(from[i]) > half[i];
                    continue;
                }
                btScalar a = (-half[i] - from[i]) / dir[i], b = (half[i] - from[i]) / dir[i];
                if (a > b) std::swap(a, b);
                if (a > enter) {
                    enter = a;
                    axis = i;
                }
                leave = std::min(leave, b);
                miss = enter > leave;
            }
            if (miss || axis < 0) continue;  // missed, or the line starts inside: no surface above it
            btVector3 local(0, 0, 0);
            local[axis] = dir[axis] < 0 ? 1 : -1;
            n = t.getBasis() * local;
            hit = top - enter;
        } else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
            btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
            btVector3 c = t.getOrigin();
            btScalar dx = x - c.x(), dz = z - c.z(), h2 = r * r - dx * dx - dz * dz;
            if (h2 < 0) continue;
            hit = c.y() + btSqrt(h2);
            n = (btVector3(x, hit, z) - c) / r;
        } else {
            btVector3 lo, hi;
            shape->getAabb(t, lo, hi);
            if (x < lo.x() || x > hi.x() || z < lo.z() || z > hi.z()) continue;
            hit = hi.y();
        }
        if (hit > top || hit < bottom || (found && hit <= y)) continue;
        found = true;
        y = static_cast<float>(hit);
        normal = gs_vec(n);
    }
    return found;
}

void PhysicsWorld::Impl::fly_debris(float dt) {
    World& w = World::current();
    for (Body* b : debris) {
        Body::Flight& f = *b->flight;
        Collider* c = b->collider.get();
        if (f.resting || !c) continue;
        if (f.gravity) f.velocity += gravity * dt;
        f.velocity = f.velocity * (1 - 0.05f * dt);
        f.spin = f.spin * (1 - 0.3f * dt);
        float angle = f.spin.length() * dt;
        if (angle > 1e-6f) f.rotation = (Quat::angle_axis(angle * 57.2957795f, f.spin) * f.rotation);
        Vec3 from = f.centre;
        Vec3 to = from + f.velocity * dt;
        // How far the piece reaches below its centre, as it is turned now.
        Vec3 ex = f.rotation.rotate({f.half.x, 0, 0}), ey = f.rotation.rotate({0, f.half.y, 0}),
             ez = f.rotation.rotate({0, 0, f.half.z});
        float reach = std::fabs(ex.y) + std::fabs(ey.y) + std::fabs(ez.y);
        // Its floor is looked for from a little above (a piece may start partly sunk into the
        // ground) to a few metres under its lowest point, and kept while the piece stays near where
        // it was looked for, so that a falling piece casts a ray every few steps, not every step.
        // A rising piece that has found its way out cannot land, so it need not look.
        float lowest = to.y - reach;
        if (!f.probed || f.velocity.y <= 0) {
            float dx = to.x - f.floor_from.x, dz = to.z - f.floor_from.z;
            bool kept =
                f.floor_known && dx * dx + dz * dz < kDebrisFloorReuse * kDebrisFloorReuse && lowest > f.floor_y;
            if (!kept) {
                float top = std::max(from.y, to.y) + 2 * reach + 0.5f, bottom = lowest - kDebrisFloorDepth;
                f.floor_known = true;
                f.floor_from = to;
                // Without a floor down to there, it looks again once below that.
                f.floor_solid =
                    floor_below(to.x, to.z, top, bottom, f.floor_y, f.floor_normal) && f.floor_normal.y > 0.5f;
                if (!f.floor_solid) f.floor_y = bottom;
            }
        }
        f.probed = true;
        if (f.floor_solid && lowest <= f.floor_y) {
            to.y = f.floor_y + reach;
            Vec3 n = f.floor_normal;
            float into = dot(f.velocity, n);
            if (into < 0) {
                Vec3 across = f.velocity - n * into;
                f.velocity = across * kDebrisSlide - n * (into * kDebrisBounce);
                // It tumbles the way it slides.
                f.spin = cross(n, across) * (0.5f / std::max(reach, 0.05f));
                if (f.velocity.length() < kDebrisRestSpeed) {
                    f.resting = true;
                    f.velocity = {};
                    f.spin = {};
                }
            }
        }
        f.centre = to;
        GameObject& o = c->game_object();
        w.set_pose_quietly(o, to - f.rotation.rotate(f.offset), f.rotation);
        if (auto* rb = o.get_component<Rigidbody>()) {
            rb->velocity = f.velocity;
            rb->angularVelocity = f.spin;
        }
    }
}

}  // namespace gs::engine
