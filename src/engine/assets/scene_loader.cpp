/*
 * Turns JSON text into an object tree inside a new scene of the current World and hands back the
 * scene's id. Text is parsed first, then a Builder makes the objects and components, and only
 * after that are field values set, because a path may name something that appears later in the
 * file. Helpers throw LoadError with a bare message, and callers on the way out put the field,
 * object path and file in front of it. Templates used by a field are loaded during that second
 * step, through the same build, and cached in the AssetLibrary.
 */
#include "engine/assets/scene_loader.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/assets/library.h"
#include "engine/core/object_path.h"
#include "engine/core/service.h"

namespace gs::engine {

using nlohmann::json;

namespace {

// Dumps with the replace handler, so broken UTF-8 in a value cannot make the error message itself
// throw. Up to 60 bytes are shown whole; 61 or more become the first 57 plus three dots.
std::string describe(const json& j) {
    std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// The wording fits after "expected", as expect and set_fields use it. The switch has no default;
// the return behind it covers a value outside the enumerators.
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

// Being noreturn, it can end a function that returns a value, as in color and enum_from_json,
// without a dummy return.
[[noreturn]] void fail(const std::string& msg) { throw LoadError(msg); }

// ---- reading ----------------------------------------------------------------------------------

std::string read_text_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // Tested before the error code, since a missing file may set that as well and would then get
    // the system's wording instead of this one.
    if (st.type() == fs::file_type::not_found) fail(path + ": cannot be read: no such file");
    if (ec) fail(path + ": cannot be read: " + ec.message());
    if (st.type() == fs::file_type::directory) fail(path + ": is a directory, not a file");
    // A FIFO or a device would block or never end.
    if (st.type() != fs::file_type::regular) fail(path + ": is not a regular file");
    std::string too_large = path + ": is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    // Refuses a big file before any of it is read. A failure to get the size is ignored here
    // because the loop below counts the bytes anyway.
    if (auto size = fs::file_size(path, ec); !ec && size > kMaxFileBytes) fail(too_large);
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot be read: " + std::strerror(errno));
    std::string text;
    char buf[1 << 16];
    // The last block is usually short: read then reports failure although gcount is above zero,
    // and those bytes still belong to the text. A file of 100000 bytes gives 65536, then 34464
    // with a failed read, then a count of 0 that ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) fail(too_large);  // it grew while being read
    }
    // The loop ends the same way at the end of the file and on a device error; only bad() tells
    // the second apart, so half a file is not taken for a whole one.
    if (in.bad()) fail(path + ": cannot be read: " + std::strerror(errno));
    return text;
}

// ---- numbers ----------------------------------------------------------------------------------

// Field values end up in float and int members; a conversion out of their range is undefined, so
// the range is checked here where the file and place are known.
float number(const json& j, const char* what) {
    if (!j.is_number()) fail(std::string("expected ") + what + ", got " + describe(j));
    double d = j.get<double>();
    // Written as a negated <= so that NaN, for which every such comparison is false, is refused
    // along with values such as 1e39.
    if (!(std::fabs(d) <= FLT_MAX)) fail("number out of range, got " + describe(j));
    return static_cast<float>(d);
}

// No means not a whole number at all, TooLarge means whole but outside int; the two lead to
// different messages, and binding_number still accepts TooLarge as a floating value.
enum class Whole { Yes, No, TooLarge };
// Classifies without throwing; out may be used only after Yes. The spelling of the number does not
// matter: 3 and 3.0 both give 3, 2.5 gives No, and 2147483648 gives TooLarge. Anything that is not
// a number gives No.
Whole whole_number(const json& j, int64_t& out) {
    if (j.is_number_unsigned()) {
        // Compared while still unsigned: cast first, the largest 64-bit value would turn into -1
        // and pass as in range.
        if (j.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) return Whole::TooLarge;
        out = static_cast<int64_t>(j.get<uint64_t>());
        return Whole::Yes;
    }
    if (j.is_number_integer()) {
        out = j.get<int64_t>();
        return out < INT_MIN || out > INT_MAX ? Whole::TooLarge : Whole::Yes;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // NaN differs from itself and so ends here as No, while an infinity equals its own
        // truncation and is caught by the range test below.
        if (std::trunc(d) != d) return Whole::No;
        // Must come before the cast, because converting a double that does not fit the integer
        // type is undefined.
        if (d < INT_MIN || d > INT_MAX) return Whole::TooLarge;
        out = static_cast<int64_t>(d);
        return Whole::Yes;
    }
    return Whole::No;
}

// The throwing form of whole_number, for callers that have no use for a number outside int.
int64_t whole(const json& j) {
    int64_t n = 0;
    switch (whole_number(j, n)) {
        case Whole::Yes: return n;
        case Whole::No: fail("expected a whole number, got " + describe(j));
        case Whole::TooLarge:
            fail("whole number out of range (" + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) +
                 "), got " + describe(j));
    }
    fail("expected a whole number");
}

