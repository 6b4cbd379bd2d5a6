#pragma once
// The physics world: a body for each enabled collider (over Bullet, which stays inside
// physics.cpp), the fixed step, and the trigger and collision events handed out after it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics.h"

namespace gs::engine {

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Why a collider's body leaves the world.
    enum class Leave {
        /// Its object was switched off: the trigger pairs of a solid collider are kept, suspended,
        /// and are settled when it is shown again.
        Hidden,
        /// Disabled, destroyed or a trigger switched off: its trigger pairs end.
        Gone,
    };

    /// Adds or rebuilds the body of an enabled collider (its object's Rigidbody decides the kind).
    /// A rebuild keeps the collider's trigger pairs.
    void add(Collider& c);
    /// Takes the collider's body out of the world (see Leave).
    void remove(Collider& c, Leave why = Leave::Gone);
    /// Rebuilds every collider body on the object (a Rigidbody was switched).
    void rebuild_object(GameObject& o);
    /// One fixed step of `dt` seconds: follows moved objects, steps, writes moving bodies back, then
    /// hands out the trigger and collision events.
    void step(float dt);
    /// Moves a character with collide-and-slide; returns the distance travelled (metres).
    float move_character(CharacterController& cc, Vec3 motion);
    bool raycast(Vec3 origin, Vec3 dir, float max_distance, RaycastHit* hit);
    std::vector<Collider*> overlap_sphere(Vec3 center, float radius);
    Vec3 gravity() const;
    void set_gravity(Vec3 g);
    void add_velocity(Rigidbody& rb, Vec3 dv);

    /// Colliders with a body in the world (debris included).
    size_t body_count() const;
    /// Kinematic bodies that moved lately and keep the solver's contacts with them fresh.
    size_t awake_count() const;
    /// Rigid bodies moved by the solver.
    size_t dynamic_count() const;
    /// Debris pieces still flying (not yet at rest).
    size_t flying_debris_count() const;
    /// Trigger pairs kept for solid colliders whose objects are switched off.
    size_t suspended_count() const;
    /// Bodies whose overlaps were looked for, summed over all steps so far.
    uint64_t overlap_queries() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// The engine's physics world, made when first asked for: a scene without colliders never pays
/// for one.
class Physics {
public:
    PhysicsWorld& world() {
        if (!world_) world_ = std::make_unique<PhysicsWorld>();
        return *world_;
    }
    /// Null until something needed the world.
    PhysicsWorld* made() { return world_.get(); }
    void reset() { world_.reset(); }

private:
    std::unique_ptr<PhysicsWorld> world_;
};

}  // namespace gs::engine
