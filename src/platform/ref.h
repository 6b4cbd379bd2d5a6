#pragma once
// Checked handles: an index into the engine's object or component table plus the generation the
// slot had when the handle was taken. Destroying frees the slot and bumps its generation, so every
// handle to it reads empty from then on. Index 0 is never used: a zero handle is the null handle.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace gs {

class GameObject;
class Component;

namespace detail {
struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 1;
};
/// The engine's two handle tables; index 0 is the permanent null slot.
struct HandleTables {
    std::vector<Slot> objects{Slot{}};
    std::vector<Slot> components{Slot{}};
};
inline HandleTables* g_handles = nullptr;

inline void* resolve(const std::vector<Slot>& table, uint32_t index, uint32_t generation) {
    if (index == 0 || index >= table.size()) return nullptr;
    const Slot& s = table[index];
    return s.generation == generation ? s.ptr : nullptr;
}

/// The engine's way to make a handle from a bare id (instantiate's remapping); defined in the engine.
struct HandleAccess;
template <class X>
struct Codec;
/// Throws MissingReference for the empty handle stored at `where`, naming the field that holds it
/// when the engine finds one.
[[noreturn]] void throw_missing_reference(const void* where, bool unset);
}  // namespace detail

/// Thrown by `->` on an empty handle; the engine catches it around every behaviour callback and
/// logs it as an error, so the rest of that callback is skipped and the game goes on.
class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HandleId {
    uint32_t index = 0;
    uint32_t generation = 0;
    constexpr bool operator==(const HandleId&) const = default;
};

/// Observer of a game object or component; never owns.
template <class T>
class Ref {
    static constexpr bool kIsObject = std::is_same_v<std::remove_const_t<T>, GameObject>;

public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// Handle to a live object or component (null pointer gives the null handle).
    Ref(T* p) {
        if (p) id_ = handle_of(p);
    }
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& o) : id_(o.id()) {}

    /// The target, or nullptr once it has been destroyed. Debug builds also check that the target
    /// really is a T.
    T* get() const {
        if (!detail::g_handles) return nullptr;
        if constexpr (kIsObject) {
            return static_cast<T*>(detail::resolve(detail::g_handles->objects, id_.index, id_.generation));
        } else {
            auto* c =
                static_cast<Component*>(detail::resolve(detail::g_handles->components, id_.index, id_.generation));
#ifndef NDEBUG
            if (c) check_type(*c);
#endif
            return static_cast<T*>(c);
        }
    }
    T* operator->() const {
        T* p = get();
        if (!p) detail::throw_missing_reference(this, id_.index == 0);
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    /// True when the handle was never set (as opposed to set and since destroyed).
    bool unset() const { return id_.index == 0; }
    HandleId id() const { return id_; }
    bool operator==(const Ref& o) const { return id_ == o.id_; }

private:
    // Only the engine makes a handle from a bare id: anyone else could point it at the wrong type.
    friend struct detail::HandleAccess;
    template <class X>
    friend struct detail::Codec;
    static Ref from_id(HandleId id) {
        Ref r;
        r.id_ = id;
        return r;
    }
    static HandleId handle_of(T* p);
    static void check_type(const Component& c);
    HandleId id_;
};

}  // namespace gs
