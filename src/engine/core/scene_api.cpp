// The platform's scene calls (objects, components, scenes), carried to the current world.
#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace gs {

namespace detail {

// Goes depth first, an object's own components before its children's. Unless inactive ones are
// wanted, an inactive object ends the walk for its whole subtree and disabled components are left
// out. Results are appended, so out keeps what it already held.
void components_in_children(const GameObject& root, const TypeInfo& type, bool include_inactive,
                            std::vector<Component*>& out) {
    if (!include_inactive && !root.active_in_hierarchy()) return;
    for (Component* c : root.components())
        if (type_is(c->type(), type) && (include_inactive || c->enabled())) out.push_back(c);
    for (GameObject* ch : root.children()) components_in_children(*ch, type, include_inactive, out);
}
Component* first_active_component(const TypeInfo& type) { return engine::World::current().first_active(type); }
std::vector<Component*> all_active_components(const TypeInfo& type) {
    return engine::World::current().all_active(type);
}
}  // namespace detail

const std::string& GameObject::tag() const { return engine::World::current().tag_name(tag_id_); }
void GameObject::set_tag(std::string_view t) { engine::World::current().set_tag(*this, t); }
void GameObject::set_active(bool on) { engine::World::current().set_active(*this, on); }

// The field is written before the world is told of the move. The world-space setters end in these
// local setters, so they need no report of their own.
void GameObject::set_local_position(Vec3 p) {
    local_position_ = p;
    engine::World::current().mark_moved(*this);
}
void GameObject::set_local_rotation(Quat q) {
    local_rotation_ = q;
    engine::World::current().mark_moved(*this);
}
void GameObject::set_local_scale(Vec3 s) {
    local_scale_ = s;
    engine::World::current().mark_moved(*this);
}

// Nothing is cached here: each call climbs to the root, and every ancestor works out its own
// rotation and scale on the way, so deep hierarchies cost more than one step per level.
Vec3 GameObject::position() const {
    if (!parent_) return local_position_;
    return parent_->transform_point(local_position_);
}
Quat GameObject::rotation() const { return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_; }
// Multiplies axis by axis and ignores rotation, so the skew of a rotated child under an uneven
// scale is not represented.
Vec3 GameObject::lossy_scale() const { return parent_ ? parent_->lossy_scale().scaled(local_scale_) : local_scale_; }

// Scale comes first, then rotation, then the move: with scale 2, no rotation and position (10, 0,
// 0), the local point (1, 0, 0) becomes (12, 0, 0).
Vec3 GameObject::transform_point(Vec3 local) const {
    return position() + rotation().rotate(local.scaled(lossy_scale()));
}
// Undoes transform_point in reverse order: in the same example (12, 0, 0) becomes 2 after the
// subtraction and 1 after the division. An axis scaled to almost nothing cannot be undone and
// gives 0 instead of a huge or infinite value.
Vec3 GameObject::inverse_transform_point(Vec3 world) const {
    Vec3 s = lossy_scale();
    Vec3 v = rotation().inverse().rotate(world - position());
    auto safe = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; };
    return {safe(v.x, s.x), safe(v.y, s.y), safe(v.z, s.z)};
}
void GameObject::set_position(Vec3 p) { set_local_position(parent_ ? parent_->inverse_transform_point(p) : p); }
// World rotation is parent times local, so the parent's inverse must go on the left; quaternion
// products do not commute.
void GameObject::set_rotation(Quat q) { set_local_rotation(parent_ ? parent_->rotation().inverse() * q : q); }
void GameObject::look_at(Vec3 target, Vec3 world_up) {
    set_rotation(Quat::look_rotation(target - position(), world_up));
}

void GameObject::set_parent(GameObject* p, bool keep) { engine::World::current().set_parent(*this, p, keep); }
int GameObject::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : engine::World::current().scene(scene_).roots;
    // A linear search, in the scene's root list when there is no parent. An object absent from its
    // list would get the list's size.
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
}
void GameObject::set_sibling_index(int i) { engine::World::current().set_sibling_index(*this, i); }

// Takes one name per step and looks at direct children only. The first child with the name wins
// and there is no going back: with two children "a" of which only the second has "b", "a/b" gives
// null. An empty path gives the object itself.
GameObject* GameObject::find_child(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* c : at->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

// The result starts with a slash, as in "/A/B" for B under the root A. find_child would read that
// leading slash as an empty child name.
std::string GameObject::path() const {
    std::string p = parent_ ? parent_->path() : std::string();
    return p + "/" + name_;
}

Component* GameObject::get_component(const TypeInfo& type) const {
    for (Component* c : components_)
        if (type_is(c->type(), type)) return c;
    return nullptr;
}
Component* GameObject::add_component(const TypeInfo& type) {
    return engine::World::current().add_component(*this, type);
}

void Component::set_enabled(bool on) { engine::World::current().set_enabled(*this, on); }
bool Component::is_active_and_enabled() const {
    return enabled_ && owner_->active_in_hierarchy() && !owner_->destroying_;
}
RoutineId Component::start_routine(Routine r) {
    // Only the object's state counts here, so a disabled component on an active object can still
    // start routines.
    if (!owner_->active_in_hierarchy_ || owner_->destroying_) {
        log::warning("Timed routine not started: ", owner_->path(), " is inactive");
        return {};  // the routine's frame goes with `r`
    }
    return engine::World::current().scheduler().start(*this, std::move(r));
}
void Component::stop_routine(RoutineId id) { engine::World::current().scheduler().stop(id); }
void Component::stop_all_routines() { engine::World::current().scheduler().stop_all_of(*this); }
void Component::invoke(std::string_view op, float delay) {
    engine::World::current().scheduler().invoke(*this, op, to_ticks(delay));
}
void Component::cancel_invoke(std::string_view op) { engine::World::current().scheduler().cancel_invoke(*this, op); }
bool Component::is_invoking(std::string_view op) const {
    return engine::World::current().scheduler().is_invoking(*this, op);
}

namespace scene {
using engine::World;
std::vector<GameObject*> find_with_tag(std::string_view tag) { return World::current().find_with_tag(tag); }
GameObject* find_one_with_tag(std::string_view tag) { return World::current().find_one_with_tag(tag); }
GameObject* find(std::string_view path) { return World::current().find_path(path); }
GameObject* create(std::string name) {
    World& w = World::current();
    GameObject* o = w.create_object(std::move(name), w.active_scene());
    return o;
}
GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation) {
    return World::current().instantiate(original, &position, &rotation);
}
GameObject* instantiate(const GameObject& original) { return World::current().instantiate(original, nullptr, nullptr); }
void destroy(GameObject* obj, float delay) {
    // A null object is ignored, and a negative delay counts as none.
    if (obj) World::current().destroy(*obj, delay > 0 ? to_ticks(delay) : 0);
}
void dont_destroy_on_load(GameObject* obj) {
    if (obj) World::current().dont_destroy_on_load(*obj);
}
void load(std::string_view name) { World::current().request_load(std::string(name)); }
const std::string& active_name() { return World::current().active_scene_name(); }
}  // namespace scene

}  // namespace gs
