#pragma once
// The physics world's insides, shared by its files and by nothing else: the bodies kept for
// colliders, the pieces of Bullet it uses, and the world's state (PhysicsWorld::Impl).
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "platform/log.h"

namespace gs::engine {

namespace phys {
inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 gs_vec(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat gs_quat(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
using Key = uint64_t;  // a collider's handle: index and generation
inline Key key(const Collider& c) { return (uint64_t(c.handle().index) << 32) | c.handle().generation; }

// A kinematic body that has not moved for this many steps stops keeping the solver's contacts
// with it awake.
inline constexpr int kRestSteps = 30;

// Debris: a fraction of its speed kept across the surface and away from it at each bounce, and
// the speed under which a bounce ends in rest.
inline constexpr float kDebrisSlide = 0.6f;
inline constexpr float kDebrisBounce = 0.3f;
inline constexpr float kDebrisRestSpeed = 1.0f;
// How far (metres) a piece may drift sideways before it looks for its floor again, and how far
// below itself it looks.
inline constexpr float kDebrisFloorReuse = 0.5f;
inline constexpr float kDebrisFloorDepth = 3.0f;

struct Body {
    HandleId id;
    Ref<Collider> collider;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    btRigidBody* rigid = nullptr;  // same object, when dynamic or kinematic rigid
    bool dynamic = false;
    bool awake = false;
    int idle = 0;
    // Placed (moved, added, rebuilt) since its overlaps were last looked for: only then can a
    // trigger pair with it have begun or ended.
    bool moved = false;
    uint64_t queried = 0;             // the step whose overlap query settled this body's pairs
    btVector3 pre_velocity{0, 0, 0};  // before the step: the speed of an impact, not after it

    // Debris flies on its own, outside Bullet (object is null): centre, pose and motion.
    struct Flight {
        Vec3 centre{};
        Quat rotation{};
        Vec3 velocity{};
        Vec3 spin{};    // rad/s
        Vec3 half{};    // half extents in world metres
        Vec3 offset{};  // collider centre from the object's origin, local and scaled
        bool gravity = true;
        bool resting = false;
        bool probed = false;  // has looked for its floor once (it may start sunk into it)
        // The last floor found: its height and slope under the point it was looked for from.
        bool floor_known = false;
        bool floor_solid = false;
        Vec3 floor_from{};
        float floor_y = 0;
        Vec3 floor_normal{0, 1, 0};
    };
    std::unique_ptr<Flight> flight;

    // A character's last move: what it asked for and where that left it. The same request from the
    // same place ends the same way while nothing that could block it has changed, so a character
    // standing still (pressed onto the ground by one step of gravity each frame) need not sweep.
    struct Sweep {
        bool known = false;
        Vec3 centre{}, motion{};
        float skin = 0;
        Vec3 end{};
        bool grounded = false;
        uint64_t seen = 0;  // the world's change count it was last known good at
        btVector3 lo, hi;   // everything the sweeps could have touched
    } sweep;
};

inline bool is_trigger(const btCollisionObject* o) {
    return o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
}

// Whether the solver should track contacts between two bodies: moving rigid bodies only. Trigger
// overlaps are found apart.
inline bool needs_pair(const btCollisionObject* a, const btCollisionObject* b) {
    auto* ba = static_cast<const Body*>(a->getUserPointer());
    auto* bb = static_cast<const Body*>(b->getUserPointer());
    if (!ba || !bb) return true;
    return !is_trigger(a) && !is_trigger(b) && (ba->dynamic || bb->dynamic);
}

struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        return needs_pair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                          static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// Everything a body overlaps (not merely comes close to), from the narrowphase on demand.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    std::vector<std::pair<Body*, Vec3>> found;
    bool only_triggers;
    explicit OverlapCollector(const btCollisionObject* s) : self(s), only_triggers(!is_trigger(s)) {}
    // A solid body only cares about the triggers it is in; skipping the rest (the ground under a
    // walking character) saves a penetration test per step.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self) return false;
        if (only_triggers && !is_trigger(obj)) return false;
        return ContactResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        auto* body = static_cast<Body*>(other->getUserPointer());
        if (!body) return 0;
        for (auto& f : found)
            if (f.first == body) return 0;
        found.emplace_back(body, gs_vec(cp.getPositionWorldOnB()));
        return 0;
    }
};

struct Candidates : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Whether a box body holds the whole of an axis-aligned box: then they overlap, and the costly
// penetration test (a character deep inside a zone) can be skipped.
// Exact overlap tests for the simple shapes that come up most (physics_shapes.cpp).
bool box_contains(const btCollisionObject& box, const btVector3& mn, const btVector3& mx);
void inner_bounds(const btCollisionObject& o, btVector3& lo, btVector3& hi);
/// 1: they overlap, 0: they do not, -1: ask the general test.
int quick_overlap(const btCollisionObject& x, const btCollisionObject& y);

inline bool same_pose(const btTransform& a, const btTransform& b) {
    auto same = [](const btVector3& x, const btVector3& y) {
        return std::memcmp(&x.x(), &y.x(), sizeof(btScalar)) == 0 &&
               std::memcmp(&x.y(), &y.y(), sizeof(btScalar)) == 0 && std::memcmp(&x.z(), &y.z(), sizeof(btScalar)) == 0;
    };
    return same(a.getOrigin(), b.getOrigin()) && same(a.getBasis()[0], b.getBasis()[0]) &&
           same(a.getBasis()[1], b.getBasis()[1]) && same(a.getBasis()[2], b.getBasis()[2]);
}

inline bool related(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = a; p; p = p->parent())
        if (p == b) return true;
    for (const GameObject* p = b; p; p = p->parent())
        if (p == a) return true;
    return false;
}

// Sweeps and rays ignore triggers and the body that asks.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* s)
        : ClosestConvexResultCallback(from, to), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == self || is_trigger(obj)) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
};
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (is_trigger(static_cast<const btCollisionObject*>(proxy->m_clientObject))) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }
};
}  // namespace phys
using namespace phys;

