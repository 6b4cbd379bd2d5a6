/*
 * Turns values, objects and components into JSON and reads or writes an object's properties by
 * name. The dumps build on the value conversion, which calls itself for lists, and message texts
 * use it for whatever is not a number. Component fields are found through the reflected type
 * chain, while object properties are a fixed set of names compared one by one. Reading and writing
 * keep separate name lists, so a property can be readable without being settable.
 */
#include "engine/core/inspect.h"

#include "platform/log.h"

namespace gs::engine {

using nlohmann::json;

json value_to_json(const Value& v) {
    // A float simply widened to double prints its rounding error: 0.1f would show as
    // 0.10000000149011612.
    auto sd = [](float f) { return detail::shortest_double(f); };
    return std::visit(
        [&](const auto& x) -> json {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<X, Vec3>) return json::array({sd(x.x), sd(x.y), sd(x.z)});
            else if constexpr (std::is_same_v<X, Color>) return json::array({sd(x.r), sd(x.g), sd(x.b), sd(x.a)});
            else if constexpr (std::is_same_v<X, Ref<GameObject>>) {
                // The handle is resolved at this moment, so a target that is gone gives null
                // instead of a stale path.
                GameObject* o = x.get();
                return o ? json(o->path()) : json(nullptr);
            } else if constexpr (std::is_same_v<X, Ref<Component>>) {
                Component* c = x.get();
                return c ? json(c->game_object().path() + ":" + c->type().name) : json(nullptr);
            } else if constexpr (std::is_same_v<X, ValueList>) {
                json a = json::array();
                for (const Value& e : x) a.push_back(value_to_json(e));
                return a;
            } else {
                // The remaining alternatives are types the JSON library converts by itself.
                return x;
            }
        },
        v.v);
}

std::string value_text(const Value& v) {
    // Numbers take the log's own format, so a message shows them as other log lines do.
    if (auto d = v.as<double>()) return log::num(*d);
    // As dump prints it: a text need not be UTF-8, and a message must still be made.
    return value_to_json(v).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Some names are aliases: active and activeSelf read the same switch, scale and localScale the
// same local scale. An empty optional means the name is unknown, which differs from a known
// property holding an empty reference.
std::optional<Value> object_property(GameObject& o, std::string_view n) {
    if (n == "name") return Value(o.name());
    if (n == "tag") return Value(o.tag());
    if (n == "layer") return Value(int64_t(o.layer()));
    if (n == "active" || n == "activeSelf") return Value(o.active_self());
    if (n == "activeInHierarchy") return Value(o.active_in_hierarchy());
    if (n == "position") return Value(o.position());
    if (n == "localPosition") return Value(o.local_position());
    if (n == "rotation") return Value(o.rotation().to_euler());
    if (n == "scale" || n == "localScale") return Value(o.local_scale());
    if (n == "childCount") return Value(int64_t(o.child_count()));
    if (n == "parent") return Value(Ref<GameObject>(o.parent()));
    return std::nullopt;
}

// The value's type is tested before any setter is called, so a refused value leaves the object as
// it was.
bool set_object_property(GameObject& o, std::string_view n, const Value& v, std::string& error) {
    auto fail = [&](const char* what) {
        error = std::string(n) + " takes " + what;
        return false;
    };
    if (n == "name" || n == "tag") {
        auto s = v.as<std::string>();
        if (!s) return fail("a text");
        n == "name" ? o.set_name(*s) : o.set_tag(*s);
        return true;
    }
    if (n == "layer") {
        double d;
        if (!v.number(d)) return fail("a number");
        // The fraction is cut off, not rounded: 2.9 sets layer 2.
        o.set_layer(static_cast<int>(d));
        return true;
    }
    if (n == "active" || n == "activeSelf") {
        auto b = v.as<bool>();
        if (!b) return fail("true or false");
        o.set_active(*b);
        return true;
    }
    if (n == "position" || n == "localPosition" || n == "rotation" || n == "scale" || n == "localScale") {
        auto p = v.as<Vec3>();
        if (!p) return fail("[x, y, z]");
        if (n == "position") o.set_position(*p);
        else if (n == "localPosition") o.set_local_position(*p);
        else if (n == "rotation") o.set_rotation(Quat::euler(*p));
        else o.set_local_scale(*p);
        return true;
    }
    // Names that can be read but not set, such as childCount and parent, end here with the same
    // message as unknown ones.
    error = "no settable property " + std::string(n) + " on an object";
    return false;
}

json dump_component(Component& c) {
    json j{{"type", c.type().name}, {"enabled", c.enabled()}};
    std::vector<const TypeInfo*> chain;
    // Inserting at the front turns the walk from derived to base around, so base fields are
    // written first.
    for (const TypeInfo* t = &c.type(); t; t = t->base()) chain.insert(chain.begin(), t);
    // The JSON object sorts its keys, so this order does not show in the output. It decides who
    // wins when names collide: the most derived field replaces a base one, and a field called type
    // or enabled would replace the entry set above.
    for (const TypeInfo* t : chain)
        for (const FieldInfo& f : t->fields) j[f.name] = value_to_json(f.get(&c));
    return j;
}

json dump_object(GameObject& o) {
    json j{{"name", o.name()},
           {"path", o.path()},
           {"tag", o.tag()},
           {"layer", o.layer()},
           {"active", o.active_self()},
           {"activeInHierarchy", o.active_in_hierarchy()},
           {"position", value_to_json(o.position())},
           {"rotation", value_to_json(o.rotation().to_euler())},
           {"scale", value_to_json(o.local_scale())}};
    // Components are dumped whole, children below by name alone, so a dump does not descend the
    // tree.
    json comps = json::array();
    for (Component* c : o.components()) comps.push_back(dump_component(*c));
    j["components"] = comps;
    json kids = json::array();
    for (GameObject* ch : o.children()) kids.push_back(ch->name());
    j["children"] = kids;
    return j;
}

}  // namespace gs::engine
