/*
 * Drives a live engine from a line-based script: a line is split into tokens, the first token
 * picks a command, and the others are literals or expressions. An expression is parsed into a root
 * and a path, then walked one segment at a time to a place in the running game that can be read
 * and, for some places, written. Commands act on that engine between frames, so a script has to
 * ask for frames or waits to let the game advance. A failure at any depth is thrown to the line
 * loop, which prints the file and line number and ends the run. Both entry points share one helper
 * that owns the engine, the log capture and a temporary data directory.
 */
#include "app/scenario.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/inspect.h"
#include "engine/log_sink.h"
#include "platform/log.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs::app {

namespace {

using engine::Engine;

// What the helpers here throw when the script itself is at fault. The runner turns it into a
// "file:line: message" and stops.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Being noreturn, it can end a branch of a function that must return a value, as at the end of
// step().
[[noreturn]] void fail(const std::string& m) { throw ScriptError(m); }

// ---- tokens -----------------------------------------------------------------------------------

std::vector<std::string> tokenize(const std::string& line) {
    // Quoted tokens keep their quotes, so later code can tell the text "5" from the number 5. A
    // token put in the list has at least one character, which is why the commands can look at
    // t[n][0] without a length check.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A comment starts only where a token could start: in `a #b` the rest is dropped, while
        // `a#b` stays one token.
        if (c == '#') break;
        std::string tok;
        if (c == '"') {
            tok += c;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                tok += d;
                // The escaped character is taken together with its backslash so that \" does not
                // end the text. Both are kept as written; unquote() decodes them later.
                if (d == '\\' && i < line.size()) {
                    tok += line[i++];
                    continue;
                }
                if (d == '"') {
                    closed = true;
                    break;
                }
            }
            if (!closed) fail("unterminated text: " + tok);
        } else {
            // Spaces inside brackets do not split, so `[1, 2, 3]` reaches literal_or_expr() as one
            // token.
            int depth = 0;
            while (i < line.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(line[i])))) {
                if (line[i] == '[') ++depth;
                if (line[i] == ']') --depth;
                // Brackets within the quotes are copied without touching depth, and spaces there
                // do not end the token.
                if (line[i] == '"') {  // a quoted part inside (for example a key with spaces)
                    tok += line[i++];
                    while (i < line.size() && line[i] != '"') tok += line[i++];
                    if (i < line.size()) tok += line[i++];
                    continue;
                }
                tok += line[i++];
            }
        }
        out.push_back(tok);
    }
    return out;
}

std::string unquote(const std::string& t) {
    std::string s;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        // The bound leaves out the closing quote, so a backslash is an escape only if a character
        // of the text follows it.
        if (t[i] == '\\' && i + 2 < t.size()) {
            char e = t[++i];
            s += e == 'n' ? '\n' : (e == 't' ? '\t' : e);
        } else {
            s += t[i];
        }
    }
    return s;
}

bool parse_number(const std::string& t, double& out) {
    // Without this check an empty string would pass as 0, since strtod's end pointer would then
    // equal both the start and the end of the text.
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // The whole token has to be used up, so "3s" is refused, and so are "inf" and "nan", which
    // strtod itself accepts. On a false return out may still have been changed.
    return end == t.c_str() + t.size() && std::isfinite(out);
}

// ---- expressions ------------------------------------------------------------------------------

struct Segment {
    std::string name;  // field or property; empty for an index
    size_t index = 0;
};

// A parsed expression. `/Canvas/Panel:Text.color.r` has the root "/Canvas/Panel:Text" and the path
// color, r; `Foo.items[2]` has the root "Foo" and the path items, [2].
struct Expr {
    std::string root;
    std::vector<Segment> path;
};

