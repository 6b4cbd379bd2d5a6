// The object store: objects, components and their handles, scenes, paths, parents and siblings.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/world.h"
#include "platform/log.h"

namespace gs::engine {

namespace {
// The world constructed last; its destructor clears this again.
World* g_world = nullptr;
}  // namespace

World::World() {
    // Fresh slots start at a generation no earlier world used, so a handle kept across worlds (a
    // class-wide field, in tests) reads empty instead of hitting a stranger.
    static uint32_t worlds = 0;
    // The first world starts its slots at 65537, the second at 131073. Each freeing of a slot adds
    // 1, so the ranges of two worlds stay apart while a slot is freed fewer than 65536 times.
    base_generation_ = (++worlds << 16) | 1;
    g_world = this;
    detail::g_handles = &handles;
    scenes_[static_cast<int>(SceneId::Persistent)] =
        SceneData{static_cast<int>(SceneId::Persistent), "DontDestroyOnLoad", true, {}};
    // This scene is not live, so objects created in it are inactive and add_component sends their
    // components no callbacks.
    scenes_[static_cast<int>(SceneId::Templates)] =
        SceneData{static_cast<int>(SceneId::Templates), "Templates", false, {}};
    active_scene_ = new_scene_id();
    scenes_[active_scene_] = SceneData{active_scene_, "", true, {}};
    frame_real_step = frame_game_step = kTicksPerSecond / 60;
    ::gs::time::detail::g_frame_delta = static_cast<float>(to_seconds(frame_game_step));
}

World::~World() {
    // Scenes go down without callbacks into game code that may already be half torn down: only
    // routines are ended (their frames hold captured state) and memory is released.
    scheduler_.clear();
    // The objects let go of their component pointers before the pools that own the components are
    // released.
    for (auto& o : objects_)
        if (o) o->components_.clear();
    pools_.clear();
    objects_.clear();
    // If another world was constructed meanwhile, the globals belong to it and must stay.
    if (g_world == this) {
        g_world = nullptr;
        detail::g_handles = nullptr;
    }
}

World& World::current() {
    assert(g_world && "no engine running");
    return *g_world;
}
World* World::current_or_null() { return g_world; }

// Reuses the slot freed last, or appends one. A reused slot keeps the generation that free_object
// already raised, so handles to its former occupant do not match the new one.
uint32_t World::alloc_slot(std::vector<detail::Slot>& table, std::vector<uint32_t>& free, void* p) {
    uint32_t idx;
    if (!free.empty()) {
        idx = free.back();
        free.pop_back();
    } else {
        idx = static_cast<uint32_t>(table.size());
        table.push_back({nullptr, base_generation_});
    }
    table[idx].ptr = p;
    return idx;
}

// Pools are indexed by type, and types not used yet leave null gaps that every walk over pools_
// has to test for. The pools sit behind pointers, so a returned reference survives a later resize.
Pool& World::pool_for(const TypeInfo& type) {
    if (pools_.size() <= type.index) pools_.resize(type.index + 1);
    auto& p = pools_[type.index];
    if (!p) p = std::make_unique<Pool>(type);
    return *p;
}

SceneData& World::scene(int id) { return scenes_.at(id); }
const std::string& World::active_scene_name() const { return scenes_.at(active_scene_).name; }

GameObject* World::create_object(std::string name, int scene_id, GameObject* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject());
    GameObject* o = obj.get();
    o->name_ = std::move(name);
    // A parent decides the scene; scene_id counts for root objects alone.
    o->scene_ = parent ? parent->scene_ : scene_id;
    o->sequence_ = next_sequence_++;
    uint32_t idx = alloc_slot(handles.objects, free_objects_, o);
    o->handle_ = {idx, handles.objects[idx].generation};
    // objects_ owns the object under the same index as its handle slot, which is how free_object
    // finds it again.
    if (objects_.size() <= idx) objects_.resize(idx + 1);
    objects_[idx] = std::move(obj);
    ++live_objects_;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        scene(o->scene_).roots.push_back(o);
    }
    bool parent_active = parent ? parent->active_in_hierarchy_ : scene(o->scene_).live;
    // Set directly, without sync_component: the new object has no components to tell yet.
    o->active_in_hierarchy_ = o->active_self_ && parent_active;
    return o;
}

