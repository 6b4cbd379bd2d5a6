/*
 * Implements the expressions that scenario lines use to name, read, write and compare parts of the
 * running game. parse_expr splits a text into a root and a path of segments and checks names
 * against the known roots and types without looking at live objects, so it also serves the
 * checking pass. eval parses the text anew, resolves the root and then applies step once per
 * remaining segment, each turning one Place into the next. A Place holds a value and, where
 * writing is possible, a function that writes it back and looks up its target again at that
 * moment. compare evaluates both sides afresh on each call, so a loop over it follows the game.
 */
#include "app/scenario/expr.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/core/inspect.h"
#include "engine/core/object_path.h"
#include "engine/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace gs::scenario {

// ---- expressions -----------------------------------------------------------------------------

namespace {
Place read_only(Value v) { return Place{std::move(v), {}}; }

Place timescale_root(const std::string&) {
    return {detail::shortest_double(time::scale()), [](const Value& v) {
                double d;
                // The engine would hold a larger scale at its limit: a script asking for more is
                // told rather than run at another speed than it says.
                constexpr double most = engine::Clock::kMaxTimeScale;
                // d is set only when number succeeds, so the range test must stay behind it. The
                // negated range also refuses NaN.
                if (!v.number(d) || !(d >= 0 && d <= most))
                    fail("timescale takes a number from 0 to " + log::num(most) + ", got " + engine::value_text(v));
                time::set_scale(static_cast<float>(d));
            }};
}

Place quality_root(const std::string&) {
    return {int64_t(render::quality_level()), [](const Value& v) {
                double d;
                if (!v.number(d)) fail("quality takes a number");
                // The range is checked before the cast, so a number too large for an int fails
                // instead of being cut down.
                render::set_quality_level(static_cast<int>(whole_number(d, INT32_MIN, INT32_MAX, "quality")));
            }};
}

Place ambient_root(const std::string&) {
    return {render::ambient_sky_color(), [](const Value& v) {
                // Only a list of four numbers is read as a Color; a list of three is a Vec3 and is
                // refused here.
                auto c = v.as<Color>();
                if (!c) fail("ambient takes [r, g, b, a]");
                render::set_ambient_sky_color(*c);
            }};
}

Place fogstart_root(const std::string&) {
    return {detail::shortest_double(render::fog_start_distance()), [](const Value& v) {
                double d;
                if (!v.number(d)) fail("fogstart takes a number");
                render::set_fog_start_distance(float_number(d, "fogstart"));
            }};
}

// A key not in the store reads as null.
Place pref_root(const std::string& key) {
    // No write function is set, so an expression can only read a preference; scripts write one
    // with the pref command.
    Place p;
    if (auto val = engine::Engine::current().prefs().get(key)) {
        switch (val->type) {
            case engine::PrefValue::Type::Int: p.value = int64_t(val->i); break;
            case engine::PrefValue::Type::Float: p.value = detail::shortest_double(val->f); break;
            case engine::PrefValue::Type::String: p.value = val->s; break;
        }
    }
    return p;
}

// The built-in roots. Those that take a name (pref.KEY, tagged.TAG) take the rest of the
// expression whole as that name, so a key may hold dots and brackets.
struct BuiltinRoot {
    const char* name;
    bool takes_name;
    Place (*read)(const std::string& name);  // `name`: the KEY or TAG; empty for the others
};
constexpr BuiltinRoot kRoots[] = {
    {"timescale", false, timescale_root},
    {"scene", false, [](const std::string&) { return read_only(scene::active_name()); }},
    {"time", false, [](const std::string&) { return read_only(time::now()); }},
    {"quality", false, quality_root},
    {"ambient", false, ambient_root},
    {"fogstart", false, fogstart_root},
    {"dragthreshold", false, [](const std::string&) { return read_only(int64_t(ui::drag_threshold())); }},
    {"targetfps", false, [](const std::string&) { return read_only(int64_t(time::target_frame_rate())); }},
    {"pref", true, pref_root},
    {"tagged", true, [](const std::string& tag) { return read_only(int64_t(scene::find_with_tag(tag).size())); }},
};

// parse_expr and eval_root both ask here before they look at component types, so a built-in name
// hides a component type of the same name.
const BuiltinRoot* builtin_root(std::string_view r) {
    for (const BuiltinRoot& b : kRoots)
        if (r == b.name) return &b;
    return nullptr;
}
constexpr int64_t kMaxIndex = INT32_MAX;
}  // namespace

