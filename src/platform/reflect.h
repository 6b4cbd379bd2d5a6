#pragma once
// Registration of component types: each type declares once its fields and operations; that table
// serves scene files, delayed calls, UI bindings, the scenario runner and dump.
//
//   // in Door.cpp
//   void Door::reflect(TypeBuilder<Door>& t) {
//       t.field("Speed", &Door::Speed).op("Open", &Door::Open);
//   }
//   GS_REGISTER(Door)
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/scene.h"

namespace gs {

struct Value;
using ValueList = std::vector<Value>;

/// A dynamically typed field value.
struct Value {
    std::variant<std::monostate, bool, int64_t, double, std::string, Vec3, Color, Ref<GameObject>, Ref<Component>,
                 ValueList>
        v;

    Value() = default;
    template <class X>
    requires std::is_constructible_v<decltype(v), X&&> Value(X&& x) : v(std::forward<X>(x)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v); }
    template <class X>
    const X* as() const {
        return std::get_if<X>(&v);
    }
    /// Numbers as double (bool and int included); false when not numeric.
    bool number(double& out) const;
};

/// Binding: a UI event's call (target, operation, argument), kept as a three-entry list.
/// Enum: one of the members of a named enum (below), written by its name.
enum class ValueKind : uint8_t { None, Bool, Int, Float, String, Vec3, Color, Object, Component, List, Binding, Enum };

/// One member of a named enum.
struct EnumMember {
    std::string_view name;
    int64_t value;
};

/// The static type of a field: its kind, the component type of a component reference, the element
/// of a list, the members of an enum.
struct TypeDesc {
    ValueKind kind = ValueKind::None;
    const TypeInfo* (*component)() = nullptr;  // Component: required type (nullptr: any)
    std::shared_ptr<TypeDesc> element;         // List
    /// A record: a List of these named fields in this order, written in scene files as an object
    /// {"name": value, ...}; every field must be given.
    std::vector<std::string> record_names;
    std::vector<std::shared_ptr<TypeDesc>> record_types;
    std::span<const EnumMember> members;  // Enum
};

/// An enum that scene files and scenarios write by member name. List its members beside it, in its
/// own namespace; GS_ENUM_MEMBER takes each name and value from the enumerator itself:
///   enum class Mode { off, on };
///   constexpr std::array<EnumMember, 2> enum_members(Mode) {
///       using enum Mode;
///       return {{GS_ENUM_MEMBER(off), GS_ENUM_MEMBER(on)}};
///   }
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    {enum_members(e)};
};

