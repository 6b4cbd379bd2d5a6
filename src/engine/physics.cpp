#include "engine/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "engine/engine.h"

namespace gs {
namespace engine {

namespace {
btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 gs_vec(const btVector3& v) { return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat gs_quat(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
uint64_t key(const Collider& c) { return (uint64_t(c.handle().index) << 32) | c.handle().generation; }

// A kinematic body that has not moved for this many steps stops being checked against others; an
// overlap it had stays as it was, since neither side moves.
constexpr int kRestSteps = 30;
}  // namespace

struct PhysicsWorld::Filter : btOverlapFilterCallback {
    PhysicsWorld* owner;
    explicit Filter(PhysicsWorld* o) : owner(o) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        return needs_pair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                          static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

struct PhysicsWorld::Body {
    Ref<Collider> collider;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    btRigidBody* rigid = nullptr;  // same object, when dynamic or kinematic rigid
    bool dynamic = false;
    bool debris = false;
    bool awake = false;
    int idle = 0;
    btVector3 pre_velocity{0, 0, 0};  // before the step: the speed of an impact, not after it
    Vec3 last_position{};
};

PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get())) {
    world_->setGravity(bt(gravity_));
    world_->setForceUpdateAllAabbs(false);
    // A body below its sleeping speeds for half a second rests (the library waits two).
    gDeactivationTime = 0.5f;
    // What flies here is debris and loose props: a few solver passes look the same as ten.
    world_->getSolverInfo().m_numIterations = 4;
    filter_ = std::make_unique<Filter>(this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& [c, b] : bodies_) world_->removeCollisionObject(b->object.get());
    bodies_.clear();
}

void PhysicsWorld::set_gravity(Vec3 g) {
    gravity_ = g;
    world_->setGravity(bt(g));
}

void PhysicsWorld::place(Body& b) {
    Collider& c = *b.collider;
    GameObject& o = c.game_object();
    Quat r = o.rotation();
    Vec3 p = o.position() + r.rotate(c.center.scaled(o.lossy_scale()));
    btTransform t(bt(r), bt(p));
    b.object->setWorldTransform(t);
    if (b.rigid && b.rigid->getMotionState()) b.rigid->getMotionState()->setWorldTransform(t);
    b.last_position = o.position();
}

void PhysicsWorld::wake(Body& b) {
    b.idle = 0;
    if (b.dynamic) {
        b.object->activate(true);
        return;
    }
    if (!b.awake) {
        b.awake = true;
        b.object->setActivationState(DISABLE_DEACTIVATION);
        awake_.push_back(&b);
    }
}

void PhysicsWorld::add(Collider& c) {
    remove(c);
    GameObject& o = c.game_object();
    Vec3 s = o.lossy_scale();
    auto abs3 = [](Vec3 v) { return Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; };
    s = abs3(s);
    auto body = std::make_unique<Body>();
    body->collider = Ref<Collider>(&c);
    float radial = std::max(s.x, s.z);
    if (c.shape == "sphere") {
        body->shape = std::make_unique<btSphereShape>(c.radius * std::max({s.x, s.y, s.z}));
    } else if (c.shape == "capsule") {
        float r = c.radius * radial;
        float cyl = std::max(0.0f, c.height * s.y - 2 * r);
        body->shape = std::make_unique<btCapsuleShape>(r, cyl);
    } else {
        if (c.shape != "box") log::warning("Collider on ", o.path(), ": unknown shape \"", c.shape, "\", using a box");
        Vec3 half = abs3(c.size.scaled(s)) * 0.5f;
        body->shape = std::make_unique<btBoxShape>(bt(half));
    }
    Rigidbody* rb = o.get_component<Rigidbody>();
    bool character = type_is(c.type(), type_of<CharacterController>());
    if (rb && rb->is_active_and_enabled() && !c.isTrigger && !character) {
        float mass = rb->isKinematic ? 0.0f : std::max(rb->mass, 1e-3f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) body->shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body->shape.get(), inertia);
        auto rigid = std::make_unique<btRigidBody>(info);
        body->rigid = rigid.get();
        body->object = std::move(rigid);
        body->dynamic = !rb->isKinematic;
        body->debris = rb->isDebris;
        place(*body);
        if (body->dynamic) {
            body->rigid->setLinearVelocity(bt(rb->velocity));
            body->rigid->setAngularVelocity(bt(rb->angularVelocity));
            if (rb->freezeRotation) body->rigid->setAngularFactor(0);
            // Debris settles for good as soon as it has nearly stopped, rather than being solved
            // at a crawl until it is removed.
            if (rb->isDebris) {
                body->rigid->setSleepingThresholds(1.2f, 1.5f);
                body->rigid->setDamping(0.05f, 0.3f);
            }
            if (!rb->useGravity) body->rigid->setFlags(body->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            world_->addRigidBody(body->rigid);
            if (!rb->useGravity) body->rigid->setGravity(btVector3(0, 0, 0));
            dynamic_.push_back(body.get());
        } else {
            body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            world_->addRigidBody(body->rigid);
        }
    } else {
        body->object = std::make_unique<btCollisionObject>();
        body->object->setCollisionShape(body->shape.get());
        int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body->object->setCollisionFlags(flags);
        place(*body);
        world_->addCollisionObject(body->object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        body->object->setActivationState(ISLAND_SLEEPING);
    }
    body->object->setUserPointer(body.get());
    Body* raw = body.get();
    c.body = raw;
    bodies_[&c] = std::move(body);
    // A new body is checked against what it overlaps at the next step (shown inside a trigger).
    wake(*raw);
    world_->updateSingleAabb(raw->object.get());
}

void PhysicsWorld::remove(Collider& c) {
    auto it = bodies_.find(&c);
    if (it == bodies_.end()) return;
    Body* b = it->second.get();
    // Whatever it touched sees it leave (the event goes out after the next step).
    uint64_t k = key(c);
    if (auto it2 = partners_.find(k); it2 != partners_.end()) {
        for (uint64_t other : it2->second) {
            Pair pr = k < other ? Pair{k, other} : Pair{other, k};
            if (auto t = triggers_.find(pr); t != triggers_.end()) {
                events_.push_back({Event::Exit, t->second});
                triggers_.erase(t);
            }
            if (auto op = partners_.find(other); op != partners_.end()) op->second.erase(k);
        }
        partners_.erase(it2);
    }
    for (auto p = collisions_.begin(); p != collisions_.end();) {
        if (p->first.first == k || p->first.second == k) p = collisions_.erase(p);
        else ++p;
    }
    if (b->rigid) world_->removeRigidBody(b->rigid);
    else world_->removeCollisionObject(b->object.get());
    awake_.erase(std::remove(awake_.begin(), awake_.end(), b), awake_.end());
    dynamic_.erase(std::remove(dynamic_.begin(), dynamic_.end(), b), dynamic_.end());
    c.body = nullptr;
    bodies_.erase(it);
}

void PhysicsWorld::rebuild_object(GameObject& o) {
    for (Component* comp : o.components())
        if (type_is(comp->type(), type_of<Collider>()) && comp->is_active_and_enabled()) add(*static_cast<Collider*>(comp));
}

void PhysicsWorld::sync_moved() {
    World& w = World::current();
    for (GameObject* o : w.take_moved()) {
        // A moved object carries its children's colliders along.
        auto visit = [&](auto& self, GameObject& g) -> void {
            for (Component* comp : g.components()) {
                if (!type_is(comp->type(), type_of<Collider>())) continue;
                auto* c = static_cast<Collider*>(comp);
                auto* b = static_cast<Body*>(c->body);
                if (!b) continue;
                place(*b);
                if (b->dynamic) b->rigid->setLinearVelocity(b->rigid->getLinearVelocity());
                wake(*b);
                world_->updateSingleAabb(b->object.get());
            }
            for (GameObject* ch : g.children()) self(self, *ch);
        };
        visit(visit, *o);
    }
    for (size_t i = 0; i < awake_.size();) {
        Body* b = awake_[i];
        if (++b->idle > kRestSteps) {
            b->awake = false;
            b->object->forceActivationState(ISLAND_SLEEPING);
            awake_[i] = awake_.back();
            awake_.pop_back();
        } else {
            ++i;
        }
    }
}

void PhysicsWorld::write_back() {
    World& w = World::current();
    for (Body* b : dynamic_) {
        if (!b->rigid->isActive()) continue;
        Collider* c = b->collider.get();
        if (!c) continue;
        GameObject& o = c->game_object();
        const btTransform& t = b->rigid->getWorldTransform();
        Quat r = gs_quat(t.getRotation());
        Vec3 p = gs_vec(t.getOrigin()) - r.rotate(c->center.scaled(o.lossy_scale()));
        w.set_pose_quietly(o, p, r);
        if (auto* rb = o.get_component<Rigidbody>()) {
            rb->velocity = gs_vec(b->rigid->getLinearVelocity());
            rb->angularVelocity = gs_vec(b->rigid->getAngularVelocity());
        }
    }
}

// Everything a body overlaps (not merely comes close to), found through the broadphase and the
// narrowphase on demand.
struct PhysicsWorld::OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    std::vector<std::pair<Body*, Vec3>> found;
    bool only_triggers;
    explicit OverlapCollector(const btCollisionObject* s)
        : self(s), only_triggers(!(s->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) {}
    // A solid body only cares about the triggers it is in; skipping the rest (the ground under a
    // walking character) saves a penetration test per step.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self) return false;
        if (only_triggers && !(obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        return ContactResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int,
                             int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other = a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        auto* body = static_cast<Body*>(other->getUserPointer());
        if (!body) return 0;
        for (auto& f : found)
            if (f.first == body) return 0;
        found.emplace_back(body, gs_vec(cp.getPositionWorldOnB()));
        return 0;
    }
};

namespace {
struct Candidates : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Whether a box body holds the whole of an axis-aligned box: then they overlap, and the costly
// penetration test (a character deep inside a zone) can be skipped.
bool box_contains(const btCollisionObject& box, const btVector3& mn, const btVector3& mx) {
    if (box.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    auto* shape = static_cast<const btBoxShape*>(box.getCollisionShape());
    btVector3 half = shape->getHalfExtentsWithMargin();
    btTransform inv = box.getWorldTransform().inverse();
    for (int i = 0; i < 8; ++i) {
        btVector3 corner(i & 1 ? mx.x() : mn.x(), i & 2 ? mx.y() : mn.y(), i & 4 ? mx.z() : mn.z());
        btVector3 local = inv * corner;
        if (std::fabs(local.x()) > half.x() || std::fabs(local.y()) > half.y() || std::fabs(local.z()) > half.z()) return false;
    }
    return true;
}
}  // namespace

void PhysicsWorld::collect_overlaps(Body& b, OverlapCollector& out) {
    btCollisionObject* self = b.object.get();
    btVector3 mn, mx;
    self->getCollisionShape()->getAabb(self->getWorldTransform(), mn, mx);
    // Bounds without the collision margin, for the containment test: a soldier standing on the
    // floor of a zone is inside it even though its margin dips below.
    auto inner = [](const btCollisionObject& o, btVector3& lo, btVector3& hi) {
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        btScalar m = o.getCollisionShape()->getMargin();
        btVector3 shrink(m, m, m);
        lo += shrink;
        hi -= shrink;
        lo.setMin(hi);
    };
    btVector3 smn, smx;
    inner(*self, smn, smx);
    Candidates candidates;
    broadphase_->aabbTest(mn, mx, candidates);
    auto related = [](GameObject* a, GameObject* b) {
        for (GameObject* p = a; p; p = p->parent())
            if (p == b) return true;
        for (GameObject* p = b; p; p = p->parent())
            if (p == a) return true;
        return false;
    };
    Collider* me = b.collider.get();
    for (btCollisionObject* other : candidates.found) {
        if (!out.needsCollision(other->getBroadphaseHandle())) continue;
        // A character's own volumes (its blade, its blast) are part of it, not things it enters.
        auto* ob = static_cast<Body*>(other->getUserPointer());
        Collider* them = ob ? ob->collider.get() : nullptr;
        if (me && them && related(&me->game_object(), &them->game_object())) continue;
        btVector3 omn, omx;
        inner(*other, omn, omx);
        if (box_contains(*other, smn, smx) || box_contains(*self, omn, omx)) {
            auto* body = static_cast<Body*>(other->getUserPointer());
            if (body) out.found.emplace_back(body, gs_vec(self->getWorldTransform().getOrigin()));
            continue;
        }
        world_->contactPairTest(self, other, out);
    }
}

bool PhysicsWorld::needs_pair(const btCollisionObject* a, const btCollisionObject* b) {
    auto* ba = static_cast<const Body*>(a->getUserPointer());
    auto* bb = static_cast<const Body*>(b->getUserPointer());
    if (!ba || !bb) return true;
    // The solver only needs contacts of moving rigid bodies; trigger overlaps are found apart.
    bool trigger = (a->getCollisionFlags() | b->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE;
    return !trigger && (ba->dynamic || bb->dynamic) && !(ba->debris && bb->debris);
}

void PhysicsWorld::find_events() {
    // Collisions: the solver's contacts, which exist only for pairs with a moving rigid body.
    std::map<Pair, Contact> now_collisions;
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int contacts = m->getNumContacts();
        if (contacts == 0) continue;
        float deepest = 1e9f;
        Vec3 point{};
        for (int k = 0; k < contacts; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() < deepest) {
                deepest = static_cast<float>(pt.getDistance());
                point = gs_vec(pt.getPositionWorldOnB());
            }
        }
        if (deepest > 0.0f) continue;
        auto* b0 = static_cast<Body*>(m->getBody0()->getUserPointer());
        auto* b1 = static_cast<Body*>(m->getBody1()->getUserPointer());
        if (!b0 || !b1) continue;
        Collider* c0 = b0->collider.get();
        Collider* c1 = b1->collider.get();
        if (!c0 || !c1 || &c0->game_object() == &c1->game_object()) continue;
        if (key(*c1) < key(*c0)) {
            std::swap(c0, c1);
            std::swap(b0, b1);
        }
        btVector3 v0 = b0->dynamic ? b0->pre_velocity : btVector3(0, 0, 0);
        btVector3 v1 = b1->dynamic ? b1->pre_velocity : btVector3(0, 0, 0);
        now_collisions[{key(*c0), key(*c1)}] = {b0->collider, b1->collider, static_cast<float>((v0 - v1).length()), point};
    }
    for (auto& [pr, ct] : now_collisions)
        if (!collisions_.count(pr)) events_.push_back({Event::Collide, ct});
    collisions_ = std::move(now_collisions);

    // Triggers: only bodies that moved lately (or fly) can have begun or ended an overlap; a pair
    // of two resting bodies keeps its last state.
    std::vector<Body*> checked(awake_.begin(), awake_.end());
    for (Body* b : dynamic_)
        if (b->rigid->isActive()) checked.push_back(b);
    for (Body* b : checked) {
        Collider* self = b->collider.get();
        if (!self) continue;
        uint64_t k = key(*self);
        OverlapCollector overlaps(b->object.get());
        collect_overlaps(*b, overlaps);
        std::set<uint64_t> now;
        for (auto& [ob, point] : overlaps.found) {
            Collider* other = ob->collider.get();
            if (!other || other == self || &other->game_object() == &self->game_object()) continue;
            if (!self->isTrigger && !other->isTrigger) continue;
            uint64_t ok = key(*other);
            now.insert(ok);
            Pair pr = k < ok ? Pair{k, ok} : Pair{ok, k};
            if (triggers_.count(pr)) continue;
            Contact ct = k < ok ? Contact{b->collider, ob->collider, 0, point} : Contact{ob->collider, b->collider, 0, point};
            triggers_[pr] = ct;
            partners_[k].insert(ok);
            partners_[ok].insert(k);
            events_.push_back({Event::Enter, ct});
        }
        auto it = partners_.find(k);
        if (it == partners_.end()) continue;
        std::vector<uint64_t> gone;
        for (uint64_t ok : it->second)
            if (!now.count(ok)) gone.push_back(ok);
        for (uint64_t ok : gone) {
            Pair pr = k < ok ? Pair{k, ok} : Pair{ok, k};
            if (auto t = triggers_.find(pr); t != triggers_.end()) {
                events_.push_back({Event::Exit, t->second});
                triggers_.erase(t);
            }
            it->second.erase(ok);
            if (auto op = partners_.find(ok); op != partners_.end()) op->second.erase(k);
        }
    }
}

void PhysicsWorld::deliver() {
    World& w = World::current();
    auto batch = std::move(events_);
    events_.clear();
    for (const Event& e : batch) {
        // Either side may be gone by now; each living side hears about the other.
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? e.contact.a : e.contact.b).get();
            Collider* other = (side == 0 ? e.contact.b : e.contact.a).get();
            if (!self || !other) continue;
            std::vector<Ref<Component>> comps;
            for (Component* comp : self->game_object().components()) comps.emplace_back(comp);
            for (auto& r : comps) {
                Component* comp = r.get();
                if (!comp || !comp->is_active_and_enabled()) continue;
                Collider* o2 = (side == 0 ? e.contact.b : e.contact.a).get();
                if (!o2) break;
                switch (e.kind) {
                    case Event::Enter: w.guarded(comp, "on_trigger_enter", [&] { comp->on_trigger_enter(*o2); }); break;
                    case Event::Exit: w.guarded(comp, "on_trigger_exit", [&] { comp->on_trigger_exit(*o2); }); break;
                    case Event::Collide: {
                        Collision col{Ref<Collider>(o2), Ref<GameObject>(&o2->game_object()), e.contact.speed, e.contact.point};
                        w.guarded(comp, "on_collision_enter", [&] { comp->on_collision_enter(col); });
                        break;
                    }
                }
            }
        }
    }
}

void PhysicsWorld::step(float dt) {
    ++step_count_;
    sync_moved();
    if (!bodies_.empty()) {
        for (Body* b : dynamic_) b->pre_velocity = b->rigid->getLinearVelocity();
        // Only bodies that move need the solver's pass; a world of resting volumes (and of debris
        // that has come to rest) skips it.
        bool moving = std::any_of(dynamic_.begin(), dynamic_.end(), [](Body* b) { return b->rigid->isActive(); });
        if (moving) world_->stepSimulation(dt, 0);
        write_back();
        find_events();
    }
    deliver();
}

namespace {
// Sweeps and rays ignore triggers and the body that asks.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* s)
        : ClosestConvexResultCallback(from, to), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self || (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
};
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }
};
}  // namespace

float PhysicsWorld::move_character(CharacterController& cc, Vec3 motion) {
    auto* b = static_cast<Body*>(cc.body);
    GameObject& o = cc.game_object();
    Vec3 start = o.position();
    if (!b) {  // not in the world (disabled): move freely
        o.set_position(start + motion);
        return motion.length();
    }
    auto* capsule = static_cast<btConvexShape*>(b->shape.get());
    Quat r = o.rotation();
    Vec3 offset = r.rotate(cc.center.scaled(o.lossy_scale()));
    Vec3 centre = start + offset;
    Vec3 remaining = motion;
    bool grounded = false;
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    for (int iter = 0; iter < 4 && remaining.length() > 1e-6f; ++iter) {
        from.setOrigin(bt(centre));
        to.setOrigin(bt(centre + remaining));
        SweepCallback cb(from.getOrigin(), to.getOrigin(), b->object.get());
        world_->convexSweepTest(capsule, from, to, cb, 0);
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
        world_->convexSweepTest(capsule, from, to, cb, 0);
        grounded = cb.hasHit() && cb.m_hitNormalWorld.y() > 0.7f;
    }
    Vec3 end = centre - offset;
    o.set_position(end);
    float dt = time::delta();
    cc.grounded_ = grounded;
    cc.velocity_ = dt > 0 ? (end - start) / dt : Vec3{};
    // Keep the body where the character is, so the next sweep starts from the right place.
    place(*b);
    world_->updateSingleAabb(b->object.get());
    return (end - start).length();
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float max_distance, RaycastHit* hit) {
    Vec3 d = dir.normalized();
    btVector3 from = bt(origin), to = bt(origin + d * max_distance);
    RayCallback cb(from, to);
    world_->rayTest(from, to, cb);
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
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int,
                                 int) override {
            for (auto* w : {a, b}) {
                auto* body = static_cast<Body*>(w->getCollisionObject()->getUserPointer());
                if (body)
                    if (Collider* c = body->collider.get())
                        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            }
            return 0;
        }
    } cb;
    world_->contactTest(&probe, cb);
    return cb.found;
}

void PhysicsWorld::add_velocity(Rigidbody& rb, Vec3 dv) {
    rb.velocity += dv;
    for (Component* comp : rb.game_object().components()) {
        if (!type_is(comp->type(), type_of<Collider>())) continue;
        if (auto* b = static_cast<Body*>(static_cast<Collider*>(comp)->body); b && b->dynamic) {
            b->rigid->setLinearVelocity(b->rigid->getLinearVelocity() + bt(dv));
            b->rigid->activate(true);
        }
    }
}

}  // namespace engine

// ---- components -------------------------------------------------------------------------------

namespace {
engine::PhysicsWorld& physics_world() { return engine::Engine::current().physics(); }
}  // namespace

void Collider::on_enable() { physics_world().add(*this); }
void Collider::on_disable() { physics_world().remove(*this); }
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
std::vector<Collider*> overlap_sphere(Vec3 center, float radius) { return physics_world().overlap_sphere(center, radius); }
Vec3 gravity() { return physics_world().gravity(); }
void set_gravity(Vec3 g) { physics_world().set_gravity(g); }
}  // namespace physics

}  // namespace gs
