// Behaviour types, their fields and operations, and calling an operation by name.
#include <charconv>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/shortest_text.h"
#include "platform/log.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

namespace {
// `owned` keeps each TypeInfo at a fixed address, so the pointers in `all` stay good as both
// vectors grow.
struct TypeRegistry {
    std::vector<std::unique_ptr<TypeInfo>> owned;
    std::vector<const TypeInfo*> all;
};
// Built on first use, so types can register during static initialisation whatever the order of the
// translation units.
TypeRegistry& registry() {
    static TypeRegistry r;
    return r;
}
}  // namespace

namespace detail {
TypeInfo& register_type_info(std::unique_ptr<TypeInfo> info, const TypeInfo*& slot) {
    auto& r = registry();
    if (slot) return const_cast<TypeInfo&>(*slot);  // registered twice (two TUs): keep the first
    // The index is the type's position in `all`, so entries must never be removed or reordered.
    info->index = static_cast<uint32_t>(r.all.size());
    TypeInfo& t = *info;
    r.all.push_back(&t);
    r.owned.push_back(std::move(info));
    slot = &t;
    return t;
}
const TypeInfo* find_type(std::string_view name) {
    for (const TypeInfo* t : registry().all)
        if (t->name == name) return t;
    return nullptr;
}
const std::vector<const TypeInfo*>& all_types() { return registry().all; }

// Goes through the shortest text so that 0.1f becomes the double 0.1, not 0.10000000149011612 as a
// plain cast would give.
double shortest_double(float f) {
    char buf[32];
    double d = 0;
    engine::read_double(std::string_view(buf, engine::shortest_chars(buf, buf + sizeof buf, f) - buf), d);
    return d;
}

}  // namespace detail

// Walks up the base chain comparing addresses, so a type counts as its own base.
bool type_is(const TypeInfo& type, const TypeInfo& base) {
    for (const TypeInfo* t = &type; t; t = t->base())
        if (t == &base) return true;
    return false;
}

// The type's own fields are searched before its bases', so a derived field hides a base field of
// the same name. op() does the same for operations.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (const FieldInfo& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}
const OpInfo* TypeInfo::op(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (const OpInfo& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

// Booleans read as 1 or 0, and integers beyond 2^53 may round. For other kinds `out` is left
// untouched.
bool Value::number(double& out) const {
    if (auto p = as<double>()) return out = *p, true;
    if (auto p = as<int64_t>()) return out = static_cast<double>(*p), true;
    if (auto p = as<bool>()) return out = *p ? 1 : 0, true;
    return false;
}

// True only when the operation was found and returned normally; no exception from the call reaches
// the caller.
bool call_operation(Component& target, std::string_view op, const Value& arg) {
    const OpInfo* o = target.type().op(op);
    if (!o) {
        log::error("No operation ", op, " on ", target.type().name, " (", target.game_object().path(), ")");
        return false;
    }
    try {
        o->call(&target, arg);
    } catch (const std::invalid_argument&) {
        log::error("Operation ", target.type().name, ".", op, " takes another kind of argument");
        return false;
    } catch (...) {
        // The view may lack a terminator, so it is copied; the temporary lives until the report
        // returns.
        detail::report_callback_failure(&target, std::string(op).c_str());
        return false;
    }
    return true;
}

}  // namespace gs