Component* World::add_component(GameObject& obj, const TypeInfo& type) {
    Pool& pool = pool_for(type);
    uint8_t* state = nullptr;
    Component* c = pool.create(state);
    c->owner_ = &obj;
    c->type_ = &type;
    c->state_ = state;
    uint32_t idx = alloc_slot(handles.components, free_components_, c);
    c->handle_ = {idx, handles.components[idx].generation};
    obj.components_.push_back(c);
    // On an active object awake and on_enable run before this function returns, while start waits
    // for run_starts. The component must be fully linked by now, since those callbacks can use its
    // owner and handle.
    if (obj.active_in_hierarchy_) sync_component(*c);
    return c;
}

// Leaves scene_ and the active state as they were. The caller has to link the object in elsewhere
// or free it, and refresh it if its activity may change.
void World::detach(GameObject& obj) {
    auto& list = obj.parent_ ? obj.parent_->children_ : scene(obj.scene_).roots;
    list.erase(std::remove(list.begin(), list.end(), &obj), list.end());
    obj.parent_ = nullptr;
}

void World::for_tree(GameObject& o, int id, void (*f)(GameObject&, int)) {
    f(o, id);
    for (GameObject* c : o.children()) for_tree(*c, id, f);
}

void World::set_parent(GameObject& obj, GameObject* p, bool keep_world) {
    if (p == obj.parent_) return;
    // Starts at the new parent itself, so making an object its own parent is refused too.
    for (GameObject* a = p; a; a = a->parent_)
        if (a == &obj) {
            log::error("Cannot make ", obj.path(), " a child of its own descendant");
            return;
        }
    // Read before detach, because the world pose depends on the old parent.
    Vec3 wp = obj.position();
    Quat wr = obj.rotation();
    Vec3 ws = obj.lossy_scale();
    detach(obj);
    if (p) {
        obj.parent_ = p;
        p->children_.push_back(&obj);
        if (p->scene_ != obj.scene_) {
            auto assign = [](GameObject& o, int id) { o.scene_ = id; };
            for_tree(obj, p->scene_, assign);
        }
    } else {
        // An object that loses its parent becomes a root of the scene it is already in.
        scene(obj.scene_).roots.push_back(&obj);
    }
    if (keep_world) {
        obj.set_position(wp);
        obj.set_rotation(wr);
        Vec3 ps = p ? p->lossy_scale() : Vec3{1, 1, 1};
        // World scale 2 under a parent of scale 4 gives local scale 0.5. Under a parent scale of
        // almost zero the world value is kept rather than divided.
        auto safe = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        obj.local_scale_ = {safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z)};
    }
    mark_moved(obj);
    // Comes last, since its callbacks may run game code that should see the new parent and pose.
    refresh(obj);
}

// Hands over the moved objects and empties the list, so a move is reported once. Objects freed
// since then read null and drop out.
std::vector<GameObject*> World::take_moved() {
    std::vector<GameObject*> out;
    out.reserve(moved_objects_.size());
    for (auto& r : moved_objects_)
        if (GameObject* o = r.get()) {
            o->moved_ = false;
            out.push_back(o);
        }
    moved_objects_.clear();
    return out;
}

// Takes a world pose and stores it relative to the parent, without calling mark_moved as
// set_parent does.
void World::set_pose_quietly(GameObject& o, Vec3 position, Quat rotation) {
    o.local_position_ = o.parent_ ? o.parent_->inverse_transform_point(position) : position;
    o.local_rotation_ = o.parent_ ? o.parent_->rotation().inverse() * rotation : rotation;
}

void World::set_sibling_index(GameObject& obj, int index) {
    auto& list = obj.parent_ ? obj.parent_->children_ : scene(obj.scene_).roots;
    list.erase(std::remove(list.begin(), list.end(), &obj), list.end());
    // The index counts the list without the object: in A, B, C, moving A to 1 gives B, A, C.
    // Values out of range go to the nearest end.
    int i = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + i, &obj);
}

