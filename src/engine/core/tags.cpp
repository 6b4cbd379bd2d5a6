// The tag index: find-by-tag reads it instead of scanning the world.
#include <algorithm>

#include "engine/core/world.h"

namespace gs::engine {

// Inserts by creation sequence, not by when the tag was given, so searches return objects in
// creation order. The object's tag_id_ must already be the new one, since it selects the list.
void World::index_tag(GameObject& obj) {
    if (obj.tag_id_ == 0) return;  // "Untagged" is not indexed: it is what most objects carry
    auto& m = tag_members_[obj.tag_id_];
    auto it = std::lower_bound(m.begin(), m.end(), &obj,
                               [](const GameObject* a, const GameObject* b) { return a->sequence_ < b->sequence_; });
    m.insert(it, &obj);
}
// Must run while tag_id_ still names the old list. An object that is not in that list is left
// alone.
void World::unindex_tag(GameObject& obj) {
    if (obj.tag_id_ == 0) return;
    auto& m = tag_members_[obj.tag_id_];
    auto it = std::lower_bound(m.begin(), m.end(), &obj,
                               [](const GameObject* a, const GameObject* b) { return a->sequence_ < b->sequence_; });
    if (it != m.end() && *it == &obj) m.erase(it);
}

void World::set_tag(GameObject& obj, std::string_view tag) {
    auto it = tag_ids_.find(std::string(tag));
    uint32_t id;
    if (it == tag_ids_.end()) {
        // The id is the index into both tag_names_ and tag_members_, so the two grow together.
        // "Untagged" holds 0, so the first new tag gets 1.
        id = static_cast<uint32_t>(tag_names_.size());
        tag_names_.emplace_back(tag);
        tag_ids_.emplace(std::string(tag), id);
        tag_members_.emplace_back();
    } else {
        id = it->second;
    }
    if (id == obj.tag_id_) return;
    unindex_tag(obj);
    obj.tag_id_ = id;
    index_tag(obj);
}

std::vector<GameObject*> World::find_with_tag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tag_ids_.find(std::string(tag));
    if (it == tag_ids_.end()) return out;
    // Untagged objects have no list, so this case scans the whole store, skipping empty slots, and
    // yields handle order instead of creation order.
    if (it->second == 0) {
        for (auto& o : objects_)
            if (o && o->tag_id_ == 0 && o->active_in_hierarchy_) out.push_back(o.get());
        return out;
    }
    for (GameObject* o : tag_members_[it->second])
        if (o->active_in_hierarchy_) out.push_back(o);
    return out;
}

// Gives the earliest created active object with the tag. "Untagged" yields null here, unlike in
// find_with_tag.
GameObject* World::find_one_with_tag(std::string_view tag) const {
    auto it = tag_ids_.find(std::string(tag));
    if (it == tag_ids_.end() || it->second == 0) return nullptr;
    for (GameObject* o : tag_members_[it->second])
        if (o->active_in_hierarchy_) return o;
    return nullptr;
}

}  // namespace gs::engine