// Purely textual: nothing is looked up here, so an unknown name is reported later by eval_root()
// or step().
Expr parse_expr(const std::string& text) {
    Expr e;
    size_t i = 0;
    auto is_sep = [](char c) { return c == '.' || c == '['; };
    if (text.empty()) fail("empty expression");
    if (text[0] == '/') {
        while (i < text.size() && !is_sep(text[i])) ++i;
        e.root = text.substr(0, i);
    } else {
        while (i < text.size() && !is_sep(text[i])) ++i;
        e.root = text.substr(0, i);
        if (e.root == "pref" || e.root == "tagged") {  // the rest is a key or tag, taken whole
            // This check is what allows eval_root() to read path[0] for these two roots without
            // testing for an empty path.
            if (i >= text.size() || text[i] != '.') fail(e.root + " needs a name: " + e.root + ".NAME");
            std::string rest = text.substr(i + 1);
            // Quotes let a key with spaces get through the tokenizer, as in `pref."my key"`. Dots
            // need no quotes: `pref.a.b` reads the key "a.b".
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = unquote(rest);
            e.path.push_back({rest});
            return e;
        }
    }
    while (i < text.size()) {
        if (text[i] == '.') {
            size_t j = ++i;
            while (i < text.size() && !is_sep(text[i])) ++i;
            // Catches `a..b` and a trailing dot. An empty name must not get into the path, because
            // that is how a Segment marks an index.
            if (i == j) fail("empty name in " + text);
            e.path.push_back({text.substr(j, i - j)});
        } else {  // [index]
            size_t close = text.find(']', i);
            if (close == std::string::npos) fail("missing ] in " + text);
            double d;
            // Negative and fractional numbers are refused before the cast to size_t, where -1
            // would not give a usable index.
            if (!parse_number(text.substr(i + 1, close - i - 1), d) || d < 0 || d != std::floor(d))
                fail("bad index in " + text);
            e.path.push_back({"", static_cast<size_t>(d)});
            i = close + 1;
        }
    }
    return e;
}

/// A named place: its value, and how to write it.
struct Place {
    // Read once, when the expression is evaluated; it does not follow later changes in the game.
    Value value;
    // Empty for a place that can be read but not written; the `set` command tests for that before
    // calling it.
    std::function<void(const Value&)> write;  // throws ScriptError
    const TypeInfo* type_root = nullptr;      // the expression named a type (for call)
};

struct Context {
    Engine& engine;
};

std::string seg_text(const Segment& s) { return s.name.empty() ? "[" + std::to_string(s.index) + "]" : "." + s.name; }

