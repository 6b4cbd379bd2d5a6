#include "engine/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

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
using Key = uint64_t;  // a collider's handle: index and generation
Key key(const Collider& c) { return (uint64_t(c.handle().index) << 32) | c.handle().generation; }

// A kinematic body that has not moved for this many steps stops keeping the solver's contacts
// with it awake.
constexpr int kRestSteps = 30;

// Debris: a fraction of its speed kept across the surface and away from it at each bounce, and
// the speed under which a bounce ends in rest.
constexpr float kDebrisSlide = 0.6f;
constexpr float kDebrisBounce = 0.3f;
constexpr float kDebrisRestSpeed = 1.0f;
// How far (metres) a piece may drift sideways before it looks for its floor again, and how far
// below itself it looks.
constexpr float kDebrisFloorReuse = 0.5f;
constexpr float kDebrisFloorDepth = 3.0f;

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
    uint64_t queried = 0;  // the step whose overlap query settled this body's pairs
    btVector3 pre_velocity{0, 0, 0};  // before the step: the speed of an impact, not after it

    // Debris flies on its own, outside Bullet (object is null): centre, pose and motion.
    struct Flight {
        Vec3 centre{};
        Quat rotation{};
        Vec3 velocity{};
        Vec3 spin{};  // rad/s
        Vec3 half{};  // half extents in world metres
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
        uint64_t seen = 0;    // the world's change count it was last known good at
        btVector3 lo, hi;     // everything the sweeps could have touched
    } sweep;
};

bool is_trigger(const btCollisionObject* o) { return o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE; }

// Whether the solver should track contacts between two bodies: moving rigid bodies only. Trigger
// overlaps are found apart.
bool needs_pair(const btCollisionObject* a, const btCollisionObject* b) {
    auto* ba = static_cast<const Body*>(a->getUserPointer());
    auto* bb = static_cast<const Body*>(b->getUserPointer());
    if (!ba || !bb) return true;
    return !is_trigger(a) && !is_trigger(b) && (ba->dynamic || bb->dynamic);
}

struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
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

// Bounds without the collision margin, for the containment test: a soldier standing on the floor
// of a zone is inside it even though its margin dips below.
void inner_bounds(const btCollisionObject& o, btVector3& lo, btVector3& hi) {
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    btScalar m = o.getCollisionShape()->getMargin();
    btVector3 shrink(m, m, m);
    lo += shrink;
    hi -= shrink;
    lo.setMin(hi);
}

// Exact overlap tests for the pairs of simple shapes that come up most (a blast sphere around
// soldiers, a blade box against buildings), much cheaper than the general penetration test. Touching
// counts as overlapping, as it does there. 1: they overlap, 0: they do not, -1: ask the general test.
struct Solid {
    enum Kind { Sphere, Capsule, Box, Other } kind = Other;
    btVector3 origin;
    btMatrix3x3 basis;
    btVector3 half;  // box
    // A box as the general test sees it: a smaller core box rounded by its margin, so that its edges
    // and corners lie a little inside `half`.
    btVector3 core;
    btScalar margin = 0;
    btScalar radius = 0, half_height = 0;  // sphere, capsule (the segment's half length)
};

Solid solid_of(const btCollisionObject& o) {
    Solid s;
    const btCollisionShape* shape = o.getCollisionShape();
    s.origin = o.getWorldTransform().getOrigin();
    s.basis = o.getWorldTransform().getBasis();
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            s.kind = Solid::Sphere;
            s.radius = static_cast<const btSphereShape*>(shape)->getRadius();
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(shape);
            if (c->getUpAxis() != 1) break;
            s.kind = Solid::Capsule;
            s.radius = c->getRadius();
            s.half_height = c->getHalfHeight();
            break;
        }
        case BOX_SHAPE_PROXYTYPE:
            s.kind = Solid::Box;
            s.half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            s.core = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
            s.margin = shape->getMargin();
            break;
        default: break;
    }
    return s;
}

// The point of segment [a, b] nearest to p.
btVector3 nearest_on_segment(const btVector3& a, const btVector3& b, const btVector3& p) {
    btVector3 ab = b - a;
    btScalar len2 = ab.length2();
    btScalar t = len2 > 0 ? btClamped((p - a).dot(ab) / len2, btScalar(0), btScalar(1)) : btScalar(0);
    return a + ab * t;
}

