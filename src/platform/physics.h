#pragma once
// Collision, triggers, rigid bodies and the character controller. Events are gathered during the
// physics step and handed out after it, so either side may already be destroyed: check the Refs.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace gs {

namespace engine {
class PhysicsWorld;
}

/// A collision volume on its object: a box, a sphere or an upright capsule, in the object's
/// local space (scaled by the object's world scale). A trigger reports who enters and leaves it
/// (on_trigger_enter / on_trigger_exit on the behaviours of both objects) and blocks nothing.
class Collider : public Component {
public:
    std::string shape = "box";  // "box", "sphere" or "capsule"
    Vec3 center{};
    Vec3 size{1, 1, 1};   // box
    float radius = 0.5f;  // sphere, capsule
    float height = 2.0f;  // capsule, end to end
    bool isTrigger = false;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void reflect(TypeBuilder<Collider>& t);
};

/// A body moved by the physics world: gravity, velocity, collisions.
class Rigidbody : public Component {
public:
    float mass = 1.0f;
    bool useGravity = true;
    /// Moved by code, not by forces; pushes others but is not pushed.
    bool isKinematic = false;
    /// Keeps the body upright (no spin from contacts).
    bool freezeRotation = false;
    /// Debris (fragments and the like) flies on its own: it falls, bounces on what is under it and
    /// comes to rest, and blocks nothing, enters no trigger and is not found by rays or overlaps.
    bool isDebris = false;
    Vec3 velocity{};         // initial linear velocity, m/s; reads back the current one
    Vec3 angularVelocity{};  // rad/s

    /// Adds an instantaneous change of velocity (m/s).
    void add_velocity(Vec3 dv);
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void reflect(TypeBuilder<Rigidbody>& t);
};

/// Moves a character by code with collide-and-slide: it stops at walls and slides along them and
/// knows whether it stands on something. It is a capsule collider itself (shape, radius, height
/// and center are the collider's), so triggers see it enter and leave.
class CharacterController : public Collider {
public:
    float skinWidth = 0.02f;

    CharacterController() {
        shape = "capsule";
        center = {0, 1, 0};
    }
    /// Moves by `motion` (world metres) and returns the distance actually travelled.
    float move(Vec3 motion);
    /// True when the last move ended standing on a surface.
    bool is_grounded() const { return grounded_; }
    /// Velocity of the last move, m/s.
    Vec3 velocity() const { return velocity_; }
    static void reflect(TypeBuilder<CharacterController>& t);

private:
    friend class engine::PhysicsWorld;
    bool grounded_ = false;
    Vec3 velocity_{};
};

/// What a collision handler learns: the other side and how hard they met.
struct Collision {
    Ref<Collider> collider;   // the other side's collider
    Ref<GameObject> other;    // the other side's object
    float relativeSpeed = 0;  // m/s along the contact
    Vec3 point{};             // a contact point, world space
};

struct RaycastHit {
    Ref<Collider> collider;
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
};

namespace physics {
/// First non-trigger collider along the ray within max_distance (metres); false if none.
bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit* hit = nullptr);
/// Enabled colliders (triggers too) overlapping the sphere.
std::vector<Collider*> overlap_sphere(Vec3 center, float radius);
/// m/s², downwards by default.
Vec3 gravity();
void set_gravity(Vec3 g);
}  // namespace physics

}  // namespace gs