// For example, /A/B:T.items[2].x gives the root /A/B:T and the segments items, [2] and x. Since
// the root ends at the first dot or bracket, an object whose name contains one cannot be reached
// by path.
Expr parse_expr(const std::string& text) {
    Expr e;
    size_t i = 0;
    auto is_sep = [](char c) { return c == '.' || c == '['; };
    if (text.empty()) fail("empty expression");
    while (i < text.size() && !is_sep(text[i])) ++i;
    e.root = text.substr(0, i);
    if (e.root.empty()) fail("expression " + text + " has no name before its first " + text[0]);
    const BuiltinRoot* builtin = builtin_root(e.root);
    // The rest is taken as one name without splitting it: pref.a.b[0] has the single segment
    // a.b[0]. eval_root relies on that segment being there.
    if (builtin && builtin->takes_name) {
        if (i >= text.size() || text[i] != '.' || i + 1 == text.size())
            fail(e.root + " needs a name: " + e.root + ".NAME");
        e.path.push_back({text_arg(text.substr(i + 1))});
        return e;
    }
    if (e.root[0] == '/') {
        std::string why;
        if (!engine::parse_object_path(e.root, &why)) fail(why);
        // The path is known to parse at this point, so the result can be dereferenced. An unknown
        // type is reported here, which lets object_root use the type without a test.
        if (auto p = engine::parse_object_path(e.root); !p->type.empty() && !detail::find_type(p->type))
            fail("unknown component type " + p->type);
    } else if (!builtin && !detail::find_type(e.root)) {
        fail("unknown name " + e.root + " (a component type, a /path or a built-in root)");
    }
    while (i < text.size()) {
        if (text[i] == '.') {
            size_t j = ++i;
            while (i < text.size() && !is_sep(text[i])) ++i;
            // Refuses a..b and a trailing dot. An empty segment name is the mark of an index, so
            // letting one through here would turn it into [0].
            if (i == j) fail("empty name in " + text);
            e.path.push_back({text.substr(j, i - j)});
        } else {  // [index]
            size_t close = text.find(']', i);
            if (close == std::string::npos) fail("missing ] in " + text);
            std::string inside = text.substr(i + 1, close - i - 1);
            auto d = number_word(inside);
            if (!d) fail("bad index [" + inside + "] in " + text);
            // The empty name tells step that this segment is an index.
            e.path.push_back({"", static_cast<size_t>(whole_number(*d, 0, kMaxIndex, "an index"))});
            i = close + 1;
        }
    }
    return e;
}

// Returns nullopt for a word that is no literal, which callers then treat as an expression. That
// differs from the word null, which returns an optional holding an empty Value.
std::optional<Value> literal(const std::string& t) {
    if (t == "true") return Value(true);
    if (t == "false") return Value(false);
    if (t == "null") return Value{};
    if (!t.empty() && t[0] == '"') return Value(text_arg(t));
    if (auto d = number_word(t)) {
        // A whole number written without a point or exponent becomes an integer: 5 does, while 5.0
        // and 5e0 stay doubles. Below 9e15 every whole number is exact in a double, so the cast
        // loses nothing.
        if (*d == std::floor(*d) && std::fabs(*d) < 9e15 && t.find_first_of(".eE") == std::string::npos)
            return Value(int64_t(*d));
        return Value(*d);
    }
    if (!t.empty() && t[0] == '[') {
        if (t.back() != ']') fail("missing ] in " + t);
        std::vector<float> xs;
        std::stringstream ss(t.substr(1, t.size() - 2));
        std::string part;
        while (std::getline(ss, part, ',')) {
            size_t a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
            std::optional<double> d;
            // A blank entry, as in [1, , 3], has no first non-blank character; d then stays empty
            // and the list is refused.
            if (a != std::string::npos) d = number_word(part.substr(a, b - a + 1));
            if (!d) fail("bad number list " + t);
            xs.push_back(float_number(*d, "a list entry"));
        }
        // The number of entries alone decides the kind: three make a vector, four a colour.
        if (xs.size() == 3) return Value(Vec3{xs[0], xs[1], xs[2]});
        if (xs.size() == 4) return Value(Color{xs[0], xs[1], xs[2], xs[3]});
        fail("a list is [x, y, z] or [r, g, b, a]: " + t);
    }
    return std::nullopt;
}