// Whether a point lies inside a box by more than a hair.
bool inside_box(const Solid& box, const btVector3& p) {
    btVector3 local = box.basis.transpose() * (p - box.origin);
    const btScalar hair = btScalar(1e-3);
    return btFabs(local.x()) < box.half.x() - hair && btFabs(local.y()) < box.half.y() - hair && btFabs(local.z()) < box.half.z() - hair;
}

// Whether two boxes (by their half extents ha and hb) have a separating axis among the fifteen with
// more than `slack` between them; a negative slack asks for that much overlap on every axis.
bool boxes_apart(const Solid& a, const btVector3& ha, const Solid& b, const btVector3& hb, btScalar slack) {
    btMatrix3x3 r = a.basis.transpose() * b.basis;  // b's axes in a's frame
    btVector3 t = a.basis.transpose() * (b.origin - a.origin);
    btMatrix3x3 abs_r;
    const btScalar eps = btScalar(1e-6);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) abs_r[i][j] = btFabs(r[i][j]) + eps;
    for (int i = 0; i < 3; ++i) {
        btScalar ra = ha[i], rb = hb[0] * abs_r[i][0] + hb[1] * abs_r[i][1] + hb[2] * abs_r[i][2];
        if (btFabs(t[i]) > ra + rb + slack) return true;
    }
    for (int j = 0; j < 3; ++j) {
        btScalar ra = ha[0] * abs_r[0][j] + ha[1] * abs_r[1][j] + ha[2] * abs_r[2][j], rb = hb[j];
        if (btFabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb + slack) return true;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            btScalar ra = ha[i1] * abs_r[i2][j] + ha[i2] * abs_r[i1][j];
            btScalar rb = hb[j1] * abs_r[i][j2] + hb[j2] * abs_r[i][j1];
            if (btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb + slack) return true;
        }
    }
    return false;
}

// How far a point is from a box's core (0 inside it).
btScalar distance_to_core(const Solid& box, const btVector3& point) {
    btVector3 local = box.basis.transpose() * (point - box.origin);
    btVector3 clamped(btClamped(local.x(), -box.core.x(), box.core.x()), btClamped(local.y(), -box.core.y(), box.core.y()),
                      btClamped(local.z(), -box.core.z(), box.core.z()));
    return (local - clamped).length();
}

// How far the general test's judgement may stray from the exact shapes: only pairs clearly apart or
// clearly into each other by more than this are judged here.
constexpr btScalar kClear = btScalar(0.01);

// A capsule against a box, where the answer is clear. 1: they overlap, 0: they do not, -1: too
// close to call.
int capsule_box(const Solid& c, const Solid& box, const btVector3& p, const btVector3& q) {
    btVector3 seg = q - p;
    btScalar len = seg.length();
    btVector3 dir = len > 0 ? seg / len : btVector3(0, 1, 0);
    btVector3 t = c.origin - box.origin;
    // Apart along a face of the box, or across an edge of it and the capsule's axis.
    auto apart = [&](const btVector3& axis) {
        btScalar rc = btFabs(axis.dot(dir)) * len * btScalar(0.5) + c.radius;
        btScalar rb = 0;
        for (int i = 0; i < 3; ++i) rb += box.half[i] * btFabs(axis.dot(box.basis.getColumn(i)));
        return btFabs(t.dot(axis)) > rc + rb + kClear;
    };
    for (int i = 0; i < 3; ++i) {
        btVector3 face = box.basis.getColumn(i);
        if (apart(face)) return 0;
        btVector3 across = dir.cross(face);
        if (across.length2() > btScalar(1e-6) && apart(across.normalized())) return 0;
    }
    // Into it: some point of the axis nearer the core box than the two margins together.
    const btScalar reach = c.radius + box.margin - kClear;
    if (reach > 0) {
        for (btScalar f : {btScalar(0), btScalar(0.25), btScalar(0.5), btScalar(0.75), btScalar(1)})
            if (distance_to_core(box, p + seg * f) < reach) return 1;
        if (distance_to_core(box, nearest_on_segment(p, q, box.origin)) < reach) return 1;
    }
    return -1;
}

