// The physics world: made, stepped, and its public calls; the components that use it.
#include "engine/physics/internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/service.h"
#include "platform/log.h"

namespace gs {
namespace engine {

namespace {
// The library's default pools hold thousands of contacts and pair algorithms and are cleared when
// made, which costs more than a scene's whole physics; a world here has few moving pairs, and past
// the pool the library takes memory from the heap as it needs it.
btDefaultCollisionConstructionInfo small_pools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}
}  // namespace

PhysicsWorld::Impl::Impl()
    : config(std::make_unique<btDefaultCollisionConfiguration>(small_pools())),
      dispatcher(std::make_unique<btCollisionDispatcher>(config.get())),
      broadphase(std::make_unique<btDbvtBroadphase>()),
      solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world(std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get())) {
    world->setGravity(bt(gravity));
    world->setForceUpdateAllAabbs(false);
    // A body below its sleeping speeds for half a second rests (the library waits two).
    gDeactivationTime = 0.5f;
    // What flies here is debris and loose props: a few solver passes look the same as ten.
    world->getSolverInfo().m_numIterations = 4;
    world->getPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies)
        if (b && b->object) world->removeCollisionObject(b->object.get());
    bodies.clear();
}

void PhysicsWorld::Impl::step(float dt) {
    ++steps;
    sync_moved();
    settle_suspended();
    if (live > 0) {
        for (Body* b : dynamic) b->pre_velocity = b->rigid->getLinearVelocity();
        // Only bodies that move need the solver's pass; a world of resting volumes (and of debris
        // that has come to rest) skips it.
        bool moving = std::any_of(dynamic.begin(), dynamic.end(), [](Body* b) { return b->rigid->isActive(); });
        if (moving) {
            // The solver moves what is awake: where it was and where it went.
            for (Body* b : dynamic)
                if (b->rigid->isActive()) note_bounds(*b);
            world->stepSimulation(dt, 0);
            for (Body* b : dynamic)
                if (b->rigid->isActive()) note_bounds(*b);
        }
        write_back();
        fly_debris(dt);
        find_collisions();
        find_trigger_changes();
    }
    deliver();
}

// Debris only flies, falls, bounces on what is under it and comes to rest, so it needs no solver:
// one short ray down per flying piece and step finds the floor it reaches. It blocks nothing and
// enters no trigger.

// ---- the public face ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::add(Collider& c) { impl_->add(c); }
void PhysicsWorld::remove(Collider& c, Leave why) { impl_->remove(c, why); }
void PhysicsWorld::rebuild_object(GameObject& o) {
    for (Component* comp : o.components())
        if (type_is(comp->type(), type_of<Collider>()) && comp->is_active_and_enabled())
            add(*static_cast<Collider*>(comp));
}
void PhysicsWorld::step(float dt) { impl_->step(dt); }

float PhysicsWorld::move_character(CharacterController& cc, Vec3 motion) {
    bool grounded = false;
    Vec3 velocity{};
    float travelled = impl_->move_character(cc, motion, grounded, velocity);
    if (impl_->find(cc)) {
        cc.grounded_ = grounded;
        cc.velocity_ = velocity;
    }
    return travelled;
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float max_distance, RaycastHit* hit) {
    Vec3 d = dir.normalized();
    btVector3 from = bt(origin), to = bt(origin + d * max_distance);
    RayCallback cb(from, to);
    impl_->world->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        auto* b = static_cast<Body*>(cb.m_collisionObject->getUserPointer());
        hit->collider = b ? b->collider : Ref<Collider>();
        hit->point = gs_vec(cb.m_hitPointWorld);
        hit->normal = gs_vec(cb.m_hitNormalWorld);
        hit->distance = static_cast<float>(cb.m_closestHitFraction) * max_distance;
    }
    return true;
}

