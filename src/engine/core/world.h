#pragma once
// The world: the object store, the tag index, the lifecycle and the clock, and the routines it owns.
// The frame function that drives it is Engine::run_frame. Engine-internal: game code reaches all of
// this through src/platform/.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/pool.h"
#include "engine/core/scheduler.h"
#include "platform/reflect.h"
#include "platform/time.h"

namespace gs::engine {

enum class SceneId : int { None = 0, Persistent = 1, Templates = 2, FirstLoaded = 3 };

struct SceneData {
    int id = 0;
    std::string name;
    bool live = false;  // objects of a non-live scene (templates, a scene being built) are inactive
    std::vector<GameObject*> roots;
};

// The clock's fields are the world's: the app reads `world.game_ticks`; the scheduler sees the clock
// alone.
class World : public Clock {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& current();
    static World* current_or_null();

    // ---- objects ----
    GameObject* create_object(std::string name, int scene, GameObject* parent = nullptr);
    Component* add_component(GameObject& obj, const TypeInfo& type);
    void set_active(GameObject& obj, bool on);
    void set_enabled(Component& c, bool on);
    void set_parent(GameObject& obj, GameObject* parent, bool keep_world);
    void set_sibling_index(GameObject& obj, int index);
    void set_tag(GameObject& obj, std::string_view tag);
    const std::string& tag_name(uint32_t id) const { return tag_names_[id]; }
    std::vector<GameObject*> find_with_tag(std::string_view tag) const;
    GameObject* find_one_with_tag(std::string_view tag) const;
    GameObject* find_path(std::string_view path) const;
    GameObject* find_path_in(const std::vector<GameObject*>& roots, std::string_view path) const;
    Component* first_active(const TypeInfo& type);
    std::vector<Component*> all_active(const TypeInfo& type);
    GameObject* instantiate(const GameObject& original, const Vec3* pos, const Quat* rot);
    void destroy(GameObject& obj, Ticks delay);
    void destroy_now(GameObject& obj);
    /// Whether the object (or one above it) is to be destroyed at the end of this frame.
    bool destroy_pending(const GameObject& obj) const;
    void dont_destroy_on_load(GameObject& obj);
    SceneData& scene(int id);
    int active_scene() const { return active_scene_; }
    const std::string& active_scene_name() const;
    /// Makes a non-live scene live: every object in it that is active gets awake/on_enable.
    void make_live(int scene);
    /// Destroys every object of a scene at once (used by loads and by failed builds).
    void clear_scene(int scene);
    int new_scene_id() { return next_scene_id_++; }
    SceneData& add_scene(int id, std::string name, bool live) {
        return scenes_[id] = SceneData{id, std::move(name), live, {}};
    }
    void remove_scene(int id) { scenes_.erase(id); }
    /// Moves a top-level object with its tree to the top level of another scene (no callbacks).
    void move_root_to_scene(GameObject& root, int id);
    /// Replaces the active scene by `built` (already filled, not yet live).
    void switch_to(int built, std::string name);
    void request_load(std::string name) {
        pending_load_ = std::move(name);
        has_pending_load_ = true;
    }
    bool has_pending_load() const { return has_pending_load_; }
    std::string take_pending_load() {
        has_pending_load_ = false;
        return std::move(pending_load_);
    }
    size_t object_count() const { return live_objects_; }
    /// Records that an object's transform changed (physics follows moved objects only).
    void mark_moved(GameObject& o) {
        if (!o.moved_) {
            o.moved_ = true;
            moved_objects_.emplace_back(&o);
        }
    }
    /// Objects moved since the last call (live ones only), their marks cleared.
    std::vector<GameObject*> take_moved();
    /// Sets a top-level or child object's world pose without marking it moved (physics write-back).
    void set_pose_quietly(GameObject& o, Vec3 position, Quat rotation);

    // ---- lifecycle helpers ----
    void run_starts();
    void run_updates();
    void run_late_updates();
    void run_fixed_updates();
    void flush_destroys();
    /// Calls `hook` on c, logging (not propagating) anything it throws.
    template <class F>
    void guarded(Component* c, const char* hook, F&& f);

    // ---- routines and delayed calls ----
    Scheduler& scheduler() { return scheduler_; }
    size_t routine_count() const { return scheduler_.routine_count(); }

    detail::HandleTables handles;

private:
    friend class ::gs::GameObject;
    void refresh(GameObject& root);
    void collect_changes(GameObject& obj, bool parent_active, std::vector<GameObject*>& changed);
    void sync_component(Component& c);
    void set_running(Component& c);
    void free_object(GameObject& obj);
    static void for_tree(GameObject& o, int id, void (*f)(GameObject&, int));
    void destroy_tree(GameObject& obj);
    void detach(GameObject& obj);
    void index_tag(GameObject& obj);
    void unindex_tag(GameObject& obj);
    Pool& pool_for(const TypeInfo& type);
    /// The registered types that are `type` or derive from it, in the registry's order: the
    /// walk over every type and its bases, done once a type instead of at every query.
    const std::vector<const TypeInfo*>& kinds_of(const TypeInfo& type);
    uint32_t alloc_slot(std::vector<detail::Slot>& table, std::vector<uint32_t>& free, void* p);

    std::vector<std::unique_ptr<GameObject>> objects_;  // by handle index
    std::vector<uint32_t> free_objects_, free_components_;
    std::vector<std::unique_ptr<Pool>> pools_;  // by type index
    std::unordered_map<const TypeInfo*, std::vector<const TypeInfo*>> kinds_;
    size_t kinds_registry_size_ = 0;
    size_t live_objects_ = 0;
    uint32_t base_generation_ = 1;
    uint64_t next_sequence_ = 1;

    std::vector<std::string> tag_names_{"Untagged"};
    std::unordered_map<std::string, uint32_t> tag_ids_{{"Untagged", 0}};
    std::vector<std::vector<GameObject*>> tag_members_{{}};  // sorted by creation order

    std::map<int, SceneData> scenes_;
    int active_scene_ = 0;
    int next_scene_id_ = static_cast<int>(SceneId::FirstLoaded);
    std::string pending_load_;
    bool has_pending_load_ = false;

    std::vector<Ref<GameObject>> moved_objects_;
    std::vector<Ref<Component>> pending_starts_;
    std::vector<Ref<GameObject>> destroy_queue_;
    std::multimap<Ticks, Ref<GameObject>> delayed_destroys_;

    Scheduler scheduler_{*this};
};

template <class F>
void World::guarded(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (...) {
        detail::report_callback_failure(c, hook);
    }
}

}  // namespace gs::engine