int quick_overlap(const btCollisionObject& x, const btCollisionObject& y) {
    Solid a = solid_of(x), b = solid_of(y);
    if (a.kind == Solid::Other || b.kind == Solid::Other) return -1;
    if (a.kind > b.kind) std::swap(a, b);  // Sphere < Capsule < Box
    auto segment = [](const Solid& c, btVector3& p, btVector3& q) {
        btVector3 up = c.basis.getColumn(1) * c.half_height;
        p = c.origin - up;
        q = c.origin + up;
    };
    if (a.kind == Solid::Sphere && b.kind == Solid::Sphere) {
        btScalar r = a.radius + b.radius;
        return (a.origin - b.origin).length2() <= r * r;
    }
    if (a.kind == Solid::Sphere && b.kind == Solid::Capsule) {
        btVector3 p, q;
        segment(b, p, q);
        btScalar r = a.radius + b.radius;
        return (nearest_on_segment(p, q, a.origin) - a.origin).length2() <= r * r;
    }
    if (a.kind == Solid::Sphere && b.kind == Solid::Box) {
        btVector3 local = b.basis.transpose() * (a.origin - b.origin);
        btVector3 clamped(btClamped(local.x(), -b.half.x(), b.half.x()), btClamped(local.y(), -b.half.y(), b.half.y()),
                          btClamped(local.z(), -b.half.z(), b.half.z()));
        return (local - clamped).length2() <= a.radius * a.radius;
    }
    if (a.kind == Solid::Box && b.kind == Solid::Box) {
        // Separating axes: the faces of each box and the cross products of their edges.
        if (boxes_apart(a, a.half, b, b.half, 0)) return 0;
        // No separating axis: they overlap, but the general test misses the shallowest overlaps
        // of two boxes, and it stays the judge so that a blade meets a wall on the same step as ever.
        // A box whose middle is inside the other, or whose core box reaches into the other's, is no
        // shallow overlap.
        if (inside_box(b, a.origin) || inside_box(a, b.origin)) return 1;
        if (!boxes_apart(a, a.core, b, b.core, -kClear)) return 1;
        // A corner of one core box near enough the other core box: its rounding reaches in.
        const btScalar reach = a.margin + b.margin - kClear;
        if (reach > 0) {
            for (int side = 0; side < 2; ++side) {
                const Solid& from = side ? b : a;
                const Solid& into = side ? a : b;
                for (int i = 0; i < 8; ++i) {
                    btVector3 corner(i & 1 ? from.core.x() : -from.core.x(), i & 2 ? from.core.y() : -from.core.y(),
                                     i & 4 ? from.core.z() : -from.core.z());
                    if (distance_to_core(into, from.origin + from.basis * corner) < reach) return 1;
                }
            }
        }
        return -1;
    }
    if (a.kind == Solid::Capsule && b.kind == Solid::Box) {
        // The same for a capsule whose axis has a point well inside the box.
        btVector3 p, q;
        segment(a, p, q);
        if (inside_box(b, a.origin) || inside_box(b, p) || inside_box(b, q)) return 1;
        return capsule_box(a, b, p, q);
    }
    return -1;  // the general test
}

// Bit for bit, so that a body put back where it is counts as not moved.
bool same_pose(const btTransform& a, const btTransform& b) {
    auto same = [](const btVector3& x, const btVector3& y) {
        return std::memcmp(&x.x(), &y.x(), sizeof(btScalar)) == 0 && std::memcmp(&x.y(), &y.y(), sizeof(btScalar)) == 0 &&
               std::memcmp(&x.z(), &y.z(), sizeof(btScalar)) == 0;
    };
    return same(a.getOrigin(), b.getOrigin()) && same(a.getBasis()[0], b.getBasis()[0]) && same(a.getBasis()[1], b.getBasis()[1]) &&
           same(a.getBasis()[2], b.getBasis()[2]);
}

bool related(const GameObject* a, const GameObject* b) {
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
}  // namespace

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
        if (auto* proxy = b.object ? b.object->getBroadphaseHandle() : nullptr) note(&b, proxy->m_aabbMin, proxy->m_aabbMax);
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