Vec3 vec3(const json& j) {
    if (!j.is_array() || j.size() != 3) fail("expected [x, y, z], got " + describe(j));
    return {number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number")};
}

// Three numbers are enough: [1, 0, 0] gets alpha 1. Components are checked for the float range
// only, so values above 1 or below 0 pass through.
Color color(const json& j) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        Color c{number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number"), 1};
        if (j.size() == 4) c.a = number(j[3], "a number");
        return c;
    }
    fail("expected [r, g, b, a], got " + describe(j));
}

// ---- building ---------------------------------------------------------------------------------

struct Pending {
    Component* component;
    // Points into the parsed document, which therefore has to stay alive and unchanged until
    // set_fields has run.
    const json* fields;
};

// Serves one document in one scene: build_objects must finish before set_fields, which looks up
// paths among the finished objects. It does not clean up after an error; build_document drops the
// scene with whatever was already made.
class Builder {
public:
    Builder(World& w, int scene) : world_(w), scene_(scene) {}

    // Depth first, in file order, on a stack of our own: a file decides how deep it nests, the
    // call stack must not.
    void build_objects(const json& objects) {
        struct Todo {
            const json* j;
            GameObject* parent;
            int depth;
        };
        std::vector<Todo> todo;
        // Pushed in reverse because the stack hands out the last entry first. With top-level A and
        // B, B is pushed and then A; A is popped, its children go on top of B, and so A's whole
        // subtree is built before B.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) todo.push_back({&*it, nullptr, 1});
        while (!todo.empty()) {
            Todo t = todo.back();
            todo.pop_back();
            GameObject* o = build_object(*t.j, t.parent);
            auto ch = t.j->find("children");
            if (ch == t.j->end()) continue;
            if (!ch->is_array()) fail(o->path() + ": children: expected a list");
            if (ch->empty()) continue;
            // Top-level objects have depth 1, so one at depth kMaxObjectDepth may exist but may
            // not have children. An empty list has already been skipped above and is accepted at
            // that depth.
            if (t.depth >= kMaxObjectDepth)
                fail(o->path() + ": children: objects nested deeper than " + std::to_string(kMaxObjectDepth) +
                     " levels");
            for (auto it = ch->rbegin(); it != ch->rend(); ++it) todo.push_back({&*it, o, t.depth + 1});
        }
    }

    // Makes one object with its components but not its children, which build_objects queues.
    // Component fields are only noted in pending_.
    GameObject* build_object(const json& j, GameObject* parent) {
        std::string parent_path = parent ? parent->path() : std::string();
        if (!j.is_object()) fail(parent_path + "/?: an object must be a JSON object, got " + describe(j));
        auto name_it = j.find("name");
        if (name_it == j.end() || !name_it->is_string() || name_it->get<std::string>().empty())
            fail(parent_path + "/?: every object needs a \"name\" text");
        std::string name = name_it->get<std::string>();
        // Both characters are separators in a reference such as /GameManager:GameManager, so a
        // name containing one could not be addressed by path.
        if (name.find('/') != std::string::npos || name.find(':') != std::string::npos)
            fail(parent_path + "/" + name + ": names may not contain '/' or ':'");
        std::string path = parent_path + "/" + name;
        // The object joins the scene before its keys are read, so a later failure leaves it there
        // for build_document to discard.
        GameObject* o = world_.create_object(name, scene_, parent);
        // Keys arrive sorted by name, not in file order, as nlohmann's default object stores them.
        // An unknown key is an error, so that a misspelt one does not go unnoticed.
        for (auto& [key, val] : j.items()) {
            try {
                if (key == "name" || key == "children" || key == "components") continue;
                if (key == "tag") {
                    if (!val.is_string()) fail("expected a text");
                    o->set_tag(val.get<std::string>());
                } else if (key == "layer") {
                    // Stricter than whole, which would also take 3.0: a layer has to be written as
                    // an integer.
                    if (!val.is_number_integer()) fail("expected a whole number");
                    o->set_layer(static_cast<int>(whole(val)));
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
                fail(path + ": " + key + ": " + e.what());
            }
        }
        if (auto c = j.find("components"); c != j.end()) {
            if (!c->is_array()) fail(path + ": components: expected a list");
            for (const json& cj : *c) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    fail(path + ": every component needs a \"type\" text");
                std::string tn = cj["type"].get<std::string>();
                const TypeInfo* t = detail::find_type(tn);
                if (!t) fail(path + ": unknown component type \"" + tn + "\"");
                Component* comp = world_.add_component(*o, *t);
                // Not one of the component's fields, so it is applied at once, and set_fields
                // skips the key.
                if (auto en = cj.find("enabled"); en != cj.end()) {
                    if (!en->is_boolean()) fail(path + ":" + tn + ".enabled: expected true or false");
                    comp->set_enabled(en->get<bool>());
                }
                pending_.push_back({comp, &cj});
            }
        }
        return o;
    }

