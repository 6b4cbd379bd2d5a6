#include "app/scenario/expr.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/engine.h"
#include "engine/core/inspect.h"
#include "engine/core/object_path.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace gs::scenario {

// ---- expressions -----------------------------------------------------------------------------

namespace {
constexpr const char* kRoots[] = {"timescale", "scene", "time", "quality", "ambient", "fogstart", "dragthreshold", "targetfps"};
bool builtin_root(std::string_view r) {
    for (const char* k : kRoots)
        if (r == k) return true;
    return false;
}
bool named_root(std::string_view r) { return r == "pref" || r == "tagged"; }
constexpr int64_t kMaxIndex = INT32_MAX;
}  // namespace

Expr parse_expr(const std::string& text) {
    Expr e;
    size_t i = 0;
    auto is_sep = [](char c) { return c == '.' || c == '['; };
    if (text.empty()) fail("empty expression");
    while (i < text.size() && !is_sep(text[i])) ++i;
    e.root = text.substr(0, i);
    if (e.root.empty()) fail("expression " + text + " has no name before its first " + text[0]);
    if (named_root(e.root)) {  // the rest is a key or tag, taken whole
        if (i >= text.size() || text[i] != '.' || i + 1 == text.size()) fail(e.root + " needs a name: " + e.root + ".NAME");
        e.path.push_back({text_arg(text.substr(i + 1))});
        return e;
    }
    if (e.root[0] == '/') {
        std::string why;
        if (!engine::parse_object_path(e.root, &why)) fail(why);
        if (auto p = engine::parse_object_path(e.root); !p->type.empty() && !detail::find_type(p->type))
            fail("unknown component type " + p->type);
    } else if (!builtin_root(e.root) && !detail::find_type(e.root)) {
        fail("unknown name " + e.root + " (a component type, a /path or a built-in root)");
    }
    while (i < text.size()) {
        if (text[i] == '.') {
            size_t j = ++i;
            while (i < text.size() && !is_sep(text[i])) ++i;
            if (i == j) fail("empty name in " + text);
            e.path.push_back({text.substr(j, i - j)});
        } else {  // [index]
            size_t close = text.find(']', i);
            if (close == std::string::npos) fail("missing ] in " + text);
            std::string inside = text.substr(i + 1, close - i - 1);
            auto d = number_word(inside);
            if (!d) fail("bad index [" + inside + "] in " + text);
            e.path.push_back({"", static_cast<size_t>(whole_number(*d, 0, kMaxIndex, "an index"))});
            i = close + 1;
        }
    }
    return e;
}

std::optional<Value> literal(const std::string& t) {
    if (t == "true") return Value(true);
    if (t == "false") return Value(false);
    if (t == "null") return Value{};
    if (!t.empty() && t[0] == '"') return Value(text_arg(t));
    if (auto d = number_word(t)) {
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
            if (a != std::string::npos) d = number_word(part.substr(a, b - a + 1));
            if (!d) fail("bad number list " + t);
            xs.push_back(float_number(*d, "a list entry"));
        }
        if (xs.size() == 3) return Value(Vec3{xs[0], xs[1], xs[2]});
        if (xs.size() == 4) return Value(Color{xs[0], xs[1], xs[2], xs[3]});
        fail("a list is [x, y, z] or [r, g, b, a]: " + t);
    }
    return std::nullopt;
}

void check_value(const std::string& word) {
    if (!literal(word)) parse_expr(word);
}

void check_fits(ValueKind kind, const Value& v, const std::string& what) {
    double d;
    if (v.as<bool>() || !v.number(d)) return;  // not a number: the field's own check refuses it
    if (kind == ValueKind::Int) whole_number(d, INT32_MIN, INT32_MAX, what);
    if (kind == ValueKind::Float) float_number(d, what);
}