// Resolves one path segment against the value reached so far. The kind of value decides what the
// segment may mean: an index into a list, a field of a component, a property or component of an
// object, or a part of a vector or colour. so_far is the text already walked, used for the
// messages.
Place step(const Place& at, const Segment& seg, const std::string& so_far) {
    Place p;
    const Value& v = at.value;
    if (seg.name.empty()) {
        auto l = v.as<ValueList>();
        if (!l) fail(so_far + " is not a list");
        // With 3 entries the indexes 0 to 2 pass. The entry found gets no write function, so a
        // list element cannot be the target of `set`.
        if (seg.index >= l->size()) fail(so_far + " has " + std::to_string(l->size()) + " entries, no [" + std::to_string(seg.index) + "]");
        p.value = (*l)[seg.index];
        return p;
    }
    if (auto r = v.as<Ref<Component>>()) {
        Component* c = r->get();
        if (!c) fail(so_far + " is empty or destroyed");
        // A declared field comes first, so it hides `enabled` and an object property of the same
        // name.
        if (const FieldInfo* f = c->type().field(seg.name)) {
            p.value = f->get(c);
            // The write function keeps the reference and resolves it again when called, not the
            // raw pointer: `set` evaluates its value after this place, and a component that is
            // gone by then is reported instead of dereferenced.
            Ref<Component> target = *r;
            p.write = [f, target, name = seg.name](const Value& nv) {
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
        // A name the component does not know is tried on its game object, so a script can go from
        // a component straight to a property of the object or to a sibling component. This
        // recurses only once, as the new place holds an object.
        Place obj;
        obj.value = Ref<GameObject>(&c->game_object());
        return step(obj, seg, so_far);
    }
    if (auto r = v.as<Ref<GameObject>>()) {
        GameObject* o = r->get();
        if (!o) fail(so_far + " is empty or destroyed");
        // Properties win over component types. The type lookup below is reached only if the object
        // has no property with this name.
        if (auto pv = engine::object_property(*o, seg.name)) {
            p.value = *pv;
            Ref<GameObject> target = *r;
            p.write = [target, name = seg.name](const Value& nv) {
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
    // Parts of vectors and colours come back without a write function, so they can be compared but
    // not set; a script writes the whole list instead. An unknown part name falls through to the
    // failure at the end.
    if (auto vec = v.as<Vec3>()) {
        if (seg.name == "x") return Place{double(vec->x)};
        if (seg.name == "y") return Place{double(vec->y)};
        if (seg.name == "z") return Place{double(vec->z)};
    }
    if (auto col = v.as<Color>()) {
        if (seg.name == "r") return Place{double(col->r)};
        if (seg.name == "g") return Place{double(col->g)};
        if (seg.name == "b") return Place{double(col->b)};
        if (seg.name == "a") return Place{double(col->a)};
    }
    fail(so_far + " has no " + seg.name);
}

// Turns the root into a first place and reports in used how many path segments it consumed: 1 for
// `pref`, `tagged` and a static field, otherwise 0. eval() goes on from there.
Place eval_root(Context& cx, const Expr& e, size_t& used) {
    (void)cx;
    used = 0;
    Place p;
    const std::string& r = e.root;
    if (r == "timescale") {
        p.value = detail::shortest_double(time::scale());
        p.write = [](const Value& v) {
            double d;
            if (!v.number(d) || d < 0) fail("timescale takes a number >= 0");
            time::set_scale(static_cast<float>(d));
        };
    } else if (r == "scene") {
        // No write function is given, so `set scene` is refused; the `load` command changes
        // scenes.
        p.value = scene::active_name();
    } else if (r == "time") {
        p.value = time::now();
    } else if (r == "quality") {
        p.value = int64_t(render::quality_level());
        p.write = [](const Value& v) {
            double d;
            if (!v.number(d)) fail("quality takes a number");
            render::set_quality_level(static_cast<int>(d));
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
            render::set_fog_start_distance(static_cast<float>(d));
        };
    } else if (r == "pref") {
        used = 1;
        auto val = cx.engine.prefs().get(e.path[0].name);
        // A key that is not set leaves the value none, so `expect pref.KEY == null` checks that
        // nothing is stored.
        if (val) {
            switch (val->type) {
                case engine::PrefValue::Type::Int: p.value = int64_t(val->i); break;
                case engine::PrefValue::Type::Float: p.value = detail::shortest_double(val->f); break;
                case engine::PrefValue::Type::String: p.value = val->s; break;
            }
        }
    } else if (r == "tagged") {
        used = 1;
        // The value is a count, not the objects, so a script writes `expect tagged.NAME == 3`.
        p.value = int64_t(scene::find_with_tag(e.path[0].name).size());
    } else if (r[0] == '/') {
        std::string obj_path = r, type_name;
        // `/Path:Type` picks one component of the object; `/Path` alone gives the object.
        if (auto colon = r.find(':'); colon != std::string::npos) {
            obj_path = r.substr(0, colon);
            type_name = r.substr(colon + 1);
        }
        GameObject* o = scene::find(obj_path);
        if (!o) fail("no object at " + obj_path);
        if (type_name.empty()) {
            p.value = Ref<GameObject>(o);
        } else {
            const TypeInfo* t = detail::find_type(type_name);
            if (!t) fail("unknown component type " + type_name);
            Component* c = o->get_component(*t);
            if (!c) fail(obj_path + " has no " + type_name);
            p.value = Ref<Component>(c);
        }
    } else {
        const TypeInfo* t = detail::find_type(r);
        if (!t) fail("unknown name " + r + " (a component type, a /path or a built-in root)");
        p.type_root = t;
        // Static fields are tried before an instance is looked for, so they can be read and
        // written while no component of the type is active. An index as first segment has an empty
        // name and is skipped.
        if (!e.path.empty() && !e.path[0].name.empty()) {
            const FieldInfo* f = t->field(e.path[0].name);
            if (f && f->is_static) {
                used = 1;
                Place s;
                s.value = f->get(nullptr);
                s.write = [f](const Value& v) {
                    if (!f->set(nullptr, v)) fail("cannot write " + engine::value_text(v) + " to " + f->name);
                };
                return s;
            }
        }
        Component* c = detail::first_active_component(*t);
        // Only a longer expression needs an instance. The bare type name gives none when nothing
        // is active, so `expect Foo == null` can check for that.
        if (!c && !e.path.empty()) fail("no active " + r);
        if (c) p.value = Ref<Component>(c);
    }
    return p;
}

Place eval(Context& cx, const std::string& text) {
    Expr e = parse_expr(text);
    size_t used = 0;
    Place p = eval_root(cx, e, used);
    std::string so_far = e.root;
    // The segments the root took are added to the text first, so that a message from step() shows
    // the full expression up to the point of failure.
    for (size_t i = 0; i < used; ++i) so_far += seg_text(e.path[i]);
    for (size_t i = used; i < e.path.size(); ++i) {
        p = step(p, e.path[i], so_far);
        so_far += seg_text(e.path[i]);
    }
    return p;
}

// Tries the literals first and treats what is left as an expression, so two live values can be
// compared with each other. Plain words therefore need quotes: `expect scene == Menu` would look
// for a component type called Menu.
Value literal_or_expr(Context& cx, const std::string& t) {
    double d;
    if (t == "true") return true;
    if (t == "false") return false;
    if (t == "null") return Value{};
    if (!t.empty() && t[0] == '"') return unquote(t);
    if (parse_number(t, d)) {
        // "5" becomes an integer, while "5.0" and "5e0" stay doubles because of how they are
        // written. The limit of 9e15 lies below 2^53, up to which a double holds whole numbers
        // exactly.
        if (d == std::floor(d) && std::fabs(d) < 9e15 && t.find_first_of(".eE") == std::string::npos) return int64_t(d);
        return d;
    }
    if (!t.empty() && t[0] == '[') {
        // A lone "[" fails here too, so the size() - 2 below cannot wrap around.
        if (t.back() != ']') fail("missing ] in " + t);
        std::vector<float> xs;
        std::stringstream ss(t.substr(1, t.size() - 2));
        std::string part;
        while (std::getline(ss, part, ',')) {
            size_t a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
            // A blank part, as in `[1,,3]`, has no first character to find and must be refused
            // before substr() is called with npos.
            if (a == std::string::npos || !parse_number(part.substr(a, b - a + 1), d)) fail("bad number list " + t);
            xs.push_back(static_cast<float>(d));
        }
        // The count alone decides the type: three numbers make a vector, four a colour.
        if (xs.size() == 3) return Vec3{xs[0], xs[1], xs[2]};
        if (xs.size() == 4) return Color{xs[0], xs[1], xs[2], xs[3]};
        fail("a list is [x, y, z] or [r, g, b, a]: " + t);
    }
    return eval(cx, t).value;
}

// The tolerance is absolute, not relative. It absorbs the difference between a float from the game
// and the same decimal parsed as a double, such as 0.1.
bool approx(double a, double b) { return std::fabs(a - b) <= 1e-4; }

// The tests run from the most specific kind to the loosest, and their order matters: booleans come
// before numbers, and references before none. Values of kinds that do not match are unequal, not
// an error.
bool equal(const Value& a, const Value& b) {
    double x, y;
    // A boolean equals only a boolean, so `true` does not match 1.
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
    // Gives the id of a reference whose target still exists, and nothing for an empty or destroyed
    // one.
    auto alive = [](const Value& v) -> std::optional<HandleId> {
        if (auto r = v.as<Ref<GameObject>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        if (auto r = v.as<Ref<Component>>()) return r->get() ? std::optional(r->id()) : std::nullopt;
        return std::nullopt;
    };
    bool a_ref = a.as<Ref<GameObject>>() || a.as<Ref<Component>>();
    bool b_ref = b.as<Ref<GameObject>>() || b.as<Ref<Component>>();
    if (a_ref || b_ref) {
        auto ia = alive(a), ib = alive(b);
        // A dead reference counts as null: it equals `null` and another dead reference, but not,
        // say, an empty text.
        if (!ia && !ib) return (a_ref || a.is_none()) && (b_ref || b.is_none());
        // One live and one dead reference are unequal; two live ones are compared by id.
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

// ---- the runner -------------------------------------------------------------------------------

class Runner {
public:
    // Keeps references to the engine, the capture and the output stream, so all three must outlive
    // the runner.
    Runner(std::string file, Engine& e, const engine::LogCapture& capture, std::ostream& out)
        : file_(std::move(file)), cx_{e}, out_(out), capture_(capture) {}

    // Stops at the first line that fails, since later lines would run against a state the script
    // did not expect. True means that the whole input ran.
    bool run(std::istream& in) {
        std::string line;
        int n = 0;
        bool ok = true;
        while (std::getline(in, line)) {
            // Blank and comment lines are counted as well, so the number printed matches the one
            // in an editor.
            ++n;
            try {
                auto toks = tokenize(line);
                if (toks.empty()) continue;
                if (!command(toks)) {
                    ok = false;
                    break;
                }
            } catch (const ScriptError& e) {
                out_ << file_ << ":" << n << ": " << e.what() << "\n";
                ok = false;
                // Errors from the engine or a library end the run in the same way, with the script
                // line that led to them.
                break;
            } catch (const std::exception& e) {
                out_ << file_ << ":" << n << ": " << e.what() << "\n";
                ok = false;
                break;
            }
        }
        return ok;
    }

private:
    // n includes the command word itself: `frames N` needs 2.
    void need(const std::vector<std::string>& t, size_t n, const char* usage) {
        if (t.size() != n) fail(std::string("usage: ") + usage);
    }

    void expect_failed(const std::string& what, const std::string& got) { fail("expected " + what + ", got " + got); }

    // Runs one tokenized line. Failures leave by exception, so a normal return means the command
    // succeeded.
    bool command(const std::vector<std::string>& t) {
        Engine& e = cx_.engine;
        const std::string& c = t[0];
        if (c == "pref") {
            need(t, 4, "pref int|float|string KEY VALUE");
            std::string key = t[2][0] == '"' ? unquote(t[2]) : t[2];
            double d;
            if (t[1] == "int") {
                // The range is checked before the cast, because converting a double that does not
                // fit into an int is undefined.
                if (!parse_number(t[3], d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) fail("not an int: " + t[3]);
                e.prefs().set_int(key, static_cast<int>(d));
            } else if (t[1] == "float") {
                if (!parse_number(t[3], d)) fail("not a number: " + t[3]);
                e.prefs().set_float(key, static_cast<float>(d));
            } else if (t[1] == "string") {
                e.prefs().set_string(key, t[3][0] == '"' ? unquote(t[3]) : t[3]);
            } else {
                fail("pref type is int, float or string");
            }
            // Committed right away, so the value does not wait for a commit made by a later frame.
            e.prefs().commit();
        } else if (c == "launch") {
            need(t, 1, "launch");
            auto order = e.scene_order();
            if (order.empty()) fail("no scenes in the build order");
            load(order.front());
        } else if (c == "load") {
            need(t, 2, "load SCENE");
            load(t[1][0] == '"' ? unquote(t[1]) : t[1]);
        } else if (c == "frames") {
            need(t, 2, "frames N");
            double d;
            if (!parse_number(t[1], d) || d < 0 || d != std::floor(d)) fail("frames takes a whole number");
            e.run_frames(static_cast<int64_t>(d));
        } else if (c == "wait" || c == "wait-real") {
            need(t, 2, "wait SECONDS");
            double d;
            if (!parse_number(t[1], d) || d < 0) fail("wait takes a number of seconds");
            bool real = c == "wait-real";
            // Game time would not move at scale 0, and the loop below would run forever.
            if (!real && time::scale() == 0) fail("the time scale is 0, so game time stands still: use wait-real");
            // The target is fixed once, on the chosen clock. The wait ends after the first frame
            // that reaches or passes it, so it can overshoot by part of a frame.
            Ticks target = (real ? e.world().real_ticks : e.world().game_ticks) + to_ticks(d);
            while ((real ? e.world().real_ticks : e.world().game_ticks) < target) {
                // Tested again before every frame, because a frame can itself pause the game.
                if (!real && time::scale() == 0) fail("the time scale became 0 during the wait: use wait-real");
                e.run_frame();
            }
        } else if (c == "wait-until") {
            // Runs frames until the comparison holds, for events whose exact frame a script
            // cannot know (a soldier's shot); gives up after the time limit (default 600 s).
            if (t.size() != 4 && t.size() != 5) fail("usage: wait-until EXPR OP VALUE [MAX_SECONDS]");
            double limit = 600;
            if (t.size() == 5 && (!parse_number(t[4], limit) || limit < 0)) fail("wait-until's limit is a number of seconds");
            // The limit runs on real ticks, so the wait also ends when the game is paused.
            Ticks end = e.world().real_ticks + to_ticks(limit);
            // Compared before the first frame, so a condition that already holds costs no frame.
            // An expression that cannot be resolved, such as a path to an object that does not
            // exist yet, throws and fails the line at once; it is not waited for.
            while (!compare(t[1], t[2], t[3]).ok) {
                if (e.world().real_ticks >= end) {
                    // Evaluated once more to get the current value for the message.
                    // expect_failed() throws, which is what leaves the loop.
                    Comparison last = compare(t[1], t[2], t[3]);
                    expect_failed(t[1] + " " + t[2] + " " + t[3] + " within " + log::num(limit) + " s", last.actual);
                }
                e.run_frame();
            }
        } else if (c == "call") {
            if (t.size() != 2 && t.size() != 3) fail("usage: call EXPR.OPERATION [ARG]");
            // Without an argument the operation receives a none value.
            call(t[1], t.size() == 3 ? literal_or_expr(cx_, t[2]) : Value{});
        } else if (c == "click") {
            need(t, 2, "click PATH");
            GameObject* o = scene::find(t[1]);
            if (!o) fail("no object at " + t[1]);
            auto* b = o->get_component<Button>();
            if (!b) fail(t[1] + " has no Button");
            if (!b->press()) fail(t[1] + " cannot be pressed (inactive or not interactable)");
        } else if (c == "set") {
            need(t, 3, "set EXPR VALUE");
            // The place is resolved before the value, so the value may be an expression too: `set
            // A.x B.y` copies one field to another.
            Place p = eval(cx_, t[1]);
            if (!p.write) fail(t[1] + " cannot be written");
            p.write(literal_or_expr(cx_, t[2]));
        } else if (c == "move") {
            need(t, 5, "move EXPR X Y Z");
            Place p = eval(cx_, t[1]);
            GameObject* o = nullptr;
            // Takes an object or one of its components; a component moves the game object it sits
            // on.
            if (auto r = p.value.as<Ref<GameObject>>()) o = r->get();
            if (auto r = p.value.as<Ref<Component>>()) o = r->get() ? &r->get()->game_object() : nullptr;
            if (!o) fail(t[1] + " is not an object");
            double x, y, z;
            if (!parse_number(t[2], x) || !parse_number(t[3], y) || !parse_number(t[4], z)) fail("move takes three numbers");
            o->set_position({float(x), float(y), float(z)});
        } else if (c == "axis") {
            need(t, 3, "axis NAME VALUE");
            double d;
            if (!parse_number(t[2], d)) fail("axis takes a number");
            input::set_axis(t[1], static_cast<float>(d));
        } else if (c == "key") {
            need(t, 3, "key NAME down|up");
            if (t[2] != "down" && t[2] != "up") fail("key takes down or up");
            input::set_key(t[1], t[2] == "down");
        } else if (c == "ads") {
            // Three tokens with `result` set how the next ad ends; any other form must have four
            // tokens and sets whether a placement is ready.
            if (t.size() == 3 && t[1] == "result") {
                if (t[2] == "finished") ads::set_next_outcome(ads::Outcome::Finished);
                else if (t[2] == "skipped") ads::set_next_outcome(ads::Outcome::Skipped);
                else if (t[2] == "failed") ads::set_next_outcome(ads::Outcome::Failed);
                else fail("ads result finished|skipped|failed");
            } else {
                need(t, 4, "ads NETWORK PLACEMENT ready|unready");
                // Checked here so that a misspelt network fails the line instead of quietly
                // changing nothing the game asks for.
                if (t[1] != ads::kVideo && t[1] != ads::kMobile && t[1] != ads::kInterstitial)
                    fail("ad networks: video, mobile, interstitial");
                if (t[3] != "ready" && t[3] != "unready") fail("ads ... ready|unready");
                ads::set_ready(t[1], t[2], t[3] == "ready");
            }
        } else if (c == "clock") {
            need(t, 2, "clock +SECONDS | clock DATE");
            clock(t[1]);
        } else if (c == "expect") {
            expect(t);
        } else if (c == "dump") {
            need(t, 2, "dump EXPR");
            Place p = eval(cx_, t[1]);
            nlohmann::json j;
            // An empty or destroyed reference passes both tests and is written as a plain value.
            if (auto r = p.value.as<Ref<GameObject>>(); r && r->get()) j = engine::dump_object(*r->get());
            else if (auto rc = p.value.as<Ref<Component>>(); rc && rc->get()) j = engine::dump_component(*rc->get());
            else j = engine::value_to_json(p.value);
            out_ << j.dump(2) << "\n";
        } else {
            fail("unknown command " + c);
        }
        return true;
    }

    void load(const std::string& name) {
        std::string err;
        if (!cx_.engine.load_scene_now(name, &err)) fail(err);
        // One frame runs as part of the load, so the next script line sees the scene after its
        // first frame.
        cx_.engine.run_frame();
    }

    void call(const std::string& text, const Value& arg) {
        // Splits at the last dot: `/Door:Lock.Open` evaluates `/Door:Lock` and calls Open on the
        // result.
        size_t dot = text.rfind('.');
        if (dot == std::string::npos || dot == 0) fail("call takes EXPR.OPERATION");
        std::string op = text.substr(dot + 1);
        Place p = eval(cx_, text.substr(0, dot));
        Component* target = nullptr;
        if (auto r = p.value.as<Ref<Component>>()) target = r->get();
        else if (auto o = p.value.as<Ref<GameObject>>()) {
            // On an object, the first component that has the operation is used. If several have
            // it, name the component with `/Path:Type` to choose.
            if (GameObject* obj = o->get())
                for (Component* comp : obj->components())
                    if (comp->type().op(op)) {
                        target = comp;
                        break;
                    }
        }
        // Also reached when the expression is a type with no active component, or an object none
        // of whose components has the operation. A component named directly gets the more exact
        // message below.
        if (!target) fail("no live target for " + op + " in " + text);
        if (!target->type().op(op)) fail(target->type().name + " has no operation " + op);
        if (!call_operation(*target, op, arg)) fail("call " + text + " failed (see the log)");
    }

    void clock(const std::string& arg) {
        auto& s = cx_.engine.wall_clock();
        if (arg[0] == '+' || arg[0] == '-') {
            double d;
            // The plus sign is cut off and the minus is left for parse_number(), so "+90" moves
            // the clock by 90000 ms and "-1.5" by -1500 ms.
            if (!parse_number(arg.substr(arg[0] == '+' ? 1 : 0), d)) fail("clock +SECONDS");
            s.move_by_ms(static_cast<int64_t>(std::llround(d * 1000)));
            return;
        }
        std::tm tm{};
        std::istringstream ss(arg[0] == '"' ? unquote(arg) : arg);
        ss >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
        if (ss.fail()) {
            // The failed first attempt leaves the stream in an error state, and reading would fail
            // again without this reset.
            ss.clear();
            ss.str(arg);
            // The first attempt may have filled in some fields before it failed; they must not
            // leak into the date-only result, which means midnight.
            tm = {};
            ss >> std::get_time(&tm, "%Y-%m-%d");
            if (ss.fail()) fail("clock DATE takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC)");
        }
        // timegm reads the fields as UTC, so the result does not depend on the time zone of the
        // machine.
        int64_t target_ms = static_cast<int64_t>(timegm(&tm)) * 1000;
        // The clock takes a shift, not a time, so the date is turned into its distance from the
        // current reading.
        s.move_by_ms(target_ms - wall_clock::now_ms());
    }

    void expect(const std::vector<std::string>& t) {
        // Catches a wrong token count for these three forms early; otherwise they would be taken
        // for a comparison with an expression called `log` or `event`.
        if (t.size() >= 2 && (t[1] == "log" || t[1] == "no-log" || t[1] == "event") && t.size() != 3)
            fail("usage: expect " + t[1] + " \"TEXT\"");
        if (t.size() == 3 && (t[1] == "log" || t[1] == "no-log")) {
            std::string text = t[2][0] == '"' ? unquote(t[2]) : t[2];
            bool found = false;
            const auto& lines = capture_.lines();
            // Matches a part of a line, and starts at the mark left by the previous log
            // expectation.
            for (size_t i = log_mark_; i < lines.size() && !found; ++i) found = lines[i].text.find(text) != std::string::npos;
            // Moves past everything captured so far, not just past the match, and does so for
            // `no-log` too. Two `expect log` lines in a row therefore cannot both match lines from
            // the same stretch of frames.
            log_mark_ = lines.size();
            if (t[1] == "log" && !found) expect_failed("log \"" + text + "\"", "no such line since the last log expectation");
            if (t[1] == "no-log" && found) expect_failed("no log \"" + text + "\"", "such a line");
            return;
        }
        if (t.size() == 3 && t[1] == "event") {
            std::string name = t[2][0] == '"' ? unquote(t[2]) : t[2];
            // Unlike the log, events have no mark: the whole list is searched, and the name must
            // match exactly.
            const auto& sent = analytics::sent();
            if (std::find(sent.begin(), sent.end(), name) == sent.end())
                expect_failed("event \"" + name + "\"", sent.empty() ? "no events" : "events " + nlohmann::json(sent).dump());
            return;
        }
        need(t, 4, "expect EXPR OP VALUE | expect log \"TEXT\" | expect no-log \"TEXT\" | expect event \"NAME\"");
        Comparison r = compare(t[1], t[2], t[3]);
        if (!r.ok) expect_failed(t[1] + " " + t[2] + " " + r.wanted, r.actual);
    }

    // The outcome together with both values as text, so a failed expectation can show them without
    // evaluating again.
    struct Comparison {
        bool ok;
        std::string wanted, actual;
    };
    // Evaluates both sides anew on each call, which is what lets `wait-until` see the game change.
    Comparison compare(const std::string& expr, const std::string& op, const std::string& value) {
        Value actual = eval(cx_, expr).value;
        Value want = literal_or_expr(cx_, value);
        bool ok;
        if (op == "==") ok = equal(actual, want);
        else if (op == "!=") ok = !equal(actual, want);
        else if (op == "<" || op == "<=" || op == ">" || op == ">=") {
            double a, b;
            if (!actual.number(a) || !want.number(b)) fail(op + " compares numbers; " + expr + " is " + engine::value_text(actual));
            // Uses the same tolerance as approx(), so the order tests agree with ==: 0.99995 is
            // not < 1 but is <= 1, and it also counts as equal to 1.
            ok = op == "<" ? a < b - 1e-4 : op == "<=" ? a <= b + 1e-4 : op == ">" ? a > b + 1e-4 : a >= b - 1e-4;
        } else {
            fail("unknown comparison " + op);
        }
        return {ok, engine::value_text(want), engine::value_text(actual)};
    }

    std::string file_;
    Context cx_;
    std::ostream& out_;
    const engine::LogCapture& capture_;
    // Index of the first captured line that no log expectation has searched yet.
    size_t log_mark_ = 0;
};

bool run_in_engine(const std::string& name, std::istream& in, engine::EngineOptions opts, std::ostream& out) {
    namespace fs = std::filesystem;
    fs::path temp;
    // A run without a data directory gets a fresh one, so it starts with no stored data and leaves
    // the caller's files alone.
    if (opts.data_dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "gigastomp-run-XXXXXX").string();
        // mkdtemp replaces the X characters in tmpl itself, so tmpl holds the real path
        // afterwards.
        if (!mkdtemp(tmpl.data())) {
            out << name << ": cannot make a temporary data directory\n";
            return false;
        }
        temp = tmpl;
        opts.data_dir = tmpl;
    }
    // Declared outside the block so that the result outlives the engine. The block destroys the
    // runner, the engine and the capture, in that order, before the directory is removed.
    bool ok;
    {
        engine::LogCapture capture;  // before the engine, so that opening the store is seen too
        Engine engine(opts);
        // The wall clock starts at the real time but is virtual from here on, which is what lets
        // the `clock` command move it.
        engine.wall_clock().use_virtual(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        Runner r(name, engine, capture, out);
        ok = r.run(in);
    }
    // temp is set only if the directory was made here; one given by the caller is kept.
    if (!temp.empty()) {
        std::error_code ec;
        // The error_code overload does not throw, so a failed clean-up leaves the result of the
        // script as it is.
        fs::remove_all(temp, ec);
    }
    return ok;
}

}  // namespace

// A file that cannot be opened is reported as a failure before an engine is created. False
// otherwise means that a line failed or that no data directory could be made.
bool run_scenario(const std::string& file, engine::EngineOptions opts, std::ostream& out) {
    std::ifstream in(file);
    if (!in) {
        out << file << ": cannot be read\n";
        return false;
    }
    return run_in_engine(file, in, std::move(opts), out);
}

// For a script already in memory; name only stands in for the file name in messages.
bool run_scenario_text(const std::string& name, const std::string& text, engine::EngineOptions opts, std::ostream& out) {
    std::istringstream in(text);
    return run_in_engine(name, in, std::move(opts), out);
}

}  // namespace gs::app
