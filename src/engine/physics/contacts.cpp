// What touches what: overlap queries for moved bodies, trigger pairs begun and ended, collisions, and delivering their
// events.
#include "engine/physics/internal.h"

#include <algorithm>

#include "platform/log.h"

namespace gs::engine {

// Turns overlaps and solver contacts into queued events, then hands them to components. For each
// body worth querying, a cheap bounds pass picks candidates, and exact tests run only where the
// shortcuts cannot decide. The result is compared with the remembered trigger pairs, and the
// difference becomes enter and exit events; collisions are compared likewise with the previous
// set. The step number stamped on a queried body lets the other side of a pair leave it alone, so
// the order of queries within a step matters.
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
        // The bounds test returns whatever lies in the box, so the collector's filter is applied
        // by hand: it drops the body itself and, for a solid body, everything that is not a
        // trigger.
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
            // No contact point has been computed on this path, so the querying body's origin
            // stands in for it.
            if (ob) out.found.emplace_back(ob, gs_vec(self->getWorldTransform().getOrigin()));
            continue;
        }
        int quick = quick_overlap(*self, *other);
        if (quick >= 0) {
            if (quick && ob) out.found.emplace_back(ob, gs_vec(self->getWorldTransform().getOrigin()));
            continue;
        }
        // Only an undecided pair (-1) gets here; the collector adds the hit itself through
        // addSingleResult.
        world->contactPairTest(self, other, out);
    }
}

// Rebuilds the set of touching pairs from the manifolds and queues an event only for pairs absent
// from the previous set, so a lasting contact reports once.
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
        // A manifold may hold points that are close but still apart. Distances 0.02 and -0.01 give
        // -0.01 and count as touching; 0.02 alone is dropped.
        if (deepest > 0.0f) continue;
        auto* b0 = static_cast<Body*>(m->getBody0()->getUserPointer());
        auto* b1 = static_cast<Body*>(m->getBody1()->getUserPointer());
        if (!b0 || !b1) continue;
        Collider* c0 = b0->collider.get();
        Collider* c1 = b1->collider.get();
        if (!c0 || !c1 || &c0->game_object() == &c1->game_object()) continue;
        // The smaller key goes first, so a pair maps to the same entry whichever way the manifold
        // lists it. The bodies swap too, keeping each velocity with its collider.
        if (key(*c1) < key(*c0)) {
            std::swap(c0, c1);
            std::swap(b0, b1);
        }
        // A body the solver does not move counts as still: a piece falling at 6 onto a kinematic
        // platform gives speed 6, even if the platform moves.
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
    // An active rigid body is queried even without its moved flag.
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
        // Lends the kept storage to the collector and takes it back filled, so its capacity
        // survives from query to query.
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
            // Recorded before the check for known pairs, since the exit pass below needs the
            // lasting overlaps as well as the new ones.
            overlapping.push_back(ok);
            Pair pr = pair_of(k, ok);
            if (triggers.count(pr)) continue;
            Contact ct =
                k < ok ? Contact{b->collider, ob->collider, 0, point} : Contact{ob->collider, b->collider, 0, point};
            triggers[pr] = ct;
            partners[k].insert(ok);
            partners[ok].insert(k);
            events.push_back({Event::Enter, ct});
        }
        auto it = partners.find(k);
        if (it == partners.end()) continue;
        std::sort(overlapping.begin(), overlapping.end());
        // Gathered first, because erasing from the set while looping over it would invalidate the
        // loop's iterator.
        std::vector<Key> gone;
        for (Key ok : it->second) {
            if (std::binary_search(overlapping.begin(), overlapping.end(), ok) || suspended.count(ok)) continue;
            const Body* ob = find_key(ok);
            // That side's query made this one skip it, so its absence from the list does not mean
            // they parted.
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
                // Erasing this entry leaves the outer iterator valid, as a body is never its own
                // partner.
                if (op->second.empty()) partners.erase(op);
            }
        }
        if (it->second.empty()) partners.erase(it);
    }
}

void PhysicsWorld::Impl::deliver() {
    World& w = World::current();
    // Taken out first, so events queued by a handler wait for the next delivery instead of growing
    // the list being walked.
    auto batch = std::move(events);
    events.clear();
    for (const Event& e : batch) {
        // Either side may be gone by now; each living side hears about the other.
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? e.contact.a : e.contact.b).get();
            Collider* other = (side == 0 ? e.contact.b : e.contact.a).get();
            if (!self || !other) continue;
            // A handler may add or remove components, so the loop walks a copy of references and
            // resolves each one just before use.
            std::vector<Ref<Component>> comps;
            for (Component* comp : self->game_object().components()) comps.emplace_back(comp);
            for (auto& r : comps) {
                Component* comp = r.get();
                if (!comp || !comp->is_active_and_enabled()) continue;
                // Looked up again for each component, as an earlier handler may have destroyed the
                // other side.
                Collider* o2 = (side == 0 ? e.contact.b : e.contact.a).get();
                if (!o2) break;
                switch (e.kind) {
                    case Event::Enter: w.guarded(comp, "on_trigger_enter", [&] { comp->on_trigger_enter(*o2); }); break;
                    case Event::Exit: w.guarded(comp, "on_trigger_exit", [&] { comp->on_trigger_exit(*o2); }); break;
                    case Event::Collide: {
                        Collision col{Ref<Collider>(o2), Ref<GameObject>(&o2->game_object()), e.contact.speed,
                                      e.contact.point};
                        w.guarded(comp, "on_collision_enter", [&] { comp->on_collision_enter(col); });
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace gs::engine