GameObject* World::find_path_in(const std::vector<GameObject*>& roots, std::string_view path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    // Roots may share a name, so when one lacks the rest of the path the search goes on to the
    // next. For "/A/B/C" the root is "A" and find_child gets "B/C".
    for (GameObject* r : roots) {
        if (r->name_ != root) continue;
        if (slash == std::string_view::npos) return r;
        if (GameObject* f = r->find_child(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

// The active scene wins over the persistent one when both have the path; templates are not
// searched.
GameObject* World::find_path(std::string_view path) const {
    if (GameObject* o = find_path_in(scenes_.at(active_scene_).roots, path)) return o;
    return find_path_in(scenes_.at(static_cast<int>(SceneId::Persistent)).roots, path);
}

const std::vector<const TypeInfo*>& World::kinds_of(const TypeInfo& type) {
    // Types register before the program starts, so the answer for a type holds from its first
    // asking; a registry that grew since (a test's own type) asks again.
    const std::vector<const TypeInfo*>& all = detail::all_types();
    // A changed registry size throws away every cached answer, since a new type may belong under
    // several of them.
    if (kinds_registry_size_ != all.size()) {
        kinds_.clear();
        kinds_registry_size_ = all.size();
    }
    auto [it, added] = kinds_.try_emplace(&type);
    if (added)
        for (const TypeInfo* t : all)
            if (type_is(*t, type)) it->second.push_back(t);
    return it->second;
}

// Picks the component whose object was created first, whatever the order of types and pools. On a
// tie, two components of one object, the first one met stays.
Component* World::first_active(const TypeInfo& type) {
    Component* best = nullptr;
    for (const TypeInfo* t : kinds_of(type)) {
        if (pools_.size() <= t->index || !pools_[t->index]) continue;
        pools_[t->index]->for_each_live([&](Component* c) {
            if (c->enabled_ && c->owner_->active_in_hierarchy_ &&
                (!best || c->owner_->sequence_ < best->owner_->sequence_))
                best = c;
        });
    }
    return best;
}

std::vector<Component*> World::all_active(const TypeInfo& type) {
    std::vector<Component*> out;
    for (const TypeInfo* t : kinds_of(type)) {
        if (pools_.size() <= t->index || !pools_[t->index]) continue;
        pools_[t->index]->for_each_live([&](Component* c) {
            if (c->enabled_ && c->owner_->active_in_hierarchy_) out.push_back(c);
        });
    }
    // The pools are visited type by type, so sorting by the owner's sequence_ is what gives
    // creation order across types.
    std::sort(out.begin(), out.end(),
              [](Component* a, Component* b) { return a->owner_->sequence_ < b->owner_->sequence_; });
    return out;
}

// Releases the memory of a subtree without callbacks and without unlinking its root; destroy_now
// does both before it comes here.
void World::free_object(GameObject& obj) {
    auto children = obj.children_;
    for (GameObject* c : children) free_object(*c);
    for (Component* c : obj.components_) {
        scheduler_.stop_all_of(*c);
        auto& slot = handles.components[c->handle_.index];
        slot.ptr = nullptr;
        // The raised generation makes handles still held to this component stale, even after the
        // slot is reused.
        ++slot.generation;
        free_components_.push_back(c->handle_.index);
        pool_for(*c->type_).destroy(c, c->state_);
    }
    obj.components_.clear();
    unindex_tag(obj);
    auto& slot = handles.objects[obj.handle_.index];
    slot.ptr = nullptr;
    ++slot.generation;
    free_objects_.push_back(obj.handle_.index);
    --live_objects_;
    // Deletes the object itself, so nothing may touch obj after this.
    objects_[obj.handle_.index].reset();
}

void World::clear_scene(int id) {
    auto roots = scene(id).roots;
    // Held as Refs because a callback of one root may destroy another before its turn.
    std::vector<Ref<GameObject>> refs(roots.begin(), roots.end());
    for (auto& r : refs)
        if (GameObject* o = r.get()) destroy_now(*o);
}

// Changes the scene of the whole subtree but does not refresh it, so active states stay as they
// are.
void World::move_root_to_scene(GameObject& root, int id) {
    detach(root);
    auto assign = [](GameObject& o, int sid) { o.scene_ = sid; };
    for_tree(root, id, assign);
    scene(id).roots.push_back(&root);
}

void World::dont_destroy_on_load(GameObject& obj) {
    GameObject* root = &obj;
    if (obj.parent_) {
        log::warning("Only top-level objects survive scene loads: ", obj.path());
        return;
    }
    if (root->scene_ == static_cast<int>(SceneId::Persistent)) return;
    detach(*root);
    auto assign = [](GameObject& o, int id) { o.scene_ = id; };
    for_tree(*root, static_cast<int>(SceneId::Persistent), assign);
    scene(static_cast<int>(SceneId::Persistent)).roots.push_back(root);
}

void World::switch_to(int built, std::string name) {
    int old = active_scene_;
    // The old scene is still the active one here, so paths looked up from its on_destroy callbacks
    // resolve in it.
    clear_scene(old);
    scenes_.erase(old);
    active_scene_ = built;
    scene(built).name = std::move(name);
    // Last, so the first awake already finds the new scene active and named.
    make_live(built);
}

}  // namespace gs::engine