    // Goes through the components in the order they were created. By now every object and
    // component of the document exists, so a field may refer forwards, backwards or to its own
    // object.
    void set_fields() {
        for (const Pending& p : pending_) {
            const TypeInfo& t = p.component->type();
            for (auto& [key, val] : p.fields->items()) {
                if (key == "type" || key == "enabled") continue;
                const std::string& field = key;  // older clang cannot capture a structured binding
                auto where = [&] { return p.component->game_object().path() + ": " + t.name + "." + field + ": "; };
                const FieldInfo* f = t.field(key);
                if (!f) fail(where() + "no such field");
                if (!f->settable) fail(where() + "is not settable from a file");
                Value v;
                try {
                    // The two callbacks tie the general conversion to this scene: paths are looked
                    // up by resolve, and a template name may start a complete nested build with a
                    // Builder of its own.
                    v = value_from_json(
                        val, f->desc, [&](const std::string& path, const TypeDesc& d) { return resolve(path, d); },
                        [&](const std::string& name) { return Value(Ref<GameObject>(&load_template(name))); });
                } catch (const LoadError& e) {
                    fail(where() + e.what());
                }
                // The JSON had the right shape, but the setter can still turn the value down,
                // which it reports by returning false.
                if (!f->set(p.component, v))
                    fail(where() + "expected " + kind_name(f->desc.kind) + ", got " + describe(val));
            }
        }
    }

    // Splits PATH or PATH:Type and returns a reference to the object or component named. For
    // "/GameManager:GameManager" the object path is "/GameManager" and the type "GameManager".
    // Every miss throws, so a returned reference is never empty.
    Value resolve(const std::string& path, const TypeDesc& d) {
        std::string why;
        auto parsed = parse_object_path(path, &why);
        if (!parsed) fail(why);
        const std::string& obj_path = parsed->object;
        const std::string& type_name = parsed->type;
        // The scene being built comes first and the persistent scene second, so a path present in
        // both means the local object. No other scene is searched, which keeps references out of
        // unrelated scenes.
        GameObject* o = world_.find_path_in(world_.scene(scene_).roots, obj_path);
        if (!o) o = world_.find_path_in(world_.scene(static_cast<int>(SceneId::Persistent)).roots, obj_path);
        if (!o) fail("no object at \"" + obj_path + "\"");
        if (d.kind == ValueKind::Object) {
            if (!type_name.empty()) fail("\"" + path + "\" names a component; this field takes an object");
            return Ref<GameObject>(o);
        }
        // A field may fix the component type itself; binding targets pass a description without
        // one, and then the path has to name it.
        const TypeInfo* want = d.component ? d.component() : nullptr;
        if (!type_name.empty()) {
            const TypeInfo* named = detail::find_type(type_name);
            if (!named) fail("unknown component type \"" + type_name + "\"");
            // The named type may be narrower than the field's but must be of its kind. From here
            // on the named type is the one looked for, so the path can pick among related
            // components.
            if (want && !type_is(*named, *want)) fail("\"" + type_name + "\" is not a " + want->name);
            want = named;
        }
        if (!want) fail("\"" + path + "\": say which component, as PATH:Type");
        Component* c = o->get_component(*want);
        if (!c) fail("\"" + obj_path + "\" has no " + want->name);
        return Ref<Component>(c);
    }

private:
    World& world_;
    int scene_;
    std::vector<Pending> pending_;
};

