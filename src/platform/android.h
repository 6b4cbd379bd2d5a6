#pragma once
// The bridge to the phone's Java side: classes looked up by name, objects made from them, static
// fields read and methods called with texts, ints and object references. A class, field or method
// the phone does not have logs an error naming it and answers nothing; it never throws.
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace gs::android {

namespace detail {
struct Instance;  // the engine's side of a Java object
}

struct Value;

/// A reference to a Java object; empty (null) when a call gave none.
class Object {
public:
    Object() = default;
    explicit Object(std::shared_ptr<detail::Instance> p) : p_(std::move(p)) {}
    explicit operator bool() const { return p_ != nullptr; }
    const std::shared_ptr<detail::Instance>& instance() const { return p_; }
    bool operator==(const Object& o) const { return p_ == o.p_; }

    /// Calls a method; see Value for what comes back.
    Value call(const std::string& method, const std::vector<Value>& args) const;
    /// Calls a method that takes no arguments.
    Value call(const std::string& method) const;
    /// Reads a field of the object.
    Value get(const std::string& field) const;

private:
    std::shared_ptr<detail::Instance> p_;
};

/// An argument or a result: nothing (a void method, or a failed call), an int, a text or an object.
struct Value {
    std::variant<std::monostate, int, std::string, Object> v;
    Value() = default;
    Value(int i) : v(i) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(Object o) : v(std::move(o)) {}
    bool is_none() const { return std::holds_alternative<std::monostate>(v); }
    /// The int, or `fallback` when the value is not one.
    int as_int(int fallback = 0) const;
    /// The text, or "" when the value is not one.
    std::string as_string() const;
    /// The object, or a null one when the value is not one.
    Object as_object() const;
};

/// A Java class by its full name ("android.content.Intent").
class Class {
public:
    explicit Class(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    /// A new instance from the constructor that takes `args`; null when there is none.
    Object create(const std::vector<Value>& args = {}) const;
    /// Reads a static field.
    Value get_static(const std::string& field) const;
    /// Calls a static method.
    Value call_static(const std::string& method, const std::vector<Value>& args = {}) const;

private:
    std::string name_;
};

/// The engine's player class on the phone; its static field "currentActivity" is the running activity.
inline constexpr const char* kPlayerClass = "org.gigastomp.engine.PlayerActivity";

/// The running activity (the player class's "currentActivity"), read anew on each call.
inline Object current_activity() { return Class(kPlayerClass).get_static("currentActivity").as_object(); }

}  // namespace gs::android
