// Errors about handles. Both are rare paths: the scans below run only when a behaviour has already
// failed, never in a frame that goes well.
#include <string>
#include <typeinfo>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs::detail {

namespace {
struct Holder {
    const Component* component = nullptr;  // nullptr: a class-wide field
    const TypeInfo* type = nullptr;
    const FieldInfo* field = nullptr;
    int index = -1;
};

bool find_in(const Component* c, const TypeInfo& type, const void* at, Holder& out) {
    for (const TypeInfo* t = &type; t; t = t->base())
        for (const FieldInfo& f : t->fields) {
            int index = -1;
            if (f.holds && !f.is_static && f.holds(c, at, index)) return out = {c, &type, &f, index}, true;
        }
    return false;
}

// The handle usually is a member of a live component: the one whose storage covers its address.
// A list element lives on the heap, so then every component's list fields are asked; last the
// class-wide fields.
bool find_holder(const void* at, Holder& out) {
    if (!g_handles) return false;
    const auto* p = static_cast<const std::byte*>(at);
    for (const Slot& s : g_handles->components) {
        auto* c = static_cast<const Component*>(s.ptr);
        if (!c) continue;
        auto* base = reinterpret_cast<const std::byte*>(c);
        if (p >= base && p < base + c->type().pool.size) return find_in(c, c->type(), at, out);
    }
    for (const Slot& s : g_handles->components)
        if (auto* c = static_cast<const Component*>(s.ptr); c && find_in(c, c->type(), at, out)) return true;
    for (const TypeInfo* t : all_types())
        for (const FieldInfo& f : t->fields) {
            int index = -1;
            if (f.holds && f.is_static && f.holds(nullptr, at, index)) return out = {nullptr, t, &f, index}, true;
        }
    return false;
}
}  // namespace

void throw_missing_reference(const void* where, bool unset) {
    std::string text = unset ? "unassigned reference" : "reference to a destroyed object";
    Holder h;
    if (find_holder(where, h)) {
        text += " in ";
        if (h.component) text += h.component->game_object().path() + ":";
        text += h.type->name + "." + h.field->name;
        if (h.index >= 0) text += "[" + std::to_string(h.index) + "]";
    }
    throw MissingReference(text);
}

void wrong_handle_type(const Component& c, const TypeInfo* wanted, const char* wanted_name) {
    throw std::logic_error("handle to " + c.game_object().path() + ":" + c.type().name + " read as a " +
                           (wanted ? wanted->name : std::string(wanted_name)));
}

}  // namespace gs::detail