// Checks the form without evaluating, so the word may name an object that does not exist yet.
void check_value(const std::string& word) {
    if (!literal(word)) parse_expr(word);
}

// Catches numbers that the target cannot hold before they are converted: 3,000,000,000 for an Int
// is over INT32_MAX and fails with a message naming the target.
void check_fits(ValueKind kind, const Value& v, const std::string& what) {
    double d;
    if (v.as<bool>() || !v.number(d)) return;  // not a number: the field's own check refuses it
    if (kind == ValueKind::Int) whole_number(d, INT32_MIN, INT32_MAX, what);
    if (kind == ValueKind::Float) float_number(d, what);
}

namespace {
std::string seg_text(const Segment& s) { return s.name.empty() ? "[" + std::to_string(s.index) + "]" : "." + s.name; }

// An object property comes without a declared kind here, so the kind is taken from its current
// value. None means that check_fits applies no range.
ValueKind kind_of(const Value& v) {
    if (v.as<int64_t>()) return ValueKind::Int;
    if (v.as<double>()) return ValueKind::Float;
    return ValueKind::None;
}

// The entry itself cannot be written, but a step onward from a reference in it can lead to
// something writable, as in T.items[0].enabled.
Place index_step(const Value& v, size_t index, const std::string& so_far) {
    auto l = v.as<ValueList>();
    if (!l) fail(so_far + " is not a list");
    if (index >= l->size())
        fail(so_far + " has " + std::to_string(l->size()) + " entries, no [" + std::to_string(index) + "]");
    return read_only((*l)[index]);
}

Place object_step(const Ref<GameObject>& r, const std::string& name, const std::string& so_far) {
    GameObject* o = r.get();
    if (!o) fail(so_far + " is empty or destroyed");
    // Properties are tried before component types, so a property hides a component type of the
    // same name.
    if (auto pv = engine::object_property(*o, name)) {
        Place p;
        p.value = *pv;
        // Keeps the reference, not the raw pointer, so an object destroyed between reading and
        // writing is noticed when get() returns null.
        p.write = [target = r, name, kind = kind_of(*pv)](const Value& nv) {
            check_fits(kind, nv, name);
            std::string err;
            GameObject* oo = target.get();
            if (!oo || !engine::set_object_property(*oo, name, nv, err)) fail(err.empty() ? "object is gone" : err);
        };
        return p;
    }
    if (const TypeInfo* t = detail::find_type(name)) {
        Component* c = o->get_component(*t);
        if (!c) fail(so_far + " has no " + name);
        return read_only(Ref<Component>(c));
    }
    fail(so_far + " has no property or component " + name);
}

// A component's field, its own `enabled`, or else what its object has of that name.
Place component_step(const Ref<Component>& r, const std::string& name, const std::string& so_far) {
    Component* c = r.get();
    if (!c) fail(so_far + " is empty or destroyed");
    if (const FieldInfo* f = c->type().field(name)) {
        Place p;
        p.value = f->get(c);
        // The field description belongs to the type and is held by pointer, while the component is
        // looked up again through its reference and tested before the field is set.
        p.write = [f, target = r, name](const Value& nv) {
            check_fits(f->desc.kind, nv, name);
            Component* cc = target.get();
            if (!cc || !f->set(cc, nv)) fail("cannot write " + engine::value_text(nv) + " to " + name);
        };
        return p;
    }
    if (name == "enabled") {
        Place p;
        p.value = c->enabled();
        p.write = [target = r](const Value& nv) {
            auto b = nv.as<bool>();
            if (!b || !target.get()) fail("enabled takes true or false");
            target.get()->set_enabled(*b);
        };
        return p;
    }
    // Lets an expression go on from a component to its object: T.Slider finds a Slider on the same
    // object as T.
    return object_step(Ref<GameObject>(&c->game_object()), name, so_far);
}

// x, y, z of a vector and r, g, b, a of a colour; nothing for another name or value.
std::optional<double> part_of(const Value& v, const std::string& name) {
    if (auto vec = v.as<Vec3>()) {
        if (name == "x") return vec->x;
        if (name == "y") return vec->y;
        if (name == "z") return vec->z;
    }
    if (auto col = v.as<Color>()) {
        if (name == "r") return col->r;
        if (name == "g") return col->g;
        if (name == "b") return col->b;
        if (name == "a") return col->a;
    }
    return std::nullopt;
}

Place step(const Place& at, const Segment& seg, const std::string& so_far) {
    const Value& v = at.value;
    // Indexes are sorted out first because they carry no name; the later branches all depend on
    // seg.name.
    if (seg.name.empty()) return index_step(v, seg.index, so_far);
    if (auto r = v.as<Ref<Component>>()) return component_step(*r, seg.name, so_far);
    if (auto r = v.as<Ref<GameObject>>()) return object_step(*r, seg.name, so_far);
    // A part is a copy of one number, with no way back to the vector or colour it came from, hence
    // read-only.
    if (auto part = part_of(v, seg.name)) return read_only(*part);
    fail(so_far + " has no " + seg.name);
}

Place object_root(const std::string& r) {
    auto path = engine::parse_object_path(r);  // checked when the expression was parsed
    // The form of the path and its type were settled by parse_expr; whether the object exists can
    // only be known now, and may differ from one evaluation to the next.
    GameObject* o = scene::find(path->object);
    if (!o) fail("no object at " + path->object);
    if (path->type.empty()) return read_only(Ref<GameObject>(o));
    const TypeInfo* t = detail::find_type(path->type);
    Component* c = o->get_component(*t);
    if (!c) fail(path->object + " has no " + path->type);
    return read_only(Ref<Component>(c));
}

// TYPE.FIELD is a class-wide field when the type has one of that name, else a field of the first
// active behaviour of the type (`used` counts the segments taken here).
Place type_root(const Expr& e, size_t& used) {
    const TypeInfo* t = detail::find_type(e.root);
    if (!e.path.empty() && !e.path[0].name.empty()) {
        const FieldInfo* f = t->field(e.path[0].name);
        // A class-wide field is read and written with a null instance, so it works even when no
        // component of the type is active.
        if (f && f->is_static) {
            used = 1;
            Place s;
            s.value = f->get(nullptr);
            s.write = [f](const Value& v) {
                check_fits(f->desc.kind, v, f->name);
                if (!f->set(nullptr, v)) fail("cannot write " + engine::value_text(v) + " to " + f->name);
            };
            return s;
        }
    }
    Component* c = detail::first_active_component(*t);
    // Fails only when there is a path to follow. The bare type name gives an empty value instead,
    // so `expect T == null` passes when no component of that type is active.
    if (!c && !e.path.empty()) fail("no active " + e.root);
    Place p;
    if (c) p.value = Ref<Component>(c);
    return p;
}

// used tells eval how many path segments the root has already consumed, so that they are not
// applied a second time.
Place eval_root(const Expr& e, size_t& used) {
    used = 0;
    if (const BuiltinRoot* b = builtin_root(e.root)) {
        if (!b->takes_name) return b->read({});
        used = 1;
        return b->read(e.path[0].name);
    }
    if (e.root[0] == '/') return object_root(e.root);
    return type_root(e, used);
}

// The tolerance is absolute, not relative. It absorbs the gap between a float and the decimal in a
// script, such as 0.1f against 0.1.
bool approx(double a, double b) { return std::fabs(a - b) <= 1e-4; }
}  // namespace

