// The destruction kit: an exploded object hides and stops blocking, and fragments take its place.
#include "kits/destruction/destruction.h"

#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"

namespace gs::destruction {

namespace {
constexpr int kFragments = 8;              // one per octant of the object's box
constexpr float kFragmentFraction = 0.3f;  // of the object's size, per axis: they start apart
constexpr float kLifetime = 3.0f;          // seconds

// Uniform in [lo, hi). Built from the raw generator output rather than a standard distribution,
// whose algorithm differs between library versions, so a seed gives the same pieces everywhere.
float uniform(float lo, float hi) {
    double u = static_cast<double>(random::bits() >> 11) * 0x1.0p-53;
    return lo + static_cast<float>(u) * (hi - lo);
}
}  // namespace

void explode(GameObject& obj) {
    const Renderer* look = nullptr;
    for (Component* c : obj.components()) {
        if (type_is(c->type(), type_of<Renderer>())) {
            if (!look) look = static_cast<const Renderer*>(c);
            c->set_enabled(false);
        } else if (type_is(c->type(), type_of<Collider>())) {
            c->set_enabled(false);
        }
    }

    Vec3 center = obj.position();
    Quat rot = obj.rotation();
    Vec3 size = obj.lossy_scale();
    // An object sized by its box collider (a building) breaks into pieces of that box, not of its
    // unit scale.
    if (const Collider* box = obj.get_component<Collider>(); box && box->shape == "box") {
        center = center + rot.rotate(box->center.scaled(size));
        size = size.scaled(box->size);
    }
    size = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    for (int i = 0; i < kFragments; ++i) {
        // Octant i, jittered within it, so the pieces fill the object's box and fly away from its
        // middle.
        Vec3 octant{(i & 1) ? 0.25f : -0.25f, (i & 2) ? 0.25f : -0.25f, (i & 4) ? 0.25f : -0.25f};
        Vec3 jitter{uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f)};
        Vec3 local = (octant + jitter).scaled(size);
        // Outward along the ground only: the lower pieces would otherwise be thrown into it.
        Vec3 offset = rot.rotate(local);
        Vec3 outward = Vec3{offset.x, 0, offset.z}.normalized();
        Vec3 velocity = outward * uniform(3.0f, 7.0f) + Vec3{0, uniform(2.0f, 5.0f), 0};

        GameObject* f = scene::create(obj.name() + " fragment");
        // Built while inactive, so the physics body is made once, with its size and velocity set.
        f->set_active(false);
        f->set_layer(obj.layer());
        f->set_position(center + offset);
        f->set_rotation(rot);
        f->set_local_scale(size * kFragmentFraction);
        auto* r = f->add_component<Renderer>();
        r->mesh = "fragment";
        if (look) {
            r->material = look->material;
            r->color = look->color;
        }
        f->add_component<Collider>();  // a unit box, scaled with the fragment
        auto* body = f->add_component<Rigidbody>();
        body->velocity = velocity;
        body->isDebris = true;  // a piece only flies, bounces on the ground and goes: no solver for it
        f->set_active(true);
        scene::destroy(f, kLifetime);
    }
    log::info("Exploded ", obj.path());
}

}  // namespace gs::destruction
