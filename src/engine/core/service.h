#pragma once
// Services: what the running engine holds one of (a device service such as the ad networks or web
// requests, an engine subsystem such as input or the UI). Each is registered once, under the type
// its users ask for, and found by that type from anywhere below the composition root, so no
// subsystem needs to know the Engine. The frame function drives every service through the same two
// hooks, in the order they were registered.
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/time.h"

namespace gs::engine {

/// What a service's hooks are told of the frame.
struct FrameTimes {
    int64_t frame = 0;
    /// Real time of the run so far (the game's time scale ignored).
    Ticks real = 0;
    /// This frame quits the app: nothing runs after it, so nothing may be left for later.
    bool quitting = false;
};

class Service {
public:
    virtual ~Service() = default;
    /// Frame step 1, after input: deliver what arrived since the last frame.
    virtual void on_frame_start(const FrameTimes&) {}
    /// Frame step 8, after the scene load: write out what the frame left.
    virtual void on_frame_end(const FrameTimes&) {}
    /// True while it waits on something that runs in real time (a transfer, a file being
    /// written): a headless frame then advances no faster than real time.
    virtual bool waits_on_real_time() const { return false; }
};

namespace service_slots {
// One slot per registered type; the engine holds one of each at a time.
template <class T>
inline T* g_service = nullptr;
}  // namespace service_slots

/// The running engine's service registered as T. There must be one.
template <class T>
T& service() {
    assert(service_slots::g_service<T> && "no such service registered");
    return *service_slots::g_service<T>;
}
/// Null when no engine runs or none is registered as T.
template <class T>
T* service_or_null() {
    return service_slots::g_service<T>;
}

/// Makes an object the engine owns itself (a subsystem) the one found as T while this lives.
template <class T>
class ServiceSlot {
public:
    ServiceSlot() = default;
    explicit ServiceSlot(T& t) { bind(&t); }
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;
    ~ServiceSlot() { bind(nullptr); }
    void bind(T* t) {
        assert((!t || !service_slots::g_service<T> || service_slots::g_service<T> == t) &&
               "a service is registered once");
        if (t || bound_) service_slots::g_service<T> = t;
        bound_ = t != nullptr;
    }

private:
    bool bound_ = false;
};

/// The services of one engine, owned in registration order and destroyed in the reverse.
class ServiceList {
public:
    ServiceList() = default;
    ServiceList(const ServiceList&) = delete;
    ServiceList& operator=(const ServiceList&) = delete;
    ~ServiceList() { clear(); }

    /// Registers `impl` as the service its users find as `As` (an interface or the type itself).
    template <class As, class Impl>
    Impl& add(std::unique_ptr<Impl> impl) {
        static_assert(std::is_base_of_v<Service, Impl> && std::is_base_of_v<As, Impl>);
        assert(!service_slots::g_service<As> && "a service is registered once");
        Impl& ref = *impl;
        service_slots::g_service<As> = &ref;
        entries_.push_back({std::move(impl), [] { service_slots::g_service<As> = nullptr; }});
        return ref;
    }
    /// Makes a T from `args` and registers it as T.
    template <class T, class... Args>
    T& make(Args&&... args) {
        return add<T>(std::make_unique<T>(std::forward<Args>(args)...));
    }

    void frame_start(const FrameTimes& t) {
        for (Entry& e : entries_) e.service->on_frame_start(t);
    }
    void frame_end(const FrameTimes& t) {
        for (Entry& e : entries_) e.service->on_frame_end(t);
    }
    bool waits_on_real_time() const {
        for (const Entry& e : entries_)
            if (e.service->waits_on_real_time()) return true;
        return false;
    }
    /// Destroys every service, the last registered first.
    void clear() {
        while (!entries_.empty()) {
            Entry last = std::move(entries_.back());
            entries_.pop_back();
            // Found until it is gone: its own teardown may still reach it through its platform calls.
            last.service.reset();
            last.unregister();
        }
    }

private:
    struct Entry {
        std::unique_ptr<Service> service;
        void (*unregister)();
    };
    std::vector<Entry> entries_;
};

}  // namespace gs::engine
