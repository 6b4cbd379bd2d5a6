/*
 * Turns JSON scene and template files into live objects in the engine's world. Each file is built
 * into a fresh scene in two passes: first all objects and components are created, then component
 * fields are set, so a field may name an object that appears later in the file. Field values go
 * through value_from_json, which calls back to resolve paths and to load templates; a template's
 * own fields can load further templates. Errors travel as LoadError, gaining the object path,
 * field and file on the way up, and a failed build removes its scene.
 */
#include "engine/scene_loader.h"

#include <fstream>
#include <set>
#include <sstream>

#include "engine/engine.h"
#include "engine/object_path.h"

namespace gs::engine {

using nlohmann::json;

namespace {

// Gives the JSON text for an error message, at most 60 bytes long: a longer one keeps its first 57
// and gets three dots.
std::string describe(const json& j) {
    std::string s = j.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// These texts complete "expected ..." in error messages, so they describe what to write in the
// file, not the C++ type.
const char* kind_name(ValueKind k) {
    switch (k) {
        case ValueKind::Bool: return "true or false";
        case ValueKind::Int: return "a whole number";
        case ValueKind::Float: return "a number";
        case ValueKind::String: return "a text";
        case ValueKind::Vec3: return "[x, y, z]";
        case ValueKind::Color: return "[r, g, b, a]";
        case ValueKind::Object: return "an object path or {\"template\": NAME}";
        case ValueKind::Component: return "a component path";
        case ValueKind::List: return "a list";
        case ValueKind::Binding: return "{\"target\": PATH, \"op\": NAME}";
        case ValueKind::Enum: return "a member's name";
        case ValueKind::None: return "nothing";
    }
    return "?";
}

// Marked noreturn so that functions returning a value may end in a call to it without a return
// statement.
[[noreturn]] void fail(const std::string& msg) { throw LoadError(msg); }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

json parse_file(const std::string& path) {
    std::string text = read_file(path);
    try {
        return json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // The library's message starts with a bracketed exception id; only the part after the
        // first "] " is kept for the reader.
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        fail(path + ": " + what);
    }
}

float number(const json& j, const char* what) {
    if (!j.is_number()) fail(std::string("expected ") + what + ", got " + describe(j));
    return j.get<float>();
}

Vec3 vec3(const json& j) {
    if (!j.is_array() || j.size() != 3) fail("expected [x, y, z], got " + describe(j));
    return {number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number")};
}

// Alpha is optional and defaults to 1, so [1, 0.5, 0] means the same as [1, 0.5, 0, 1].
Color color(const json& j) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        Color c{number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number"), 1};
        if (j.size() == 4) c.a = number(j[3], "a number");
        return c;
    }
    fail("expected [r, g, b, a], got " + describe(j));
}

// A component whose fields are still to be set. `fields` points into the parsed document and does
// not own it, so the document must stay alive and unchanged until set_fields() has run.
struct Pending {
    Component* component;
    const json* fields;
    std::string object_path;
};

// Builds one file into one scene. Call build_object() for every top-level object first and
// set_fields() once afterwards; resolving a path earlier would miss objects not yet created.
class Builder {
public:
    Builder(Engine& e, int scene, std::string file) : engine_(e), world_(e.world()), scene_(scene), file_(std::move(file)) {}

    // Creates the object, its components and, by recursion, its children, queuing component fields
    // for later. On failure it throws and leaves the partly built objects in the scene for
    // build_into_new_scene() to clear. A top-level object gets an empty parent path, so "Door"
    // becomes "/Door" and its child "Knob" becomes "/Door/Knob".
    GameObject* build_object(const json& j, GameObject* parent, const std::string& parent_path) {
        if (!j.is_object()) fail(parent_path + "/?: an object must be a JSON object, got " + describe(j));
        auto name_it = j.find("name");
        if (name_it == j.end() || !name_it->is_string() || name_it->get<std::string>().empty())
            fail(parent_path + "/?: every object needs a \"name\" text");
        std::string name = name_it->get<std::string>();
        // Both characters have a meaning in paths: in "/Door/Knob:Renderer" the slash separates
        // objects and the colon introduces the component type. A name holding either could not be
        // addressed.
        if (name.find('/') != std::string::npos || name.find(':') != std::string::npos)
            fail(parent_path + "/" + name + ": names may not contain '/' or ':'");
        std::string path = parent_path + "/" + name;
        GameObject* o = world_.create_object(name, scene_, parent);
        for (auto& [key, val] : j.items()) {
            try {
                // These three are handled outside the loop, but must be skipped here or they would
                // be reported as unknown keys.
                if (key == "name" || key == "children" || key == "components") continue;
                if (key == "tag") {
                    if (!val.is_string()) fail("expected a text");
                    o->set_tag(val.get<std::string>());
                } else if (key == "layer") {
                    if (!val.is_number_integer()) fail("expected a whole number");
                    o->set_layer(val.get<int>());
                } else if (key == "active") {
                    if (!val.is_boolean()) fail("expected true or false");
                    // Not live yet, so this only records the switch.
                    o->set_active(val.get<bool>());
                } else if (key == "position") {
                    o->set_local_position(vec3(val));
                } else if (key == "rotation") {
                    o->set_local_rotation(Quat::euler(vec3(val)));
                } else if (key == "scale") {
                    o->set_local_scale(vec3(val));
                } else {
                    fail("unknown key (name, tag, layer, active, position, rotation, scale, components, children)");
                }
            } catch (const LoadError& e) {
                // Adds the place to a bare message, for example "/Door: layer: expected a whole
                // number".
                fail(path + ": " + key + ": " + e.what());
            }
        }
        if (auto c = j.find("components"); c != j.end()) {
            if (!c->is_array()) fail(path + ": components: expected a list");
            for (const json& cj : *c) {
                // The contains() test must come before cj["type"], because indexing a const JSON
                // object with a missing key is undefined.
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    fail(path + ": every component needs a \"type\" text");
                std::string tn = cj["type"].get<std::string>();
                const TypeInfo* t = detail::find_type(tn);
                if (!t) fail(path + ": unknown component type \"" + tn + "\"");
                Component* comp = world_.add_component(*o, *t);
                if (auto en = cj.find("enabled"); en != cj.end()) {
                    if (!en->is_boolean()) fail(path + ":" + tn + ".enabled: expected true or false");
                    comp->set_enabled(en->get<bool>());
                }
                // Takes the address of the element inside the document, which works because `cj`
                // is a reference, not a copy.
                pending_.push_back({comp, &cj, path});
            }
        }
        if (auto ch = j.find("children"); ch != j.end()) {
            if (!ch->is_array()) fail(path + ": children: expected a list");
            for (const json& cj : *ch) build_object(cj, o, path);
        }
        return o;
    }

    // Second pass: converts each queued JSON value to its field's described type and hands it to
    // the field's setter. Loading a template from here uses a separate Builder, so the list being
    // walked does not change.
    void set_fields() {
        for (const Pending& p : pending_) {
            const TypeInfo& t = p.component->type();
            for (auto& [key, val] : p.fields->items()) {
                // Both keys were already used when the component was created and are not fields of
                // the type.
                if (key == "type" || key == "enabled") continue;
                std::string where = p.object_path + ": " + t.name + "." + key + ": ";
                const FieldInfo* f = t.field(key);
                if (!f) fail(where + "no such field");
                if (!f->settable) fail(where + "is not settable from a file");
                Value v;
                try {
                    v = value_from_json(
                        val, f->desc, [&](const std::string& path, const TypeDesc& d) { return resolve(path, d); },
                        [&](const std::string& name) { return Value(Ref<GameObject>(&load_template(engine_, name))); });
                } catch (const LoadError& e) {
                    fail(where + e.what());
                }
                // The value had the right JSON shape, but the setter can still refuse it; that too
                // ends the load.
                if (!f->set(p.component, v)) fail(where + "expected " + kind_name(f->desc.kind) + ", got " + describe(val));
            }
        }
    }

    // Turns "/Door" or "/Door:Renderer" into a reference, searching the scene being built before
    // the persistent one, so a local object wins when both have the path. A template is built in a
    // scene of its own and therefore cannot reach objects of the scene that asked for it, unless
    // they are persistent.
    Value resolve(const std::string& path, const TypeDesc& d) {
        std::string why;
        auto parsed = parse_object_path(path, &why);
        if (!parsed) fail(why);
        const std::string& obj_path = parsed->object;
        const std::string& type_name = parsed->type;
        GameObject* o = world_.find_path_in(world_.scene(scene_).roots, obj_path);
        if (!o) o = world_.find_path_in(world_.scene(static_cast<int>(SceneId::Persistent)).roots, obj_path);
        if (!o) fail("no object at \"" + obj_path + "\"");
        if (d.kind == ValueKind::Object) {
            if (!type_name.empty()) fail("\"" + path + "\" names a component; this field takes an object");
            return Ref<GameObject>(o);
        }
        // The field may fix the component type, the path may name one, or both. When both do, the
        // named type must be the wanted one or a kind of it, and the search then uses the named
        // type.
        const TypeInfo* want = d.component ? d.component() : nullptr;
        if (!type_name.empty()) {
            const TypeInfo* named = detail::find_type(type_name);
            if (!named) fail("unknown component type \"" + type_name + "\"");
            if (want && !type_is(*named, *want)) fail("\"" + type_name + "\" is not a " + want->name);
            want = named;
        }
        // Reached with neither type known, as for a field that accepts any component and a path
        // without a colon.
        if (!want) fail("\"" + path + "\": say which component, as PATH:Type");
        Component* c = o->get_component(*want);
        if (!c) fail("\"" + obj_path + "\" has no " + want->name);
        return Ref<Component>(c);
    }

private:
    Engine& engine_;
    World& world_;
    int scene_;
    std::string file_;
    std::vector<Pending> pending_;
};

// Returns the id of the new scene. The document's shape is checked before the world is touched, so
// those errors need no cleanup. `doc` must outlive the Builder, which keeps pointers into it.
int build_into_new_scene(Engine& engine, const std::string& path, bool single_root) {
    json doc = parse_file(path);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw LoadError(path + ": expected {\"objects\": [...]} at the top");
    for (auto& [k, v] : doc.items())
        if (k != "objects") throw LoadError(path + ": unknown top-level key \"" + k + "\"");
    if (single_root && doc["objects"].size() != 1) throw LoadError(path + ": a template holds exactly one top-level object");
    World& w = engine.world();
    int id = w.new_scene_id();
    w.add_scene(id, "", false);
    try {
        Builder b(engine, id, path);
        for (const json& oj : doc["objects"]) b.build_object(oj, nullptr, "");
        b.set_fields();
    } catch (const LoadError& e) {
        // Objects built before the error are cleared first, then the empty scene itself is
        // removed.
        w.clear_scene(id);
        w.remove_scene(id);
        // Each file adds its own path, so an error inside a template shows both the file that
        // asked for it and the template file.
        throw LoadError(path + ": " + e.what());
    }
    return id;
}

}  // namespace

// Converts one JSON value to the type in `desc`, or throws a LoadError without saying where;
// callers add the place. Paths and templates go through the two callbacks, so this function needs
// no world or engine. Lists recurse with the same callbacks.
Value value_from_json(const json& j, const TypeDesc& desc,
                      const std::function<Value(const std::string&, const TypeDesc&)>& resolve,
                      const std::function<Value(const std::string&)>& templ) {
    auto expect = [&](bool ok) {
        if (!ok) fail(std::string("expected ") + kind_name(desc.kind) + ", got " + describe(j));
    };
    switch (desc.kind) {
        case ValueKind::Bool: expect(j.is_boolean()); return j.get<bool>();
        case ValueKind::Int:
            // A number written with a fraction part is accepted when it is whole: 3.0 becomes 3,
            // while 3.5 is refused.
            expect(j.is_number_integer() || (j.is_number_float() && j.get<double>() == static_cast<double>(j.get<int64_t>())));
            return j.get<int64_t>();
        case ValueKind::Float: expect(j.is_number()); return j.get<double>();
        case ValueKind::String: expect(j.is_string()); return j.get<std::string>();
        case ValueKind::Vec3: return vec3(j);
        case ValueKind::Color: return color(j);
        case ValueKind::Object:
            // A JSON null is a valid value here and gives an empty reference.
            if (j.is_null()) return Ref<GameObject>();
            if (j.is_object() && j.size() == 1 && j.contains("template") && j["template"].is_string())
                return templ(j["template"].get<std::string>());
            // Paths start at a root, so the first character must be a slash; the emptiness test
            // comes first to allow looking at it.
            expect(j.is_string() && !j.get<std::string>().empty() && j.get<std::string>()[0] == '/');
            return resolve(j.get<std::string>(), desc);
        case ValueKind::Component:
            if (j.is_null()) return Ref<Component>();
            expect(j.is_string() && !j.get<std::string>().empty() && j.get<std::string>()[0] == '/');
            return resolve(j.get<std::string>(), desc);
        case ValueKind::List: {
            expect(j.is_array());
            ValueList out;
            for (size_t i = 0; i < j.size(); ++i) {
                try {
                    out.push_back(value_from_json(j[i], *desc.element, resolve, templ));
                } catch (const LoadError& e) {
                    // The index is put in front at each level, so a bad item in a nested list
                    // reads like "[2]: [0]: expected a number, got ...".
                    fail("[" + std::to_string(i) + "]: " + e.what());
                }
            }
            return out;
        }
        case ValueKind::Binding: {
            expect(j.is_object() && j.contains("op") && j["op"].is_string());
            for (auto& [k, v] : j.items())
                if (k != "target" && k != "op" && k != "arg" && k != "arg_ref")
                    fail("unknown key \"" + k + "\" in a binding (target, op, arg, arg_ref)");
            std::string op = j["op"].get<std::string>();
            Value target;
            if (auto t = j.find("target"); t != j.end()) {
                if (!t->is_string()) fail("binding target: expected a path");
                std::string path = t->get<std::string>();
                // The colon decides the kind of target: with one it is a component, whose type
                // must have the operation, and without one an object, which accepts only
                // SetActive. Checking now makes a misspelt operation fail at load, not when the
                // binding is used.
                if (path.find(':') != std::string::npos) {
                    target = resolve(path, TypeDesc{ValueKind::Component});
                    // resolve() throws instead of returning an empty reference, so the pointer can
                    // be used directly.
                    Component* c = target.as<Ref<Component>>()->get();
                    if (!c->type().op(op)) fail(c->type().name + " has no operation \"" + op + "\"");
                } else {
                    target = resolve(path, TypeDesc{ValueKind::Object});
                    if (op != "SetActive") fail("an object target only takes \"SetActive\"; name a component as PATH:Type");
                }
            } else {
                fail("a binding needs a \"target\"");
            }
            Value arg;
            // The integer test must precede the general number test, which is true for integers
            // too and would turn 3 into a double. Without "arg" and "arg_ref" the argument stays
            // an empty Value.
            if (auto a = j.find("arg"); a != j.end()) {
                if (a->is_boolean()) arg = a->get<bool>();
                else if (a->is_number_integer()) arg = a->get<int64_t>();
                else if (a->is_number()) arg = a->get<double>();
                else if (a->is_string()) arg = a->get<std::string>();
                else fail("binding arg: expected a number, true/false or a text");
            }
            // Read after "arg", so when both are given the reference replaces the plain value.
            if (auto a = j.find("arg_ref"); a != j.end()) {
                if (!a->is_string()) fail("binding arg_ref: expected a path");
                std::string path = a->get<std::string>();
                arg = path.find(':') != std::string::npos ? resolve(path, TypeDesc{ValueKind::Component})
                                                          : resolve(path, TypeDesc{ValueKind::Object});
            }
            // A binding is passed on as exactly three entries in this order: target, operation,
            // argument.
            return ValueList{target, op, arg};
        }
        case ValueKind::Enum: {
            // By name only: a number in a file says nothing to whoever reads or edits it.
            if (j.is_string()) {
                const std::string name = j.get<std::string>();
                for (const EnumMember& m : desc.members)
                    if (m.name == name) return name;
            }
            // Nothing matched, so the message lists every allowed name, separated by commas.
            std::string names;
            for (const EnumMember& m : desc.members) names += (names.empty() ? "" : ", ") + std::string(m.name);
            fail("expected one of " + names + ", got " + describe(j));
        }
        case ValueKind::None: break;
    }
    fail("this field cannot be set");
}

// A scene may have any number of top-level objects, including none; the result is the id of the
// new scene.
int build_scene_file(Engine& engine, const std::string& path) { return build_into_new_scene(engine, path, false); }

// Returns the template's root object, building it on first use and keeping it in the Templates
// scene for later calls. A cached reference whose object is gone counts as absent, and the
// template is built again.
GameObject& load_template(Engine& engine, const std::string& name) {
    auto& cache = engine.template_cache();
    if (auto it = cache.find(name); it != cache.end())
        if (GameObject* o = it->second.get()) return *o;
    // Names of templates under construction on this thread. A template enters the cache only when
    // finished, so if A uses B and B uses A, the second request for A would recurse without end;
    // finding A here stops it.
    static thread_local std::set<std::string> loading;
    if (loading.count(name)) throw LoadError("template \"" + name + "\" contains itself");
    std::string path = engine.template_file(name);
    loading.insert(name);
    int id;
    try {
        id = build_into_new_scene(engine, path, true);
    } catch (...) {
        // The name must come out on every kind of exception, or the next attempt would wrongly
        // report that the template contains itself.
        loading.erase(name);
        throw;
    }
    loading.erase(name);
    World& w = engine.world();
    // front() is valid because the build was told to insist on exactly one top-level object.
    GameObject* root = w.scene(id).roots.front();
    // The root leaves the temporary scene before that scene is removed.
    w.move_root_to_scene(*root, static_cast<int>(SceneId::Templates));
    w.remove_scene(id);
    cache[name] = Ref<GameObject>(root);
    return *root;
}

}  // namespace gs::engine
