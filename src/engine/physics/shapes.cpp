// Exact overlap tests for the pairs of simple shapes that come up most, cheaper than the general test.
#include "engine/physics/internal.h"

#include <algorithm>
#include <cmath>

namespace gs::engine {

namespace phys {

bool box_contains(const btCollisionObject& box, const btVector3& mn, const btVector3& mx) {
    if (box.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    auto* shape = static_cast<const btBoxShape*>(box.getCollisionShape());
    btVector3 half = shape->getHalfExtentsWithMargin();
    btTransform inv = box.getWorldTransform().inverse();
    for (int i = 0; i < 8; ++i) {
        btVector3 corner(i & 1 ? mx.x() : mn.x(), i & 2 ? mx.y() : mn.y(), i & 4 ? mx.z() : mn.z());
        btVector3 local = inv * corner;
        if (std::fabs(local.x()) > half.x() || std::fabs(local.y()) > half.y() || std::fabs(local.z()) > half.z())
            return false;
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
    return btFabs(local.x()) < box.half.x() - hair && btFabs(local.y()) < box.half.y() - hair &&
           btFabs(local.z()) < box.half.z() - hair;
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
    btVector3 clamped(btClamped(local.x(), -box.core.x(), box.core.x()),
                      btClamped(local.y(), -box.core.y(), box.core.y()),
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

}  // namespace phys

}  // namespace gs::engine