// Trigger pairs. A pair is a trigger and anything it overlaps (a solid body or another trigger);
// it is entered when an overlap query first finds it and ended when a query no longer does, or when
// either side leaves the world. Only a side that was placed since the last step can have begun or
// ended an overlap, so only those sides are queried, and a pair of two moved sides once.
//
// Hiding is not leaving. When a solid collider's object is switched off, its pairs are kept,
// suspended: neither side hears anything. When the object is shown again its body is back and
// queried at the next step: a trigger it still overlaps is not entered again, one it no longer
// overlaps (it was moved while hidden) is left then, and one it has come into is entered. So a
// zone holds a stay from enter to leave across a cutscene that hides the monster inside it.
// Ending a pair is for the rest: a collider switched off on its own, a switched-off trigger (the
// other side hears it leave, so a volume switched off and on looks afresh at what stands inside
// it) and a destroyed side. A destroyed side is gone by the time the events go out, so nobody
// hears it leave: a zone is never told that a monster destroyed inside it left, and the fresh
// monster put in its place enters a zone that still holds the stay. Rebuilding a body (a
// Rigidbody switched) keeps its pairs.
struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    Filter filter;

    std::vector<std::unique_ptr<Body>> bodies;  // by collider handle index
    size_t live = 0;
    std::vector<Body*> awake;    // kinematic bodies that keep solver contacts awake until they rest
    std::vector<Body*> dynamic;  // rigid bodies moved by the solver
    std::vector<Body*> debris;   // pieces flying on their own
    Vec3 gravity{0, -9.81f, 0};
    uint64_t steps = 0;
    uint64_t queries = 0;

    using Pair = std::pair<Key, Key>;  // smaller first
    struct Contact {
        Ref<Collider> a, b;
        float speed = 0;
        Vec3 point{};
    };
    std::map<Pair, Contact> triggers, collisions;
    std::unordered_map<Key, std::set<Key>> partners;  // who overlaps whom, both ways
    std::map<Key, Ref<Collider>> suspended;           // solid colliders hidden with their pairs kept
    struct Event {
        enum Kind { Enter, Exit, Collide } kind;
        Contact contact;
    };
    std::vector<Event> events;
    // Kept across steps for their storage only: the queries of a step would otherwise allocate and
    // free them by the thousand.
    Candidates candidates;
    std::vector<Body*> checked;
    std::vector<std::pair<Body*, Vec3>> found;
    std::vector<Key> overlapping;

    // Where bodies have been placed, added or taken away lately (the bounds before and after), so
    // that a character can tell whether anything near it changed since its last sweep. The oldest
    // are dropped in bulk; a character that remembers past them sweeps again.
    struct Change {
        const Body* by;
        btVector3 lo, hi;
    };
    std::vector<Change> changes;
    uint64_t changes_dropped = 0;
    uint64_t change_count() const { return changes_dropped + changes.size(); }
    void note(const Body* by, const btVector3& lo, const btVector3& hi) {
        // Sweeps pass through triggers, so a trigger's moves change no character's.
        if (by->object && is_trigger(by->object.get())) return;
        if (changes.size() >= 4096) {
            changes_dropped += changes.size();
            changes.clear();
        }
        changes.push_back({by, lo, hi});
    }
    void note_bounds(const Body& b) {
        if (auto* proxy = b.object ? b.object->getBroadphaseHandle() : nullptr)
            note(&b, proxy->m_aabbMin, proxy->m_aabbMax);
    }
    bool changed_near(const Body& self, uint64_t since, const btVector3& lo, const btVector3& hi) const {
        if (since < changes_dropped) return true;
        for (size_t i = since - changes_dropped; i < changes.size(); ++i) {
            const Change& c = changes[i];
            if (c.by != &self && TestAabbAgainstAabb2(c.lo, c.hi, lo, hi)) return true;
        }
        return false;
    }

    static Pair pair_of(Key a, Key b) { return a < b ? Pair{a, b} : Pair{b, a}; }
    Body* find(HandleId h) const {
        if (h.index >= bodies.size()) return nullptr;
        Body* b = bodies[h.index].get();
        return b && b->id == h ? b : nullptr;
    }
    Body* find(const Collider& c) const { return find(c.handle()); }
    Body* find_key(Key k) const { return find(HandleId{static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k)}); }
    void add(Collider& c);
    void add_rigid(Body& body, const Rigidbody& rb);
    void add_fixed(Body& body, const Collider& c);
    void detach(Body& b);
    void end_pairs(Key k);
    void remove(Collider& c, Leave why);
    /// Puts the body where its object is; false when it was there already.
    bool place(Body& b);
    void wake(Body& b);
    void add_debris(Collider& c, const Rigidbody& rb, std::unique_ptr<Body> body);
    void fly_debris(float dt);
    bool floor_below(float x, float z, float top, float bottom, float& y, Vec3& normal);
    void sync_moved();
    void settle_suspended();
    void write_back();
    void collect_overlaps(Body& b, OverlapCollector& out);
    void find_collisions();
    void find_trigger_changes();
    void deliver();
    void step(float dt);
    float move_character(CharacterController& cc, Vec3 motion, bool& grounded, Vec3& velocity);
    Vec3 sweep_character(Body& self, const CharacterController& cc, Vec3 centre, Vec3 motion, bool& grounded);
};

}  // namespace gs::engine