json parse_document(std::string_view text, const std::string& label) {
    json root;
    gs::json::ParseError error;
    if (!read_json(text, JsonComments::Allowed, root, error)) fail(label + ": " + error.message);
    return root;
}

// Checks the outer shape before a scene exists, so those errors need no cleanup. The label only
// goes into messages. The document must outlive the call, as the Builder keeps pointers into it.
int build_document(const json& doc, const std::string& label, FileShape shape) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw LoadError(label + ": expected {\"objects\": [...]} at the top");
    for (auto& [k, v] : doc.items())
        if (k != "objects") throw LoadError(label + ": unknown top-level key \"" + k + "\"");
    const json& objects = doc["objects"];
    if (shape == FileShape::Template && objects.size() != 1)
        throw LoadError(label + ": a template holds exactly one top-level object");
    World& w = World::current();
    int id = w.new_scene_id();
    w.add_scene(id, "", false);
    // Both error paths below use this, so that a failed build leaves neither objects nor an empty
    // scene behind. The scene is cleared before it is removed.
    auto discard = [&] {
        w.clear_scene(id);
        w.remove_scene(id);
    };
    try {
        Builder b(w, id);
        b.build_objects(objects);
        b.set_fields();
    } catch (const LoadError& e) {
        discard();
        throw LoadError(label + ": " + e.what());
    } catch (const json::exception& e) {
        // Every access above checks the type first; this is the net under that rule.
        discard();
        throw LoadError(label + ": " + e.what());
    }
    return id;
}

}  // namespace

json parse_json_text(std::string_view text, const std::string& label) { return parse_document(text, label); }

json read_json_file(const std::string& path) { return parse_document(read_text_file(path), path); }

// The parsed document is a temporary that lives until build_document returns, which is as long as
// the Builder's pointers into it are needed.
int build_scene_text(std::string_view text, const std::string& label, FileShape shape) {
    return build_document(parse_document(text, label), label, shape);
}

void discard_scene(int id) {
    World& w = World::current();
    w.clear_scene(id);
    w.remove_scene(id);
}

