// Bodies for colliders: made, placed, woken, taken away (hidden or gone), written back after a step.
#include "engine/physics/internal.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"

namespace gs::engine {

bool PhysicsWorld::Impl::place(Body& b) {
    Collider& c = *b.collider;
    GameObject& o = c.game_object();
    Quat r = o.rotation();
    Vec3 p = o.position() + r.rotate(c.center.scaled(o.lossy_scale()));
    if (b.flight) {
        // Moved by code: it flies on from there.
        b.flight->centre = p;
        b.flight->rotation = r;
        b.flight->resting = false;
        return true;
    }
    btTransform t(bt(r), bt(p));
    b.moved = true;
    if (same_pose(t, b.object->getWorldTransform())) return false;
    note_bounds(b);
    b.object->setWorldTransform(t);
    btVector3 lo, hi;
    b.object->getCollisionShape()->getAabb(t, lo, hi);
    note(&b, lo, hi);
    if (b.rigid && b.rigid->getMotionState()) b.rigid->getMotionState()->setWorldTransform(t);
    return true;
}

void PhysicsWorld::Impl::wake(Body& b) {
    b.idle = 0;
    if (b.flight) return;
    if (b.dynamic) {
        b.object->activate(true);
        return;
    }
    if (!b.awake) {
        b.awake = true;
        b.object->setActivationState(DISABLE_DEACTIVATION);
        awake.push_back(&b);
    }
}

namespace {

Vec3 abs3(Vec3 v) { return Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The collider's shape at the object's scale `s` (absolute): a sphere by its largest axis, a
// capsule's radius by the larger of x and z.
std::unique_ptr<btCollisionShape> collider_shape(const Collider& c, Vec3 s) {
    if (c.shape == "sphere") return std::make_unique<btSphereShape>(c.radius * std::max({s.x, s.y, s.z}));
    if (c.shape == "capsule") {
        float r = c.radius * std::max(s.x, s.z);
        float cyl = std::max(0.0f, c.height * s.y - 2 * r);
        return std::make_unique<btCapsuleShape>(r, cyl);
    }
    if (c.shape != "box")
        log::warning("Collider on ", c.game_object().path(), ": unknown shape \"", c.shape, "\", using a box");
    Vec3 half = abs3(c.size.scaled(s)) * 0.5f;
    return std::make_unique<btBoxShape>(bt(half));
}

}  // namespace

void PhysicsWorld::Impl::add(Collider& c) {
    if (Body* old = find(c)) detach(*old);
    GameObject& o = c.game_object();
    const Vec3 s = abs3(o.lossy_scale());
    auto body = std::make_unique<Body>();
    body->id = c.handle();
    body->collider = Ref<Collider>(&c);
    Rigidbody* rb = o.get_component<Rigidbody>();
    bool character = type_is(c.type(), type_of<CharacterController>());
    bool has_rigidbody = rb && rb->is_active_and_enabled() && !c.isTrigger && !character;
    if (has_rigidbody && rb->isDebris && !rb->isKinematic) {
        add_debris(c, *rb, std::move(body));
        return;
    }
    body->shape = collider_shape(c, s);
    if (has_rigidbody) add_rigid(*body, *rb);
    else add_fixed(*body, c);
    body->object->setUserPointer(body.get());
    Body* raw = body.get();
    uint32_t index = c.handle().index;
    if (index >= bodies.size()) bodies.resize(index + 1);
    bodies[index] = std::move(body);
    ++live;
    suspended.erase(key(c));
    // A new body is queried at the next step (shown inside a trigger).
    wake(*raw);
    world->updateSingleAabb(raw->object.get());
    note_bounds(*raw);
}

// A body that Bullet moves (dynamic) or that its object's code moves (kinematic).
void PhysicsWorld::Impl::add_rigid(Body& body, const Rigidbody& rb) {
    float mass = rb.isKinematic ? 0.0f : std::max(rb.mass, 1e-3f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) body.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body.shape.get(), inertia);
    auto rigid = std::make_unique<btRigidBody>(info);
    body.rigid = rigid.get();
    body.object = std::move(rigid);
    body.dynamic = !rb.isKinematic;
    place(body);
    if (!body.dynamic) {
        body.rigid->setCollisionFlags(body.rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        world->addRigidBody(body.rigid);
        return;
    }
    body.rigid->setLinearVelocity(bt(rb.velocity));
    body.rigid->setAngularVelocity(bt(rb.angularVelocity));
    if (rb.freezeRotation) body.rigid->setAngularFactor(0);
    if (!rb.useGravity) body.rigid->setFlags(body.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    world->addRigidBody(body.rigid);
    if (!rb.useGravity) body.rigid->setGravity(btVector3(0, 0, 0));
    dynamic.push_back(&body);
}

// A collider without a rigidbody (or a trigger): it goes where its object is put, asleep until
// something wakes it.
void PhysicsWorld::Impl::add_fixed(Body& body, const Collider& c) {
    body.object = std::make_unique<btCollisionObject>();
    body.object->setCollisionShape(body.shape.get());
    int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body.object->setCollisionFlags(flags);
    place(body);
    world->addCollisionObject(body.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    body.object->setActivationState(ISLAND_SLEEPING);
}

// Takes the body out of Bullet and the table; its trigger pairs stay as they are.
void PhysicsWorld::Impl::detach(Body& b) {
    Key k = (uint64_t(b.id.index) << 32) | b.id.generation;
    for (auto p = collisions.begin(); p != collisions.end();) {
        if (p->first.first == k || p->first.second == k) p = collisions.erase(p);
        else ++p;
    }
    note_bounds(b);
    if (b.rigid) world->removeRigidBody(b.rigid);
    else if (b.object) world->removeCollisionObject(b.object.get());
    awake.erase(std::remove(awake.begin(), awake.end(), &b), awake.end());
    dynamic.erase(std::remove(dynamic.begin(), dynamic.end(), &b), dynamic.end());
    if (b.flight) debris.erase(std::remove(debris.begin(), debris.end(), &b), debris.end());
    bodies[b.id.index].reset();
    --live;
}

// Whatever the collider overlapped sees it leave (the event goes out after the next step).
void PhysicsWorld::Impl::end_pairs(Key k) {
    suspended.erase(k);
    auto it = partners.find(k);
    if (it == partners.end()) return;
    for (Key other : it->second) {
        if (auto t = triggers.find(pair_of(k, other)); t != triggers.end()) {
            events.push_back({Event::Exit, t->second});
            triggers.erase(t);
        }
        if (auto op = partners.find(other); op != partners.end()) {
            op->second.erase(k);
            // A hidden collider whose last trigger went has nothing left to settle.
            if (op->second.empty()) {
                partners.erase(op);
                suspended.erase(other);
            }
        }
    }
    partners.erase(it);
}

void PhysicsWorld::Impl::remove(Collider& c, Leave why) {
    if (Body* b = find(c)) detach(*b);
    Key k = key(c);
    if (why == Leave::Hidden && !c.isTrigger && partners.count(k)) suspended[k] = Ref<Collider>(&c);
    else end_pairs(k);
}

void PhysicsWorld::Impl::sync_moved() {
    World& w = World::current();
    for (GameObject* o : w.take_moved()) {
        // A moved object carries its children's colliders along.
        auto visit = [&](auto& self, GameObject& g) -> void {
            for (Component* comp : g.components()) {
                if (!type_is(comp->type(), type_of<Collider>())) continue;
                Body* b = find(*static_cast<Collider*>(comp));
                if (!b) continue;
                bool changed = place(*b);
                if (b->flight) continue;
                if (b->dynamic) b->rigid->setLinearVelocity(b->rigid->getLinearVelocity());
                wake(*b);
                // A character's move has placed its body already; its bounds stand.
                if (changed || b->dynamic) world->updateSingleAabb(b->object.get());
            }
            for (GameObject* ch : g.children()) self(self, *ch);
        };
        visit(visit, *o);
    }
    for (size_t i = 0; i < awake.size();) {
        Body* b = awake[i];
        if (++b->idle > kRestSteps) {
            b->awake = false;
            b->object->forceActivationState(ISLAND_SLEEPING);
            awake[i] = awake.back();
            awake.pop_back();
        } else {
            ++i;
        }
    }
}

// A hidden collider that is gone without a word, or was switched off itself while hidden and is
// shown switched off, has left for good.
void PhysicsWorld::Impl::settle_suspended() {
    std::vector<Key> over;
    for (auto& [k, ref] : suspended) {
        Collider* c = ref.get();
        if (!c || (c->game_object().active_in_hierarchy() && !c->enabled())) over.push_back(k);
    }
    for (Key k : over) end_pairs(k);
}

void PhysicsWorld::Impl::write_back() {
    World& w = World::current();
    for (Body* b : dynamic) {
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

}  // namespace gs::engine
