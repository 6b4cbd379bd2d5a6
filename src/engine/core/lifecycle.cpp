// The lifecycle: awake, on_enable, start, the per-frame calls, on_disable and on_destroy.
#include <string>

#include "engine/core/world.h"
#include "platform/log.h"

namespace gs {
namespace detail {
// Call this only from inside a catch handler: the bare throw below re-raises the exception being
// handled, and with none in flight it would end the program. A null component is reported as "?".
void report_callback_failure(Component* c, const char* hook) {
    std::string what = "unknown error";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    std::string where = c ? c->game_object().path() + ":" + c->type().name : std::string("?");
    log::error("Exception in ", where, ".", hook, ": ", what);
}
}  // namespace detail

namespace engine {

// The live bit is set in both cases; the running bit needs start to have run, on_enable to be in
// force and the owner not to be going. Call it again after changing any of these flags.
void World::set_running(Component& c) {
    bool run = c.started_ && c.enable_sent_ && !c.owner_->destroying_;
    *c.state_ = static_cast<uint8_t>(detail::kStateLive | (run ? detail::kStateRunning : 0));
}

// Brings one component's callbacks in line with its object's state. Re-reads the state after every
// callback, because a callback may switch the very object it runs on.
void World::sync_component(Component& c) {
    GameObject& o = *c.owner_;
    bool active = o.active_in_hierarchy_ && !o.destroying_;
    if (active && !c.awoken_) {
        // The flag is set before the callback, so an awake that toggles its own object and lands
        // here again does not run twice.
        c.awoken_ = true;
        guarded(&c, "awake", [&] { c.awake(); });
        active = o.active_in_hierarchy_ && !o.destroying_;
    }
    bool run = active && c.enabled_;
    if (run && !c.enable_sent_) {
        c.enable_sent_ = true;
        guarded(&c, "on_enable", [&] { c.on_enable(); });
        // start is not called here but queued for run_starts, and start_queued_ keeps a component
        // switched off and on again from being queued twice.
        if (!c.started_ && !c.start_queued_) {
            c.start_queued_ = true;
            pending_starts_.push_back(Ref<Component>(&c));
        }
    } else if (!run && c.enable_sent_) {
        c.enable_sent_ = false;
        guarded(&c, "on_disable", [&] { c.on_disable(); });
    }
    // Routines end when the object goes inactive or is being destroyed; disabling just the
    // component leaves them running.
    if (!(o.active_in_hierarchy_ && !o.destroying_)) scheduler_.stop_all_of(c);
    set_running(c);
}

// Stores the new active state of the whole subtree, parents before children, and lists the objects
// whose state flipped. It runs no callbacks, so callers can finish the walk before game code may
// alter the tree.
void World::collect_changes(GameObject& obj, bool parent_active, std::vector<GameObject*>& changed) {
    bool now = obj.active_self_ && parent_active && !obj.destroying_;
    if (now != obj.active_in_hierarchy_) {
        obj.active_in_hierarchy_ = now;
        changed.push_back(&obj);
    }
    for (GameObject* ch : obj.children_) collect_changes(*ch, now, changed);
}

void World::refresh(GameObject& root) {
    bool parent_active = root.parent_ ? root.parent_->active_in_hierarchy_ : scene(root.scene_).live;
    std::vector<GameObject*> changed;
    collect_changes(root, parent_active, changed);
    // Held as Refs because one component's callback may destroy another in this list; those read
    // null below and are skipped.
    std::vector<Ref<Component>> comps;
    for (GameObject* o : changed)
        for (Component* c : o->components_) comps.emplace_back(c);
    for (auto& r : comps)
        if (Component* c = r.get()) sync_component(*c);
}

void World::set_active(GameObject& obj, bool on) {
    if (obj.active_self_ == on) return;
    obj.active_self_ = on;
    refresh(obj);
}

void World::set_enabled(Component& c, bool on) {
    if (c.enabled_ == on) return;
    c.enabled_ = on;
    // On an inactive object the flag is just stored; sync_component reads it when the object turns
    // active.
    if (c.owner_->active_in_hierarchy_) sync_component(c);
}

void World::make_live(int id) {
    // Every object of the scene turns active before the first awake runs, so an awake that looks
    // for other objects (by tag, by type) finds the whole scene.
    SceneData& s = scene(id);
    // Set before any callback, so a root object that an awake creates in this scene starts out
    // active and add_component syncs its components at once.
    s.live = true;
    std::vector<GameObject*> changed;
    for (GameObject* root : s.roots) collect_changes(*root, true, changed);
    std::vector<Ref<Component>> comps;
    for (GameObject* o : changed)
        for (Component* c : o->components_) comps.emplace_back(c);
    for (auto& r : comps)
        if (Component* c = r.get()) sync_component(*c);
}

void World::destroy(GameObject& obj, Ticks delay) {
    if (delay > 0) delayed_destroys_.emplace(add_ticks(game_ticks, delay), Ref<GameObject>(&obj));
    else destroy_queue_.emplace_back(&obj);
}

// True when the object or an ancestor is in destroy_queue_. A delayed destroy does not count until
// flush_destroys has moved it there.
bool World::destroy_pending(const GameObject& obj) const {
    for (const GameObject* o = &obj; o; o = o->parent())
        for (const Ref<GameObject>& queued : destroy_queue_)
            if (queued.get() == o) return true;
    return false;
}

void World::destroy_tree(GameObject& obj) {
    // Children first, so a parent's on_destroy still finds itself whole while its children go.
    auto children = obj.children_;
    for (GameObject* c : children) destroy_tree(*c);
    auto comps = obj.components_;
    for (Component* c : comps) {
        // on_disable goes just to components that had on_enable, and on_destroy to those that were
        // awoken, so a component that was never active goes without either.
        if (c->enable_sent_) {
            c->enable_sent_ = false;
            guarded(c, "on_disable", [&] { c->on_disable(); });
        }
        if (c->awoken_) guarded(c, "on_destroy", [&] { c->on_destroy(); });
        scheduler_.stop_all_of(*c);
    }
}

void World::destroy_now(GameObject& obj) {
    // A callback that destroys an object already going, or a child of one, returns here instead of
    // tearing it down twice.
    if (obj.destroying_) return;
    auto mark = [](GameObject& o, int) { o.destroying_ = true; };
    for_tree(obj, 0, mark);
    // Going objects are inactive from here on, so their on_disable and on_destroy see them so.
    std::vector<GameObject*> changed;
    // The list of changes is not used: destroy_tree sends the on_disable calls itself.
    collect_changes(obj, false, changed);
    Ref<GameObject> ref(&obj);
    destroy_tree(obj);
    if (GameObject* o = ref.get()) {
        // free_object does not unlink the object from its parent or scene, so this has to come
        // first.
        detach(*o);
        free_object(*o);
    }
}

void World::flush_destroys() {
    // Looks at the front entry alone, which relies on the entries being ordered by due tick.
    while (!delayed_destroys_.empty() && delayed_destroys_.begin()->first <= game_ticks) {
        destroy_queue_.push_back(delayed_destroys_.begin()->second);
        delayed_destroys_.erase(delayed_destroys_.begin());
    }
    // on_destroy may destroy more; loop until nothing is left.
    while (!destroy_queue_.empty()) {
        // Taken out whole, so callbacks can queue more without disturbing the loop. An object
        // queued twice reads null the second time.
        auto batch = std::move(destroy_queue_);
        destroy_queue_.clear();
        for (auto& r : batch)
            if (GameObject* o = r.get()) destroy_now(*o);
    }
}

void World::run_starts() {
    // A component enabled during a start goes into the emptied queue and waits for the next call.
    auto batch = std::move(pending_starts_);
    pending_starts_.clear();
    for (auto& r : batch) {
        Component* c = r.get();
        if (!c) continue;
        c->start_queued_ = false;
        if (c->started_ || !c->enable_sent_) continue;  // re-queued when enabled again
        c->started_ = true;
        guarded(c, "start", [&] { c->start(); });
        // sync_component left the running bit off while started_ was false; it is worked out here,
        // after start, which may have disabled the component.
        set_running(*c);
    }
}

void World::run_updates() {
    // Walks by index because an update may add the first component of a type and grow pools_,
    // which would invalidate iterators.
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.update) pools_[i]->run(pools_[i]->type().pool.update);
}
void World::run_late_updates() {
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.late_update) pools_[i]->run(pools_[i]->type().pool.late_update);
}
void World::run_fixed_updates() {
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.fixed_update) pools_[i]->run(pools_[i]->type().pool.fixed_update);
}

}  // namespace engine
}  // namespace gs
