#pragma once
// Scene graph: game objects with transforms, tags and components; behaviours and their lifecycle;
// find, instantiate, destroy, scene loads.
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/time.h"

namespace gs {

struct TypeInfo;
class Collider;
struct Collision;

namespace engine {
class Scheduler;
class World;
}  // namespace engine

/// A node of the scene tree. Owned by the engine; held by others as Ref<GameObject>.
class GameObject {
public:
    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    /// "Untagged" when no tag was given.
    const std::string& tag() const;
    void set_tag(std::string_view tag);
    bool compare_tag(std::string_view tag) const { return this->tag() == tag; }
    int layer() const { return layer_; }
    void set_layer(int l) { layer_ = l; }

    /// The object's own switch.
    bool active_self() const { return active_self_; }
    /// Active itself, all its parents active, and in a live scene.
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    /// Switches the object; behaviours on it and below get on_enable / on_disable (and awake the
    /// first time), and deactivation stops their timed routines.
    void set_active(bool on);

    // Transform. Positions in metres, rotations as quaternions, Euler angles in degrees.
    Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p);
    Quat local_rotation() const { return local_rotation_; }
    void set_local_rotation(Quat q);
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s);
    Vec3 position() const;
    void set_position(Vec3 p);
    Quat rotation() const;
    void set_rotation(Quat q);
    /// World scale, as the product of the local scales up the tree.
    Vec3 lossy_scale() const;
    Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
    Vec3 right() const { return rotation().rotate({1, 0, 0}); }
    Vec3 up() const { return rotation().rotate({0, 1, 0}); }
    /// Turns the object so that its forward points at `target` (world position).
    void look_at(Vec3 target, Vec3 world_up = {0, 1, 0});
    /// Moves a world position into this object's local space and back.
    Vec3 inverse_transform_point(Vec3 world) const;
    Vec3 transform_point(Vec3 local) const;

    GameObject* parent() const { return parent_; }
    /// Re-parents (nullptr: to the scene's top level); keeps the world place unless told not to.
    void set_parent(GameObject* new_parent, bool keep_world_place = true);
    size_t child_count() const { return children_.size(); }
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<GameObject*>& children() const { return children_; }
    int sibling_index() const;
    void set_sibling_index(int index);
    /// Descendant by relative path ("Panel/Button"), inactive ones included; nullptr if none.
    GameObject* find_child(std::string_view path) const;
    /// "/Root/Child/Grandchild".
    std::string path() const;

    /// First component of type T (or derived from it) on this object.
    template <class T>
    T* get_component() const;
    /// Components of type T on this object and below it, own first, in tree order; active and
    /// enabled ones only unless include_inactive.
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const;
    template <class T>
    T* add_component();
    Component* get_component(const TypeInfo& type) const;
    Component* add_component(const TypeInfo& type);
    const std::vector<Component*>& components() const { return components_; }

    HandleId handle() const { return handle_; }
    Ref<GameObject> ref() { return Ref<GameObject>(this); }

private:
    friend class engine::World;
    friend class Component;
    GameObject() = default;

    std::string name_;
    uint32_t tag_id_ = 0;
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool destroying_ = false;
    bool moved_ = false;  // in the world's list of objects moved since the last physics sync
    int scene_ = 0;
    uint64_t sequence_ = 0;  // creation order, which is scene order for a loaded file
    HandleId handle_;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<Component*> components_;
};