namespace detail {
template <class T>
struct Codec;

inline bool number_of(const Value& v, double& out) { return v.number(out); }

template <>
struct Codec<bool> {
    static TypeDesc desc() { return {ValueKind::Bool}; }
    static Value get(bool b) { return b; }
    static bool set(bool& b, const Value& v) {
        if (auto p = v.as<bool>()) return b = *p, true;
        return false;
    }
};
template <>
struct Codec<int> {
    static TypeDesc desc() { return {ValueKind::Int}; }
    static Value get(int i) { return int64_t(i); }
    static bool set(int& i, const Value& v) {
        double d;
        // Range first: converting a double outside int's range is undefined.
        if (v.as<bool>() || !number_of(v, d) || !(d >= -2147483648.0 && d <= 2147483647.0)) return false;
        if (d != static_cast<double>(static_cast<int>(d))) return false;
        return i = static_cast<int>(d), true;
    }
};
/// The double whose shortest text equals the float's (0.2f reads as 0.2, not 0.200000003).
double shortest_double(float f);

template <>
struct Codec<float> {
    static TypeDesc desc() { return {ValueKind::Float}; }
    static Value get(float f) { return shortest_double(f); }
    static bool set(float& f, const Value& v) {
        double d;
        // A number beyond float's range would turn into infinity (or worse); refuse it instead.
        if (v.as<bool>() || !number_of(v, d) || !(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
        return f = static_cast<float>(d), true;
    }
};
template <>
struct Codec<double> {
    static TypeDesc desc() { return {ValueKind::Float}; }
    static Value get(double d) { return d; }
    static bool set(double& d, const Value& v) {
        double x;
        if (v.as<bool>() || !number_of(v, x) || !std::isfinite(x)) return false;
        return d = x, true;
    }
};
template <>
struct Codec<std::string> {
    static TypeDesc desc() { return {ValueKind::String}; }
    static Value get(const std::string& s) { return s; }
    static bool set(std::string& s, const Value& v) {
        if (auto p = v.as<std::string>()) return s = *p, true;
        return false;
    }
};
template <>
struct Codec<Vec3> {
    static TypeDesc desc() { return {ValueKind::Vec3}; }
    static Value get(Vec3 x) { return x; }
    static bool set(Vec3& x, const Value& v) {
        if (auto p = v.as<Vec3>()) return x = *p, true;
        return false;
    }
};
/// Written as a list of two numbers ([x, y]) in files; a three-number vector (a scenario's [x, y, 0])
/// is taken for its x and y.
template <>
struct Codec<Vec2> {
    static TypeDesc desc() {
        TypeDesc d{ValueKind::List};
        d.element = std::make_shared<TypeDesc>(TypeDesc{ValueKind::Float});
        return d;
    }
    static Value get(Vec2 x) { return ValueList{Codec<float>::get(x.x), Codec<float>::get(x.y)}; }
    static bool set(Vec2& x, const Value& v) {
        if (auto p = v.as<Vec3>()) return x = {p->x, p->y}, true;
        auto l = v.as<ValueList>();
        if (!l || l->size() != 2) return false;
        Vec2 out;
        if (!Codec<float>::set(out.x, (*l)[0]) || !Codec<float>::set(out.y, (*l)[1])) return false;
        return x = out, true;
    }
};
template <>
struct Codec<Color> {
    static TypeDesc desc() { return {ValueKind::Color}; }
    static Value get(Color x) { return x; }
    static bool set(Color& x, const Value& v) {
        if (auto p = v.as<Color>()) return x = *p, true;
        return false;
    }
};
template <>
struct Codec<Ref<GameObject>> {
    static TypeDesc desc() { return {ValueKind::Object}; }
    static Value get(const Ref<GameObject>& r) { return r; }
    static bool set(Ref<GameObject>& r, const Value& v) {
        if (v.is_none()) return r = {}, true;
        if (auto p = v.as<Ref<GameObject>>()) return r = *p, true;
        return false;
    }
};
template <class C>
requires std::is_base_of_v<Component, C>
struct Codec<Ref<C>> {
    static TypeDesc desc() {
        TypeDesc d{ValueKind::Component};
        if constexpr (!std::is_same_v<C, Component>) d.component = [] { return type_slot<C>(); };
        return d;
    }
    static Value get(const Ref<C>& r) { return Ref<Component>(r); }
    static bool set(Ref<C>& r, const Value& v) {
        if (v.is_none()) return r = {}, true;
        auto p = v.as<Ref<Component>>();
        if (!p) return false;
        Component* c = p->get();
        if (!c) return r = Ref<C>::from_id(p->id()), true;  // a destroyed target stays empty, not unset
        if constexpr (!std::is_same_v<C, Component>) {
            if (!type_is(c->type(), type_of<C>())) return false;
        }
        r = Ref<C>(static_cast<C*>(c));
        return true;
    }
};
/// Read back by name; a value that is no member (code may store any) reads as its number. Written
/// by name, or by number for a scenario that wants a value outside the members.
template <class E>
requires NamedEnum<E>
struct Codec<E> {
    static std::span<const EnumMember> members() {
        static constexpr auto table = enum_members(E{});
        return table;
    }
    static TypeDesc desc() {
        TypeDesc d{ValueKind::Enum};
        d.members = members();
        return d;
    }
    static Value get(E e) {
        const auto raw = static_cast<int64_t>(e);
        for (const EnumMember& m : members())
            if (m.value == raw) return std::string(m.name);
        return raw;
    }
    static bool set(E& e, const Value& v) {
        using U = std::underlying_type_t<E>;
        if (auto s = v.as<std::string>()) {
            for (const EnumMember& m : members())
                if (m.name == *s) return e = static_cast<E>(m.value), true;
            return false;
        }
        double d;
        // Range first: converting an out-of-range double is undefined.
        if (v.as<bool>() || !number_of(v, d) || !(d >= static_cast<double>(std::numeric_limits<U>::min())) ||
            !(d <= static_cast<double>(std::numeric_limits<U>::max())) || d != std::trunc(d))
            return false;
        return e = static_cast<E>(static_cast<U>(d)), true;
    }
};
template <class E>
struct Codec<std::vector<E>> {
    static TypeDesc desc() {
        TypeDesc d{ValueKind::List};
        d.element = std::make_shared<TypeDesc>(Codec<E>::desc());
        return d;
    }
    static Value get(const std::vector<E>& xs) {
        ValueList out;
        out.reserve(xs.size());
        for (const E& x : xs) out.push_back(Codec<E>::get(x));
        return out;
    }
    static bool set(std::vector<E>& xs, const Value& v) {
        auto p = v.as<ValueList>();
        if (!p) return false;
        std::vector<E> tmp(p->size());
        for (size_t i = 0; i < p->size(); ++i) {
            if (!Codec<E>::set(tmp[i], (*p)[i])) return false;
        }
        xs = std::move(tmp);
        return true;
    }
};
template <class F>
inline constexpr bool kIsRef = false;
template <class X>
inline constexpr bool kIsRef<Ref<X>> = true;
/// A handle, or a list of them.
template <class F>
inline constexpr bool kHoldsRefs = kIsRef<F>;
template <class E>
inline constexpr bool kHoldsRefs<std::vector<E>> = kHoldsRefs<E>;

template <class F>
bool holds_ref(const F& x, const void* at, int& index) {
    if constexpr (kIsRef<F>) {
        index = -1;
        return static_cast<const void*>(&x) == at;
    } else {
        for (size_t i = 0; i < x.size(); ++i) {
            int inner;
            if (holds_ref(x[i], at, inner)) return index = static_cast<int>(i), true;
        }
        return false;
    }
}
}  // namespace detail

struct FieldInfo {
    std::string name;
    TypeDesc desc;
    /// Settable from scene files and `set`; private state is registered read-only.
    bool settable = true;
    /// Class-wide: get and set ignore the component argument.
    bool is_static = false;
    std::function<Value(const Component*)> get;
    /// False when the value has the wrong type.
    std::function<bool(Component*, const Value&)> set;
    /// Reference fields only: whether the handle stored at `at` is this field (`index` -1) or an
    /// element of it. Lets an error about an empty handle name the field that holds it.
    std::function<bool(const Component*, const void* at, int& index)> holds;
};

struct OpInfo {
    std::string name;
    ValueKind arg = ValueKind::None;
    std::function<Value(Component*, const Value&)> call;
};

/// Per-type storage functions; the engine keeps each type's components together so per-frame
/// calls run over contiguous memory without a virtual call each.
struct PoolOps {
    size_t size = 0, align = 0;
    Component* (*construct)(void* mem) = nullptr;
    /// Calls update() on every entry of a chunk whose state byte has the running bit.
    void (*update)(std::byte* base, const uint8_t* state, size_t n) = nullptr;
    void (*late_update)(std::byte* base, const uint8_t* state, size_t n) = nullptr;
    void (*fixed_update)(std::byte* base, const uint8_t* state, size_t n) = nullptr;
};

struct TypeInfo {
    std::string name;
    uint32_t index = 0;                    // registration order
    const TypeInfo** base_slot = nullptr;  // registered base type, resolved lazily
    std::vector<FieldInfo> fields;         // own fields; base fields are looked up through base()
    std::vector<OpInfo> ops;
    PoolOps pool;