namespace {
std::string seg_text(const Segment& s) { return s.name.empty() ? "[" + std::to_string(s.index) + "]" : "." + s.name; }

ValueKind kind_of(const Value& v) {
    if (v.as<int64_t>()) return ValueKind::Int;
    if (v.as<double>()) return ValueKind::Float;
    return ValueKind::None;
}

Place step(const Place& at, const Segment& seg, const std::string& so_far) {
    Place p;
    const Value& v = at.value;
    if (seg.name.empty()) {
        auto l = v.as<ValueList>();
        if (!l) fail(so_far + " is not a list");
        if (seg.index >= l->size())
            fail(so_far + " has " + std::to_string(l->size()) + " entries, no [" + std::to_string(seg.index) + "]");
        p.value = (*l)[seg.index];
        return p;
    }
    if (auto r = v.as<Ref<Component>>()) {
        Component* c = r->get();
        if (!c) fail(so_far + " is empty or destroyed");
        if (const FieldInfo* f = c->type().field(seg.name)) {
            p.value = f->get(c);
            Ref<Component> target = *r;
            p.write = [f, target, name = seg.name](const Value& nv) {
                check_fits(f->desc.kind, nv, name);
                Component* cc = target.get();
                if (!cc || !f->set(cc, nv)) fail("cannot write " + engine::value_text(nv) + " to " + name);
            };
            return p;
        }
        if (seg.name == "enabled") {
            p.value = c->enabled();
            Ref<Component> target = *r;
            p.write = [target](const Value& nv) {
                auto b = nv.as<bool>();
                if (!b || !target.get()) fail("enabled takes true or false");
                target.get()->set_enabled(*b);
            };
            return p;
        }
        Place obj;
        obj.value = Ref<GameObject>(&c->game_object());
        return step(obj, seg, so_far);
    }
    if (auto r = v.as<Ref<GameObject>>()) {
        GameObject* o = r->get();
        if (!o) fail(so_far + " is empty or destroyed");
        if (auto pv = engine::object_property(*o, seg.name)) {
            p.value = *pv;
            Ref<GameObject> target = *r;
            p.write = [target, name = seg.name, kind = kind_of(*pv)](const Value& nv) {
                check_fits(kind, nv, name);
                std::string err;
                GameObject* oo = target.get();
                if (!oo || !engine::set_object_property(*oo, name, nv, err)) fail(err.empty() ? "object is gone" : err);
            };
            return p;
        }
        if (const TypeInfo* t = detail::find_type(seg.name)) {
            Component* c = o->get_component(*t);
            if (!c) fail(so_far + " has no " + seg.name);
            p.value = Ref<Component>(c);
            return p;
        }
        fail(so_far + " has no property or component " + seg.name);
    }
    if (auto vec = v.as<Vec3>()) {
        if (seg.name == "x") return Place{double(vec->x), {}};
        if (seg.name == "y") return Place{double(vec->y), {}};
        if (seg.name == "z") return Place{double(vec->z), {}};
    }
    if (auto col = v.as<Color>()) {
        if (seg.name == "r") return Place{double(col->r), {}};
        if (seg.name == "g") return Place{double(col->g), {}};
        if (seg.name == "b") return Place{double(col->b), {}};
        if (seg.name == "a") return Place{double(col->a), {}};
    }
    fail(so_far + " has no " + seg.name);
}

Place eval_root(const Expr& e, size_t& used) {
    used = 0;
    Place p;
    const std::string& r = e.root;
    if (r == "timescale") {
        p.value = detail::shortest_double(time::scale());
        p.write = [](const Value& v) {
            double d;
            if (!v.number(d) || d < 0) fail("timescale takes a number >= 0");
            time::set_scale(float_number(d, "timescale"));
        };
    } else if (r == "scene") {
        p.value = scene::active_name();
    } else if (r == "time") {
        p.value = time::now();
    } else if (r == "quality") {
        p.value = int64_t(render::quality_level());
        p.write = [](const Value& v) {
            double d;
            if (!v.number(d)) fail("quality takes a number");
            render::set_quality_level(static_cast<int>(whole_number(d, INT32_MIN, INT32_MAX, "quality")));
        };
    } else if (r == "ambient") {
        p.value = render::ambient_sky_color();
        p.write = [](const Value& v) {
            auto c = v.as<Color>();
            if (!c) fail("ambient takes [r, g, b, a]");
            render::set_ambient_sky_color(*c);
        };
    } else if (r == "fogstart") {
        p.value = detail::shortest_double(render::fog_start_distance());
        p.write = [](const Value& v) {
            double d;
            if (!v.number(d)) fail("fogstart takes a number");
            render::set_fog_start_distance(float_number(d, "fogstart"));
        };
    } else if (r == "dragthreshold") {
        p.value = int64_t(ui::drag_threshold());
    } else if (r == "targetfps") {
        p.value = int64_t(time::target_frame_rate());
    } else if (r == "pref") {
        used = 1;
        if (auto val = engine::Engine::current().prefs().get(e.path[0].name)) {
            switch (val->type) {
                case engine::PrefValue::Type::Int: p.value = int64_t(val->i); break;
                case engine::PrefValue::Type::Float: p.value = detail::shortest_double(val->f); break;
                case engine::PrefValue::Type::String: p.value = val->s; break;
            }
        }
    } else if (r == "tagged") {
        used = 1;
        p.value = int64_t(scene::find_with_tag(e.path[0].name).size());
    } else if (r[0] == '/') {
        auto path = engine::parse_object_path(r);  // checked when the expression was parsed
        GameObject* o = scene::find(path->object);
        if (!o) fail("no object at " + path->object);
        if (path->type.empty()) {
            p.value = Ref<GameObject>(o);
        } else {
            const TypeInfo* t = detail::find_type(path->type);
            Component* c = o->get_component(*t);
            if (!c) fail(path->object + " has no " + path->type);
            p.value = Ref<Component>(c);
        }
    } else {
        const TypeInfo* t = detail::find_type(r);
        if (!e.path.empty() && !e.path[0].name.empty()) {
            const FieldInfo* f = t->field(e.path[0].name);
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
        if (!c && !e.path.empty()) fail("no active " + r);
        if (c) p.value = Ref<Component>(c);
    }
    return p;
}

bool approx(double a, double b) { return std::fabs(a - b) <= 1e-4; }
}  // namespace

Place eval(const std::string& text) {
    Expr e = parse_expr(text);
    size_t used = 0;
    Place p = eval_root(e, used);
    std::string so_far = e.root;
    for (size_t i = 0; i < used; ++i) so_far += seg_text(e.path[i]);
    for (size_t i = used; i < e.path.size(); ++i) {
        p = step(p, e.path[i], so_far);
        so_far += seg_text(e.path[i]);
    }
    return p;
}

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
    if (a.as<bool>() || b.as<bool>()) return a.as<bool>() && b.as<bool>() && *a.as<bool>() == *b.as<bool>();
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
    auto alive = [](const Value& v) -> std::optional<HandleId> {
        if (auto r = v.as<Ref<GameObject>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        if (auto r = v.as<Ref<Component>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        return std::nullopt;
    };
    bool a_ref = a.as<Ref<GameObject>>() || a.as<Ref<Component>>();
    bool b_ref = b.as<Ref<GameObject>>() || b.as<Ref<Component>>();
    if (a_ref || b_ref) {
        auto ia = alive(a), ib = alive(b);
        if (!ia && !ib) return (a_ref || a.is_none()) && (b_ref || b.is_none());
        return ia && ib && *ia == *ib;
    }
    if (a.is_none() || b.is_none()) return a.is_none() && b.is_none();
    if (auto l = a.as<ValueList>()) {
        auto m = b.as<ValueList>();
        if (!m || m->size() != l->size()) return false;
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
        ok = !equal(actual, want);
    } else {
        check_comparison(op);
        double a, b;
        if (!actual.number(a) || !want.number(b)) fail(op + " compares numbers; " + expr + " is " + engine::value_text(actual));
        ok = op == "<" ? a < b - 1e-4 : op == "<=" ? a <= b + 1e-4 : op == ">" ? a > b + 1e-4 : a >= b - 1e-4;
    }
    return {ok, engine::value_text(want), engine::value_text(actual)};
}

}  // namespace gs::scenario