namespace {

using ResolvePath = std::function<Value(const std::string&, const TypeDesc&)>;
using ResolveTemplate = std::function<Value(const std::string&)>;

void expect(bool ok, const json& j, const TypeDesc& desc) {
    if (!ok) fail(std::string("expected ") + kind_name(desc.kind) + ", got " + describe(j));
}

// References start at the root, so the first character must be '/'. An empty text is tested first,
// before that character is read.
bool is_path(const json& j) { return j.is_string() && !j.get<std::string>().empty() && j.get<std::string>()[0] == '/'; }

// A record: an object with exactly the record's fields, each of its own type.
Value record_from_json(const json& j, const TypeDesc& desc, const ResolvePath& resolve, const ResolveTemplate& templ) {
    if (!j.is_object())
        fail("expected an object with " + std::to_string(desc.record_names.size()) + " fields, got " + describe(j));
    // Extra names are refused here and absent ones below, so a record has to match its description
    // exactly.
    for (const auto& [k, v] : j.items())
        if (std::find(desc.record_names.begin(), desc.record_names.end(), k) == desc.record_names.end())
            fail("unknown field \"" + k + "\"");
    ValueList out;
    // Follows the description's order, not the file's: the resulting list has no names, and a
    // value's position alone tells which field it is.
    for (size_t i = 0; i < desc.record_names.size(); ++i) {
        const std::string& name = desc.record_names[i];
        if (!j.contains(name)) fail("missing field \"" + name + "\"");
        // Each level adds its own place in front. A bad x in the third record of a list reads
        // "[2]: x: expected a number, got ...", and set_fields then adds the object path and
        // field.
        try {
            out.push_back(value_from_json(j[name], *desc.record_types[i], resolve, templ));
        } catch (const LoadError& e) {
            fail(name + ": " + e.what());
        }
    }
    return out;
}

Value list_from_json(const json& j, const TypeDesc& desc, const ResolvePath& resolve, const ResolveTemplate& templ) {
    // Records share ValueKind::List with real lists; having record names is what tells them apart,
    // and then a JSON object is expected instead of an array.
    if (!desc.record_names.empty()) return record_from_json(j, desc, resolve, templ);
    expect(j.is_array(), j, desc);
    ValueList out;
    for (size_t i = 0; i < j.size(); ++i) {
        try {
            out.push_back(value_from_json(j[i], *desc.element, resolve, templ));
        } catch (const LoadError& e) {
            fail("[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return out;
}

// A component that has the operation, or an object, whose one operation is SetActive.
Value binding_target(const json& j, const std::string& op, const ResolvePath& resolve) {
    auto t = j.find("target");
    if (t == j.end()) fail("a binding needs a \"target\"");
    if (!t->is_string()) fail("binding target: expected a path");
    std::string path = t->get<std::string>();
    // The colon decides: "/Canvas/Pause" is an object target, "/GameManager:GameManager" a
    // component target.
    if (path.find(':') == std::string::npos) {
        Value target = resolve(path, TypeDesc{ValueKind::Object});
        if (op != "SetActive") fail("an object target only takes \"SetActive\"; name a component as PATH:Type");
        return target;
    }
    Value target = resolve(path, TypeDesc{ValueKind::Component});
    Component* c = target.as<Ref<Component>>()->get();
    // Checked at load time, so a misspelt operation is reported with its place in the file and not
    // first noticed at a press.
    if (!c->type().op(op)) fail(c->type().name + " has no operation \"" + op + "\"");
    return target;
}

// The press converts the argument to the operation's int or float.
Value binding_number(const json& a, const Value& target, const std::string& op) {
    // Null for an object target, whose value holds no component reference; the number is then kept
    // in the form it was written.
    const OpInfo* info = target.as<Ref<Component>>() ? (*target.as<Ref<Component>>())->type().op(op) : nullptr;
    int64_t n = 0;
    Whole w = whole_number(a, n);
    // An operation taking an int gets the strict check: 2.0 becomes 2, while 2.5 or 5000000000 is
    // an error.
    if (info && info->arg == ValueKind::Int) {
        try {
            return whole(a);
        } catch (const LoadError& e) {
            fail("binding arg: " + std::string(e.what()));
        }
    }
    // A number with a fraction part stays a double even when whole, and an integer too big for int
    // becomes one: 5000000000 is passed on as 5e9, provided it fits a float.
    if (a.is_number_float() || w == Whole::TooLarge) {
        try {
            number(a, "a number");  // the range check
        } catch (const LoadError& e) {
            fail("binding arg: " + std::string(e.what()));
        }
        return a.get<double>();
    }
    // Only integers within the int range get this far, so n was set by whole_number.
    return n;
}

// The argument a press hands its operation: a literal (arg) or what a path names (arg_ref, which
// wins when both are there); none without either.
Value binding_arg(const json& j, const Value& target, const std::string& op, const ResolvePath& resolve) {
    Value arg;
    if (auto a = j.find("arg"); a != j.end()) {
        if (a->is_boolean()) arg = a->get<bool>();
        else if (a->is_number()) arg = binding_number(*a, target, op);
        else if (a->is_string()) arg = a->get<std::string>();
        else fail("binding arg: expected a number, true/false or a text");
    }
    // Read after arg and overwrites it, though a malformed arg has already failed by then even
    // when this would replace it.
    if (auto a = j.find("arg_ref"); a != j.end()) {
        if (!a->is_string()) fail("binding arg_ref: expected a path");
        std::string path = a->get<std::string>();
        arg = path.find(':') != std::string::npos ? resolve(path, TypeDesc{ValueKind::Component})
                                                  : resolve(path, TypeDesc{ValueKind::Object});
    }
    return arg;
}

// The result is a list of exactly three in fixed order: target, operation name, argument. With no
// argument the third is an empty Value, so the length does not change.
Value binding_from_json(const json& j, const TypeDesc& desc, const ResolvePath& resolve) {
    expect(j.is_object() && j.contains("op") && j["op"].is_string(), j, desc);
    for (auto& [k, v] : j.items())
        if (k != "target" && k != "op" && k != "arg" && k != "arg_ref")
            fail("unknown key \"" + k + "\" in a binding (target, op, arg, arg_ref)");
    std::string op = j["op"].get<std::string>();
    Value target = binding_target(j, op, resolve);
    Value arg = binding_arg(j, target, op, resolve);
    return ValueList{target, op, arg};
}

// By name only: a number in a file says nothing to whoever reads or edits it.
Value enum_from_json(const json& j, const TypeDesc& desc) {
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        for (const EnumMember& m : desc.members)
            if (m.name == name) return name;
    }
    // Reached for an unknown name as well as for a value that is not a text; the message lists the
    // allowed names in declaration order.
    std::string names;
    for (const EnumMember& m : desc.members) names += (names.empty() ? "" : ", ") + std::string(m.name);
    fail("expected one of " + names + ", got " + describe(j));
}

}  // namespace

// The one place where a type description picks the conversion; lists and records call back into it
// for their elements. Range and shape are checked before a Value is made.
Value value_from_json(const json& j, const TypeDesc& desc, const ResolvePath& resolve, const ResolveTemplate& templ) {
    switch (desc.kind) {
        case ValueKind::Bool: expect(j.is_boolean(), j, desc); return j.get<bool>();
        case ValueKind::Int: expect(j.is_number(), j, desc); return whole(j);
        case ValueKind::Float:
            expect(j.is_number(), j, desc);
            number(j, "a number");  // the range check
            // The full double is returned; number was called only to throw on a value no float can
            // hold, and its narrowed result is dropped.
            return j.get<double>();
        case ValueKind::String: expect(j.is_string(), j, desc); return j.get<std::string>();
        case ValueKind::Vec3: return vec3(j);
        case ValueKind::Color: return color(j);
        case ValueKind::Object:
            // An explicit null gives an empty reference, which is how a file clears a field.
            // Leaving the key out does not touch the field at all.
            if (j.is_null()) return Ref<GameObject>();
            // The object must have this single key, so a misspelt or additional one ends in the
            // error below and is not silently ignored.
            if (j.is_object() && j.size() == 1 && j.contains("template") && j["template"].is_string())
                return templ(j["template"].get<std::string>());
            expect(is_path(j), j, desc);
            return resolve(j.get<std::string>(), desc);
        case ValueKind::Component:
            if (j.is_null()) return Ref<Component>();
            expect(is_path(j), j, desc);
            return resolve(j.get<std::string>(), desc);
        case ValueKind::List: return list_from_json(j, desc, resolve, templ);
        case ValueKind::Binding: return binding_from_json(j, desc, resolve);
        case ValueKind::Enum: return enum_from_json(j, desc);
        case ValueKind::None: break;
    }
    fail("this field cannot be set");
}

int build_scene_file(const std::string& path) { return build_document(read_json_file(path), path, FileShape::Scene); }

// Returns the cached root or builds the file and moves its root to the templates scene. A cache
// entry whose reference has become null does not count: the file is read again and the entry
// replaced.
GameObject& load_template(const std::string& name) {
    AssetLibrary& assets = service<AssetLibrary>();
    auto& cache = assets.templates();
    if (auto it = cache.find(name); it != cache.end())
        if (GameObject* o = it->second.get()) return *o;
    // The name becomes part of a path under templates/.
    if (name.empty() || name[0] == '.' || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw LoadError("template \"" + name +
                        "\": a template name is a plain file name (no '/', '\\' or leading '.')");
    // A template that uses templates loads them while it is being built, one level of the call
    // stack each.
    static thread_local std::vector<std::string> loading;
    // The cache cannot catch a cycle, since a name enters it only after its build. If A uses B and
    // B uses A, the list holds A and B when A is asked for again, and the load stops here.
    if (std::find(loading.begin(), loading.end(), name) != loading.end())
        throw LoadError("template \"" + name + "\" contains itself");
    // Counts the templates still being built, not this one: with 32 in progress the next is
    // refused.
    if (loading.size() >= static_cast<size_t>(kMaxTemplateNesting))
        throw LoadError("template \"" + name + "\": templates nested deeper than " +
                        std::to_string(kMaxTemplateNesting) + " levels");
    std::string path = assets.template_file(name);
    loading.push_back(name);
    int id;
    try {
        id = build_document(read_json_file(path), path, FileShape::Template);
    } catch (...) {
        // The name has to leave the list on failure too, or a later attempt would be told that the
        // template contains itself.
        loading.pop_back();
        throw;
    }
    loading.pop_back();
    World& w = World::current();
    // The Template shape let exactly one top-level object through, so the scene has one root to
    // take.
    GameObject* root = w.scene(id).roots.front();
    // Moved out before its building scene is removed, so that the root does not go with it.
    w.move_root_to_scene(*root, static_cast<int>(SceneId::Templates));
    w.remove_scene(id);
    // Stored last, so a load that failed leaves no entry and the next call tries the file again.
    cache[name] = Ref<GameObject>(root);
    return *root;
}

}  // namespace gs::engine