    const TypeInfo* base() const { return base_slot ? *base_slot : nullptr; }

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
};

namespace detail {
inline constexpr uint8_t kStateLive = 1, kStateRunning = 2;
void report_callback_failure(Component* c, const char* hook);

template <class T, void (T::*M)()>
void run_chunk(std::byte* base, const uint8_t* state, size_t n, const char* hook) {
    size_t i = 0;
    while (i < n) {
        try {
            for (; i < n; ++i) {
                if (state[i] & kStateRunning) (reinterpret_cast<T*>(base + i * sizeof(T))->*M)();
            }
        } catch (...) {
            report_callback_failure(reinterpret_cast<T*>(base + i * sizeof(T)), hook);
            ++i;
        }
    }
}
template <class T>
concept HasUpdate = requires(T& t) {
    t.update();
};
template <class T>
concept HasLateUpdate = requires(T& t) {
    t.late_update();
};
template <class T>
concept HasFixedUpdate = requires(T& t) {
    t.fixed_update();
};

TypeInfo& register_type_info(std::unique_ptr<TypeInfo> info, const TypeInfo*& slot);
const TypeInfo* find_type(std::string_view name);
const std::vector<const TypeInfo*>& all_types();

template <class A>
constexpr ValueKind arg_kind() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ValueKind::Bool;
    else if constexpr (std::is_same_v<D, int>) return ValueKind::Int;
    else if constexpr (std::is_same_v<D, float>) return ValueKind::Float;
    else if constexpr (std::is_same_v<D, std::string>) return ValueKind::String;
    else if constexpr (std::is_same_v<D, Ref<GameObject>>) return ValueKind::Object;
    else return ValueKind::Component;
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    /// A field set in scene files and readable everywhere.
    template <class F>
    TypeBuilder& field(std::string name, F T::*member) {
        return add(std::move(name), member, true);
    }
    /// Private state: readable by scenarios and dump, not settable from files.
    template <class F>
    TypeBuilder& state(std::string name, F T::*member) {
        return add(std::move(name), member, false);
    }
    /// A class-wide field.
    template <class F>
    TypeBuilder& static_field(std::string name, F* var) {
        FieldInfo f{std::move(name), detail::Codec<F>::desc(), true, true, {}, {}};
        f.get = [var](const Component*) { return detail::Codec<F>::get(*var); };
        f.set = [var](Component*, const Value& v) { return detail::Codec<F>::set(*var, v); };
        if constexpr (detail::kHoldsRefs<F>)
            f.holds = [var](const Component*, const void* at, int& index) {
                return detail::holds_ref(*var, at, index);
            };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    /// A property computed by getter (and optionally written by setter).
    template <class F>
    TypeBuilder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F) = nullptr) {
        FieldInfo f{std::move(name), detail::Codec<std::remove_cvref_t<F>>::desc(), setter != nullptr, false, {}, {}};
        f.get = [getter](const Component* c) {
            return detail::Codec<std::remove_cvref_t<F>>::get((static_cast<const T*>(c)->*getter)());
        };
        f.set = [setter](Component* c, const Value& v) {
            std::remove_cvref_t<F> x{};
            if (!setter || !detail::Codec<std::remove_cvref_t<F>>::set(x, v)) return false;
            (static_cast<T*>(c)->*setter)(x);
            return true;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    /// An operation callable by name (buttons, delayed calls, scenarios), no argument.
    template <class R>
    TypeBuilder& op(std::string name, R (T::*m)()) {
        info_.ops.push_back({std::move(name), ValueKind::None, [m](Component* c, const Value&) -> Value {
                                 if constexpr (std::is_void_v<R>) {
                                     (static_cast<T*>(c)->*m)();
                                     return {};
                                 } else {
                                     return detail::Codec<R>::get((static_cast<T*>(c)->*m)());
                                 }
                             }});
        return *this;
    }
    /// An operation with one argument (string, int, float, bool, object or component).
    template <class R, class A>
    TypeBuilder& op(std::string name, R (T::*m)(A)) {
        using D = std::remove_cvref_t<A>;
        info_.ops.push_back({std::move(name), detail::arg_kind<A>(), [m](Component* c, const Value& v) -> Value {
                                 D arg{};
                                 if (!detail::Codec<D>::set(arg, v))
                                     throw std::invalid_argument("argument of the wrong type");
                                 if constexpr (std::is_void_v<R>) {
                                     (static_cast<T*>(c)->*m)(arg);
                                     return {};
                                 } else {
                                     return detail::Codec<R>::get((static_cast<T*>(c)->*m)(arg));
                                 }
                             }});
        return *this;
    }

private:
    template <class F>
    TypeBuilder& add(std::string name, F T::*member, bool settable) {
        FieldInfo f{std::move(name), detail::Codec<F>::desc(), settable, false, {}, {}};
        f.get = [member](const Component* c) { return detail::Codec<F>::get(static_cast<const T*>(c)->*member); };
        f.set = [member](Component* c, const Value& v) {
            return detail::Codec<F>::set(static_cast<T*>(c)->*member, v);
        };
        if constexpr (detail::kHoldsRefs<F>)
            f.holds = [member](const Component* c, const void* at, int& index) {
                return detail::holds_ref(static_cast<const T*>(c)->*member, at, index);
            };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    TypeInfo& info_;
};

/// Registers T under `name`; `Base` is its registered base type (Component for none).
template <class T, class Base = Component>
const TypeInfo& register_type(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    if constexpr (!std::is_same_v<Base, Component>) info->base_slot = &type_slot<Base>();
    info->pool.size = sizeof(T);
    info->pool.align = alignof(T);
    info->pool.construct = [](void* mem) -> Component* { return new (mem) T(); };
    if constexpr (detail::HasUpdate<T>)
        info->pool.update = [](std::byte* b, const uint8_t* s, size_t n) {
            detail::run_chunk<T, &T::update>(b, s, n, "update");
        };
    if constexpr (detail::HasLateUpdate<T>)
        info->pool.late_update = [](std::byte* b, const uint8_t* s, size_t n) {
            detail::run_chunk<T, &T::late_update>(b, s, n, "late_update");
        };
    if constexpr (detail::HasFixedUpdate<T>)
        info->pool.fixed_update = [](std::byte* b, const uint8_t* s, size_t n) {
            detail::run_chunk<T, &T::fixed_update>(b, s, n, "fixed_update");
        };
    TypeInfo& t = detail::register_type_info(std::move(info), type_slot<T>());
    if constexpr (requires(TypeBuilder<T> & b) { T::reflect(b); }) {
        TypeBuilder<T> b(t);
        T::reflect(b);
    }
    return t;
}

template <class T>
const TypeInfo& type_of() {
    const TypeInfo* t = type_slot<T>();
    if (!t) throw std::logic_error("component type used before it was registered");
    return *t;
}

/// Calls an operation by name on a component (the way buttons and delayed calls do); false and an
/// error in the log when there is no such operation, the argument does not fit or the operation
/// failed (threw).
bool call_operation(Component& target, std::string_view op, const Value& arg = {});

}  // namespace gs

/// An enum's member as its name and value, spelled once (see NamedEnum).
#define GS_ENUM_MEMBER(m) \
    ::gs::EnumMember { #m, static_cast < int64_t>(m) }

#define GS_CONCAT_INNER(a, b) a##b
#define GS_CONCAT(a, b) GS_CONCAT_INNER(a, b)
/// Registers a component type in its own source file.
#define GS_REGISTER(T) static const ::gs::TypeInfo& GS_CONCAT(gs_registered_, __LINE__) = ::gs::register_type<T>(#T);
#define GS_REGISTER_DERIVED(T, B) \
    static const ::gs::TypeInfo& GS_CONCAT(gs_registered_, __LINE__) = ::gs::register_type<T, B>(#T);
