// Copying a template's tree, with references inside the copy pointing into the copy.
#include <unordered_map>

#include "engine/core/handle_access.h"
#include "engine/core/world.h"

namespace gs::engine {

namespace {
// Leads from handle ids in the original tree to the ids of their counterparts in the copy.
struct CloneMap {
    std::unordered_map<uint64_t, HandleId> objects, components;
    // Index in the upper 32 bits, generation in the lower: index 3 with generation 2 gives
    // 12884901890. With the generation in the key, an old handle to a reused slot does not match
    // the slot's new occupant.
    static uint64_t key(HandleId h) { return (uint64_t(h.index) << 32) | h.generation; }
};

// An id not in the map points outside the copied tree and is returned as it was, so the copy
// shares that target with the original.
Value remap(const Value& v, const CloneMap& m) {
    if (auto r = v.as<Ref<GameObject>>()) {
        auto it = m.objects.find(CloneMap::key(r->id()));
        return it == m.objects.end() ? v : Value(detail::HandleAccess::make<GameObject>(it->second));
    }
    if (auto r = v.as<Ref<Component>>()) {
        auto it = m.components.find(CloneMap::key(r->id()));
        return it == m.components.end() ? v : Value(detail::HandleAccess::make<Component>(it->second));
    }
    if (auto l = v.as<ValueList>()) {
        ValueList out;
        out.reserve(l->size());
        // Lists are rebuilt element by element, so one list may mix references into the tree with
        // references out of it.
        for (const Value& e : *l) out.push_back(remap(e, m));
        return out;
    }
    return v;
}
}  // namespace

GameObject* World::instantiate(const GameObject& original, const Vec3* pos, const Quat* rot) {
    CloneMap map;
    // Filled while the tree is copied and worked through afterwards: a field may refer to an
    // object or component whose copy does not exist yet.
    std::vector<std::pair<const Component*, Component*>> pairs;
    // Build the copy inside a scene that is not live, so no callback runs before every reference in
    // it points into the copy.
    int staging = new_scene_id();
    add_scene(staging, "", false);
    // A lambda cannot name itself, so it receives itself as the first argument in order to recurse
    // into the children.
    auto copy_tree = [&](auto& self, const GameObject& src, GameObject* parent) -> GameObject* {
        GameObject* o = create_object(src.name_, staging, parent);
        o->layer_ = src.layer_;
        o->active_self_ = src.active_self_;
        o->local_position_ = src.local_position_;
        o->local_rotation_ = src.local_rotation_;
        o->local_scale_ = src.local_scale_;
        // Id 0 is left out of the tag index.
        if (src.tag_id_) {
            o->tag_id_ = src.tag_id_;
            index_tag(*o);
        }
        map.objects[CloneMap::key(src.handle_)] = o->handle_;
        for (const Component* c : src.components_) {
            Component* n = add_component(*o, *c->type_);
            n->enabled_ = c->enabled_;
            map.components[CloneMap::key(c->handle_)] = n->handle_;
            pairs.emplace_back(c, n);
        }
        for (const GameObject* ch : src.children_) self(self, *ch, o);
        return o;
    };
    // The root copy gets no parent, even when the original has one.
    GameObject* root = copy_tree(copy_tree, original, nullptr);
    for (auto& [src, dst] : pairs) {
        // Fields of base types are copied too. Class-wide fields are passed over, as both
        // components already share them, and so are those that cannot be set.
        for (const TypeInfo* t = src->type_; t; t = t->base())
            for (const FieldInfo& f : t->fields)
                if (f.settable && !f.is_static) f.set(dst, remap(f.get(src), map));
    }
    // Without a parent the root's local placement is its world placement, so the original's
    // position() and rotation() keep the copy where the original stands. Each falls back
    // separately: given just a position, the rotation is still the original's.
    if (pos || rot) {
        root->local_position_ = pos ? *pos : original.position();
        root->local_rotation_ = rot ? *rot : original.rotation();
    } else {
        root->local_position_ = original.position();
        root->local_rotation_ = original.rotation();
    }
    // Move the copy into the active scene and wake it.
    move_root_to_scene(*root, active_scene_);
    // Must follow the move: until then the staging scene still holds the copy.
    remove_scene(staging);
    refresh(*root);
    return root;
}

}  // namespace gs::engine