std::vector<Collider*> PhysicsWorld::overlap_sphere(Vec3 center, float radius) {
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    struct Collect : btCollisionWorld::ContactResultCallback {
        std::vector<Collider*> found;
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                                 const btCollisionObjectWrapper* b, int, int) override {
            for (auto* w : {a, b}) {
                auto* body = static_cast<Body*>(w->getCollisionObject()->getUserPointer());
                if (body)
                    if (Collider* c = body->collider.get())
                        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            }
            return 0;
        }
    } cb;
    impl_->world->contactTest(&probe, cb);
    return cb.found;
}

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::set_gravity(Vec3 g) {
    impl_->gravity = g;
    impl_->world->setGravity(bt(g));
}

void PhysicsWorld::add_velocity(Rigidbody& rb, Vec3 dv) {
    rb.velocity += dv;
    for (Component* comp : rb.game_object().components()) {
        if (!type_is(comp->type(), type_of<Collider>())) continue;
        Body* b = impl_->find(*static_cast<Collider*>(comp));
        if (b && b->flight) {
            b->flight->velocity += dv;
            b->flight->resting = false;
        } else if (b && b->dynamic) {
            b->rigid->setLinearVelocity(b->rigid->getLinearVelocity() + bt(dv));
            b->rigid->activate(true);
        }
    }
}

size_t PhysicsWorld::body_count() const { return impl_->live; }
size_t PhysicsWorld::awake_count() const { return impl_->awake.size(); }
size_t PhysicsWorld::dynamic_count() const { return impl_->dynamic.size(); }
size_t PhysicsWorld::flying_debris_count() const {
    return static_cast<size_t>(
        std::count_if(impl_->debris.begin(), impl_->debris.end(), [](Body* b) { return !b->flight->resting; }));
}
size_t PhysicsWorld::suspended_count() const { return impl_->suspended.size(); }
uint64_t PhysicsWorld::overlap_queries() const { return impl_->queries; }

}  // namespace engine

// ---- components -------------------------------------------------------------------------------

namespace {
engine::PhysicsWorld& physics_world() { return engine::service<engine::Physics>().world(); }
}  // namespace

void Collider::on_enable() { physics_world().add(*this); }
void Collider::on_disable() {
    // Switched off with its object (not on its own): hidden, not gone.
    bool hidden = enabled() && !game_object().active_in_hierarchy();
    physics_world().remove(*this, hidden ? engine::PhysicsWorld::Leave::Hidden : engine::PhysicsWorld::Leave::Gone);
}
void Collider::on_destroy() { physics_world().remove(*this); }
void Collider::reflect(TypeBuilder<Collider>& t) {
    t.field("shape", &Collider::shape)
        .field("center", &Collider::center)
        .field("size", &Collider::size)
        .field("radius", &Collider::radius)
        .field("height", &Collider::height)
        .field("isTrigger", &Collider::isTrigger);
}
GS_REGISTER(Collider)

float CharacterController::move(Vec3 motion) { return physics_world().move_character(*this, motion); }
void CharacterController::reflect(TypeBuilder<CharacterController>& t) {
    t.field("skinWidth", &CharacterController::skinWidth).property("isGrounded", &CharacterController::is_grounded);
}
GS_REGISTER_DERIVED(CharacterController, Collider)

void Rigidbody::add_velocity(Vec3 dv) { physics_world().add_velocity(*this, dv); }
void Rigidbody::on_enable() { physics_world().rebuild_object(game_object()); }
void Rigidbody::on_disable() {
    if (!game_object().active_in_hierarchy()) return;  // the colliders go with the object
    physics_world().rebuild_object(game_object());
}
void Rigidbody::on_destroy() {}
void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
    t.field("mass", &Rigidbody::mass)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("freezeRotation", &Rigidbody::freezeRotation)
        .field("isDebris", &Rigidbody::isDebris)
        .field("velocity", &Rigidbody::velocity)
        .field("angularVelocity", &Rigidbody::angularVelocity);
}
GS_REGISTER(Rigidbody)

namespace physics {
bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit* hit) {
    return physics_world().raycast(origin, direction, max_distance, hit);
}
std::vector<Collider*> overlap_sphere(Vec3 center, float radius) {
    return physics_world().overlap_sphere(center, radius);
}
Vec3 gravity() { return physics_world().gravity(); }
void set_gravity(Vec3 g) { physics_world().set_gravity(g); }
}  // namespace physics

}  // namespace gs