Place eval(const std::string& text) {
    Expr e = parse_expr(text);
    size_t used = 0;
    Place p = eval_root(e, used);
    std::string so_far = e.root;
    // so_far repeats the expression as far as it has been resolved, so an error names the part
    // that failed: in T.items[2] a bad index is reported against T.items.
    for (size_t i = 0; i < used; ++i) so_far += seg_text(e.path[i]);
    for (size_t i = used; i < e.path.size(); ++i) {
        p = step(p, e.path[i], so_far);
        so_far += seg_text(e.path[i]);
    }
    return p;
}

// Literals win over expressions, so the words true, false and null never reach eval.
Value value_of(const std::string& word) {
    if (auto v = literal(word)) return *v;
    return eval(word).value;
}

// ---- comparisons -----------------------------------------------------------------------------

void check_comparison(const std::string& op) {
    if (op != "==" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
        fail("unknown comparison " + op + " (==, !=, <, <=, >, >=)");
}

bool equal(const Value& a, const Value& b) {
    double x, y;
    // Booleans are settled before numbers, so true equals only true and never 1.
    if (a.as<bool>() || b.as<bool>()) return a.as<bool>() && b.as<bool>() && *a.as<bool>() == *b.as<bool>();
    // An integer and a double compare by value, so 3 equals 3.0.
    if (a.number(x) && b.number(y)) return approx(x, y);
    if (auto s = a.as<std::string>()) return b.as<std::string>() && *s == *b.as<std::string>();
    if (auto v = a.as<Vec3>()) {
        auto w = b.as<Vec3>();
        return w && approx(v->x, w->x) && approx(v->y, w->y) && approx(v->z, w->z);
    }
    if (auto c = a.as<Color>()) {
        auto d = b.as<Color>();
        return d && approx(c->r, d->r) && approx(c->g, d->g) && approx(c->b, d->b) && approx(c->a, d->a);
    }
    // Gives the handle of a live object or component and nothing for a destroyed one, which lets
    // the code below treat destroyed and empty references alike.
    auto alive = [](const Value& v) -> std::optional<HandleId> {
        if (auto r = v.as<Ref<GameObject>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        if (auto r = v.as<Ref<Component>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        return std::nullopt;
    };
    bool a_ref = a.as<Ref<GameObject>>() || a.as<Ref<Component>>();
    bool b_ref = b.as<Ref<GameObject>>() || b.as<Ref<Component>>();
    if (a_ref || b_ref) {
        auto ia = alive(a), ib = alive(b);
        // A destroyed reference equals null and any other dead reference, so a check against null
        // passes once the target is gone. It does not equal a number or a text.
        if (!ia && !ib) return (a_ref || a.is_none()) && (b_ref || b.is_none());
        return ia && ib && *ia == *ib;
    }
    if (a.is_none() || b.is_none()) return a.is_none() && b.is_none();
    if (auto l = a.as<ValueList>()) {
        auto m = b.as<ValueList>();
        if (!m || m->size() != l->size()) return false;
        // Entries are compared by the same rules in turn, so numbers within a list get the same
        // tolerance.
        for (size_t i = 0; i < l->size(); ++i)
            if (!equal((*l)[i], (*m)[i])) return false;
        return true;
    }
    return false;
}

Comparison compare(const std::string& expr, const std::string& op, const std::string& value) {
    Value actual = eval(expr).value;
    Value want = value_of(value);
    bool ok;
    if (op == "==") {
        ok = equal(actual, want);
    } else if (op == "!=") {
        // The plain negation of equal, so values of different kinds, such as a text and a number,
        // count as unequal and do not raise an error.
        ok = !equal(actual, want);
    } else {
        check_comparison(op);
        double a, b;
        // The ordering operators need a number on both sides; a and b are filled only when both
        // calls succeed.
        if (!actual.number(a) || !want.number(b))
            fail(op + " compares numbers; " + expr + " is " + engine::value_text(actual));
        // The tolerance matches that of ==, so the operators agree with each other: 5.00005
        // against 5 is equal, passes <= and >=, and fails both < and >.
        ok = op == "<" ? a < b - 1e-4 : op == "<=" ? a <= b + 1e-4 : op == ">" ? a > b + 1e-4 : a >= b - 1e-4;
    }
    return {ok, engine::value_text(want), engine::value_text(actual)};
}

}  // namespace gs::scenario
