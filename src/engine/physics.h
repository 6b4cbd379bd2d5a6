#pragma once
// The physics world over Bullet: bodies for colliders, the fixed step, trigger and collision events
// handed out after the step.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/physics.h"

class btCollisionObject;
class btCollisionShape;
class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btRigidBody;

namespace gs::engine {

class World;

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Adds or rebuilds the body of an enabled collider (its object's Rigidbody decides the kind).
    void add(Collider& c);
    /// Removes the collider's body; the triggers it was in see it leave at the next step.
    void remove(Collider& c);
    /// Rebuilds every collider body on the object (a Rigidbody was switched).
    void rebuild_object(GameObject& o);
    /// One fixed step of `dt` seconds: follows moved objects, steps, writes rigid bodies back, then
    /// hands out the trigger and collision events.
    void step(float dt);
    float move_character(CharacterController& cc, Vec3 motion);
    bool raycast(Vec3 origin, Vec3 dir, float max_distance, RaycastHit* hit);
    std::vector<Collider*> overlap_sphere(Vec3 center, float radius);
    Vec3 gravity() const { return gravity_; }
    void set_gravity(Vec3 g);
    size_t body_count() const { return bodies_.size(); }
    /// Bodies whose objects moved recently and are checked against others each step.
    size_t awake_count() const { return awake_.size(); }
    size_t dynamic_count() const { return dynamic_.size(); }
    void add_velocity(Rigidbody& rb, Vec3 dv);
    Vec3 velocity(const Rigidbody& rb) const;

    struct Body;
    /// Whether the solver should track contacts between two bodies (moving rigid bodies only).
    static bool needs_pair(const btCollisionObject* a, const btCollisionObject* b);

private:
    struct Filter;
    struct OverlapCollector;
    void collect_overlaps(Body& b, OverlapCollector& out);
    std::unique_ptr<Filter> filter_;
    void place(Body& b);
    void sync_moved();
    void write_back();
    void find_events();
    void deliver();
    void wake(Body& b);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::map<Collider*, std::unique_ptr<Body>> bodies_;
    std::vector<Body*> awake_;     // kinematic bodies checked each step until they rest
    std::vector<Body*> dynamic_;   // rigid bodies moved by the solver
    Vec3 gravity_{0, -9.81f, 0};
    uint64_t step_count_ = 0;

    using Pair = std::pair<uint64_t, uint64_t>;  // collider handles, smaller first
    struct Contact {
        Ref<Collider> a, b;
        float speed = 0;
        Vec3 point{};
    };
    std::map<Pair, Contact> triggers_, collisions_;
    std::map<uint64_t, std::set<uint64_t>> partners_;  // who overlaps whom, both ways
    struct Event {
        enum Kind { Enter, Exit, Collide } kind;
        Contact contact;
    };
    std::vector<Event> events_;
};

}  // namespace gs::engine