void PhysicsWorld::Impl::add(Collider& c) {
    if (Body* old = find(c)) detach(*old);
    GameObject& o = c.game_object();
    Vec3 s = o.lossy_scale();
    auto abs3 = [](Vec3 v) { return Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; };
    s = abs3(s);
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
    if (has_rigidbody) {
        float mass = rb->isKinematic ? 0.0f : std::max(rb->mass, 1e-3f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) body->shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body->shape.get(), inertia);
        auto rigid = std::make_unique<btRigidBody>(info);
        body->rigid = rigid.get();
        body->object = std::move(rigid);
        body->dynamic = !rb->isKinematic;
        place(*body);
        if (body->dynamic) {
            body->rigid->setLinearVelocity(bt(rb->velocity));
            body->rigid->setAngularVelocity(bt(rb->angularVelocity));
            if (rb->freezeRotation) body->rigid->setAngularFactor(0);
            if (!rb->useGravity) body->rigid->setFlags(body->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            world->addRigidBody(body->rigid);
            if (!rb->useGravity) body->rigid->setGravity(btVector3(0, 0, 0));
            dynamic.push_back(body.get());
        } else {
            body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            world->addRigidBody(body->rigid);
        }
    } else {
        body->object = std::make_unique<btCollisionObject>();
        body->object->setCollisionShape(body->shape.get());
        int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body->object->setCollisionFlags(flags);
        place(*body);
        world->addCollisionObject(body->object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        body->object->setActivationState(ISLAND_SLEEPING);
    }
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

void PhysicsWorld::Impl::collect_overlaps(Body& b, OverlapCollector& out) {
    btCollisionObject* self = b.object.get();
    btVector3 mn, mx;
    self->getCollisionShape()->getAabb(self->getWorldTransform(), mn, mx);
    btVector3 smn, smx;
    inner_bounds(*self, smn, smx);
    candidates.found.clear();
    broadphase->aabbTest(mn, mx, candidates);
    Collider* me = b.collider.get();
    for (btCollisionObject* other : candidates.found) {
        if (!out.needsCollision(other->getBroadphaseHandle())) continue;
        auto* ob = static_cast<Body*>(other->getUserPointer());
        // A side queried earlier in this step has settled its pair with this one.
        if (ob && ob->queried == steps) continue;
        // A character's own volumes (its blade, its blast) are part of it, not things it enters.
        Collider* them = ob ? ob->collider.get() : nullptr;
        if (me && them && related(&me->game_object(), &them->game_object())) continue;
        btVector3 omn, omx;
        inner_bounds(*other, omn, omx);
        if (box_contains(*other, smn, smx) || box_contains(*self, omn, omx)) {
            if (ob) out.found.emplace_back(ob, gs_vec(self->getWorldTransform().getOrigin()));
            continue;
        }
        int quick = quick_overlap(*self, *other);
        if (quick >= 0) {
            if (quick && ob) out.found.emplace_back(ob, gs_vec(self->getWorldTransform().getOrigin()));
            continue;
        }
        world->contactPairTest(self, other, out);
    }
}

void PhysicsWorld::Impl::find_collisions() {
    // The solver's contacts, which exist only for pairs with a moving rigid body.
    std::map<Pair, Contact> now;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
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
        now[{key(*c0), key(*c1)}] = {b0->collider, b1->collider, static_cast<float>((v0 - v1).length()), point};
    }
    for (auto& [pr, ct] : now)
        if (!collisions.count(pr)) events.push_back({Event::Collide, ct});
    collisions = std::move(now);
}

void PhysicsWorld::Impl::find_trigger_changes() {
    checked.clear();
    for (Body* b : awake)
        if (b->moved) checked.push_back(b);
    for (Body* b : dynamic)
        if (b->moved || b->rigid->isActive()) checked.push_back(b);
    for (Body* b : checked) {
        b->moved = false;
        Collider* self = b->collider.get();
        if (!self) continue;
        ++queries;
        Key k = key(*self);
        OverlapCollector overlaps(b->object.get());
        found.clear();
        overlaps.found.swap(found);
        collect_overlaps(*b, overlaps);
        overlaps.found.swap(found);
        b->queried = steps;
        overlapping.clear();
        for (auto& [ob, point] : found) {
            Collider* other = ob->collider.get();
            if (!other || other == self || &other->game_object() == &self->game_object()) continue;
            if (!self->isTrigger && !other->isTrigger) continue;
            Key ok = key(*other);
            overlapping.push_back(ok);
            Pair pr = pair_of(k, ok);
            if (triggers.count(pr)) continue;
            Contact ct = k < ok ? Contact{b->collider, ob->collider, 0, point} : Contact{ob->collider, b->collider, 0, point};
            triggers[pr] = ct;
            partners[k].insert(ok);
            partners[ok].insert(k);
            events.push_back({Event::Enter, ct});
        }
        auto it = partners.find(k);
        if (it == partners.end()) continue;
        std::sort(overlapping.begin(), overlapping.end());
        std::vector<Key> gone;
        for (Key ok : it->second) {
            if (std::binary_search(overlapping.begin(), overlapping.end(), ok) || suspended.count(ok)) continue;
            const Body* ob = find_key(ok);
            if (ob && ob->queried == steps) continue;  // settled by the other side's query
            gone.push_back(ok);
        }
        for (Key ok : gone) {
            if (auto t = triggers.find(pair_of(k, ok)); t != triggers.end()) {
                events.push_back({Event::Exit, t->second});
                triggers.erase(t);
            }
            it->second.erase(ok);
            if (auto op = partners.find(ok); op != partners.end()) {
                op->second.erase(k);
                if (op->second.empty()) partners.erase(op);
            }
        }
        if (it->second.empty()) partners.erase(it);
    }
}

void PhysicsWorld::Impl::deliver() {
    World& w = World::current();
    auto batch = std::move(events);
    events.clear();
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
        Vec3 ex = f.rotation.rotate({f.half.x, 0, 0}), ey = f.rotation.rotate({0, f.half.y, 0}), ez = f.rotation.rotate({0, 0, f.half.z});
        float reach = std::fabs(ex.y) + std::fabs(ey.y) + std::fabs(ez.y);
        // Its floor is looked for from a little above (a piece may start partly sunk into the
        // ground) to a few metres under its lowest point, and kept while the piece stays near where
        // it was looked for, so that a falling piece casts a ray every few steps, not every step.
        // A rising piece that has found its way out cannot land, so it need not look.
        float lowest = to.y - reach;
        if (!f.probed || f.velocity.y <= 0) {
            float dx = to.x - f.floor_from.x, dz = to.z - f.floor_from.z;
            bool kept = f.floor_known && dx * dx + dz * dz < kDebrisFloorReuse * kDebrisFloorReuse && lowest > f.floor_y;
            if (!kept) {
                float top = std::max(from.y, to.y) + 2 * reach + 0.5f, bottom = lowest - kDebrisFloorDepth;
                f.floor_known = true;
                f.floor_from = to;
                // Without a floor down to there, it looks again once below that.
                f.floor_solid = floor_below(to.x, to.z, top, bottom, f.floor_y, f.floor_normal) && f.floor_normal.y > 0.5f;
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

Vec3 PhysicsWorld::Impl::sweep_character(Body& self, const CharacterController& cc, Vec3 centre, Vec3 motion, bool& grounded) {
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
        std::bit_cast<uint32_t>(memo.skin) == std::bit_cast<uint32_t>(cc.skinWidth) &&
        !changed_near(*b, memo.seen, memo.lo, memo.hi)) {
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

// ---- the public face ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::add(Collider& c) { impl_->add(c); }
void PhysicsWorld::remove(Collider& c, Leave why) { impl_->remove(c, why); }
void PhysicsWorld::rebuild_object(GameObject& o) {
    for (Component* comp : o.components())
        if (type_is(comp->type(), type_of<Collider>()) && comp->is_active_and_enabled()) add(*static_cast<Collider*>(comp));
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
    return static_cast<size_t>(std::count_if(impl_->debris.begin(), impl_->debris.end(), [](Body* b) { return !b->flight->resting; }));
}
size_t PhysicsWorld::suspended_count() const { return impl_->suspended.size(); }
uint64_t PhysicsWorld::overlap_queries() const { return impl_->queries; }

}  // namespace engine

// ---- components -------------------------------------------------------------------------------

namespace {
engine::PhysicsWorld& physics_world() { return engine::Engine::current().physics(); }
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
std::vector<Collider*> overlap_sphere(Vec3 center, float radius) { return physics_world().overlap_sphere(center, radius); }
Vec3 gravity() { return physics_world().gravity(); }
void set_gravity(Vec3 g) { physics_world().set_gravity(g); }
}  // namespace physics

}  // namespace gs