/// A behaviour or engine component attached to a game object. Game behaviours derive from it,
/// override the lifecycle hooks they need, and may define non-virtual `update()`,
/// `late_update()` and `fixed_update()`, which the engine calls per type over contiguous storage.
class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& game_object() const { return *owner_; }
    const TypeInfo& type() const { return *type_; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool is_active_and_enabled() const;
    HandleId handle() const { return handle_; }

    // Lifecycle hooks, in the order the engine calls them.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(const Collision&) {}

    /// Runs the routine at once up to its first wait; it then belongs to this component and ends
    /// with it. Refused (warning) while the object is inactive.
    RoutineId start_routine(Routine r);
    void stop_routine(RoutineId id);
    void stop_all_routines();
    /// Runs the registered operation `op` after `delay` seconds of game time.
    void invoke(std::string_view op, float delay);
    /// Cancels every pending delayed call of `op` on this component.
    void cancel_invoke(std::string_view op);
    bool is_invoking(std::string_view op) const;

protected:
    Component() = default;

private:
    friend class engine::Scheduler;
    friend class engine::World;
    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint8_t* state_ = nullptr;  // this component's byte in its pool's state array
    HandleId handle_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enable_sent_ = false;  // on_enable delivered and on_disable not yet
    bool start_queued_ = false;
    std::vector<RoutineId> routines_;
};

template <class T>
HandleId Ref<T>::handle_of(T* p) {
    return p->handle();
}

/// The registry entry of T (registered with GS_REGISTER); nullptr if T is not registered.
template <class T>
const TypeInfo*& type_slot() {
    static const TypeInfo* slot = nullptr;
    return slot;
}
template <class T>
const TypeInfo& type_of();

namespace detail {
/// Throws std::logic_error: a handle to `c` was read as another type (`wanted`, or when that is
/// not registered, the compiler's name for it).
[[noreturn]] void wrong_handle_type(const Component& c, const TypeInfo* wanted, const char* wanted_name);
}  // namespace detail

template <class T>
void Ref<T>::check_type(const Component& c) {
    if constexpr (!std::is_same_v<std::remove_const_t<T>, Component>) {
        if (!dynamic_cast<const T*>(&c))
            detail::wrong_handle_type(c, type_slot<std::remove_const_t<T>>(), typeid(T).name());
    }
}

bool type_is(const TypeInfo& type, const TypeInfo& base);

template <class T>
T* GameObject::get_component() const {
    const TypeInfo& t = type_of<T>();
    return static_cast<T*>(get_component(t));
}

template <class T>
T* GameObject::add_component() {
    return static_cast<T*>(add_component(type_of<T>()));
}

namespace detail {
void components_in_children(const GameObject& root, const TypeInfo& type, bool include_inactive,
                            std::vector<Component*>& out);
std::vector<Component*> all_active_components(const TypeInfo& type);
Component* first_active_component(const TypeInfo& type);
}  // namespace detail

template <class T>
std::vector<T*> GameObject::get_components_in_children(bool include_inactive) const {
    std::vector<Component*> found;
    detail::components_in_children(*this, type_of<T>(), include_inactive, found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found) out.push_back(static_cast<T*>(c));
    return out;
}

namespace scene {
/// Active objects carrying `tag`, in scene order (from the tag index, not a scan).
std::vector<GameObject*> find_with_tag(std::string_view tag);
/// First active object carrying `tag`, or nullptr.
GameObject* find_one_with_tag(std::string_view tag);
/// Object by path ("/Canvas/Panel") in the loaded scenes, inactive ones included.
GameObject* find(std::string_view path);
/// First active and enabled component of type T in the loaded scenes, or nullptr.
template <class T>
T* find_first() {
    return static_cast<T*>(detail::first_active_component(type_of<T>()));
}
/// New empty object at the top level of the active scene.
GameObject* create(std::string name);
/// Copies a template (or any object) with its whole tree into the active scene; references inside
/// the copy that pointed into the original point into the copy.
GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation);
GameObject* instantiate(const GameObject& original);
/// Destroys the object and its children at the end of this frame, or `delay` seconds of game time
/// later.
void destroy(GameObject* obj, float delay = 0);
/// Moves a top-level object into the scene that survives scene loads.
void dont_destroy_on_load(GameObject* obj);
/// Loads a scene by name in single mode at the end of this frame.
void load(std::string_view name);
/// Name of the scene loaded last.
const std::string& active_name();
}  // namespace scene

}  // namespace gs
