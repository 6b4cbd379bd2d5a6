#pragma once
// Game time, real time, the wall clock, and timed routines (C++20 coroutines owned by behaviours).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include "platform/coroutine.h"

namespace gs {

/// Time is counted in flicks: 1/705,600,000 s divides every common frame step (24..240 Hz) and
/// every decimal fraction down to 10 µs, so a fixed-step run is exact.
using Ticks = int64_t;
inline constexpr Ticks kTicksPerSecond = 705'600'000;
/// The longest duration kept, about 103 years; a game time plus a duration cannot overflow.
inline constexpr Ticks kMaxDurationTicks = std::numeric_limits<Ticks>::max() / 4;

/// Seconds given as a float are taken at their shortest decimal text (0.2f is exactly 0.2 s).
/// Saturating: NaN is 0, anything beyond ±kMaxDurationTicks (infinities too) is ±kMaxDurationTicks.
Ticks to_ticks(float seconds);
Ticks to_ticks(double seconds);
/// The same conversion for input that is refused when out of range: nullopt when `seconds` is not
/// finite or lies beyond ±kMaxDurationTicks.
std::optional<Ticks> ticks_from_seconds_checked(double seconds);
inline constexpr double to_seconds(Ticks t) { return static_cast<double>(t) / kTicksPerSecond; }
/// a + b, held at the ends of the range instead of wrapping.
inline constexpr Ticks add_ticks(Ticks a, Ticks b) {
    Ticks r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<Ticks>::max() : std::numeric_limits<Ticks>::min();
}

namespace time {
/// Game time in seconds since the app started (scaled).
double now();
/// Game time in ticks.
Ticks ticks();
namespace detail {
inline float g_frame_delta = 0;  // kept by the engine whenever the frame's scaled step changes
}
/// Scaled length of this frame, seconds.
inline float delta() { return detail::g_frame_delta; }
/// Unscaled length of this frame, seconds.
float unscaled_delta();
/// Fixed physics step, seconds.
float fixed_delta();
/// Real time since the app started, seconds (ignores the time scale).
double real_now();
Ticks real_ticks();
/// Frames run since the app started.
int64_t frame_count();
float scale();
/// 0 freezes game time, scaled waits and delayed calls; 1 is normal speed.
void set_scale(float s);
int target_frame_rate();
void set_target_frame_rate(int fps);
/// Seconds without input before the screen dims; kNeverSleep keeps it lit while the game runs,
/// kSystemSleep (the setting at start) leaves it to the phone.
inline constexpr int kNeverSleep = -1;
inline constexpr int kSystemSleep = -2;
int sleep_timeout();
void set_sleep_timeout(int seconds);
}  // namespace time

namespace wall_clock {
/// Milliseconds since 1970-01-01 UTC; injectable so tests and scenarios can move it.
int64_t now_ms();
}  // namespace wall_clock

// ---- timed routines ---------------------------------------------------------------------------

namespace engine {
class Scheduler;
}

namespace detail {
enum class WaitKind : uint8_t { None, Scaled, Real, NextFrame, EndOfFrame, Until };
/// What `until` waits on, checked once per frame; it lives in the awaiter, inside the routine's frame.
struct UntilCheck {
    bool (*holds)(UntilCheck&);
};
struct RoutinePromiseBase;
/// The scheduler's list of next-frame waits as a routine joins it on its own, without a call: the
/// list's sentinel and the frame counter. A member on a wait list has this place.
struct NextFrameWaits {
    RoutinePromiseBase* sentinel;
    const int64_t* frame;
};
inline constexpr uint8_t kPlaceInList = 1;
// A routine's bookkeeping lives in its own frame, so resuming it touches no other memory: the links
// of the wait list it is on and what it waits for. Only the scheduler and the awaiters write these.
// What a resume reads comes first, to share a cache line with the frame's own header.
struct RoutinePromiseBase {
    RoutinePromiseBase* prev = nullptr;
    RoutinePromiseBase* next = nullptr;
    engine::Scheduler* scheduler = nullptr;
    const NextFrameWaits* next_frame = nullptr;
    int64_t wait_frame = 0;  // a wait never resumes in the frame it was made
    WaitKind wait = WaitKind::None;
    uint8_t place = 0;
    bool running = false;
    bool kill = false;
    uint32_t slot = 0;
    uint32_t heap_index = 0;
    struct TimedWait {
        Ticks due;
        uint64_t seq;
    };
    union {
        TimedWait timed;
        UntilCheck* until;
    };
    RoutinePromiseBase() : timed{0, 0} {}
};
void schedule_wait(RoutinePromiseBase& p, WaitKind kind, Ticks ticks);
void routine_failed(RoutinePromiseBase& p, std::exception_ptr e);
void* routine_frame_alloc(std::size_t n);
void routine_frame_free(void* p, std::size_t n) noexcept;
}  // namespace detail

/// A timed routine: `Routine fade() { co_await seconds(1); ... }`, started with
/// Component::start_routine. The engine owns the frame from then on.
class Routine {
public:
    struct promise_type : detail::RoutinePromiseBase {
        static void* operator new(std::size_t n) { return detail::routine_frame_alloc(n); }
        static void operator delete(void* p, std::size_t n) noexcept { detail::routine_frame_free(p, n); }
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { detail::routine_failed(*this, std::current_exception()); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    /// Hands the coroutine frame over (to the scheduler).
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

namespace detail {
struct WaitAwaiter {
    WaitKind kind;
    Ticks ticks = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { schedule_wait(h.promise(), kind, ticks); }
    void await_resume() const noexcept {}
};
// The commonest wait, made in place: the resume path stays inside the routine's own code.
struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        RoutinePromiseBase& p = h.promise();
        const NextFrameWaits& w = *p.next_frame;
        p.wait = WaitKind::NextFrame;
        p.wait_frame = *w.frame;
        RoutinePromiseBase& head = *w.sentinel;
        p.prev = head.prev;
        p.next = &head;
        head.prev->next = &p;
        head.prev = &p;
        p.place = kPlaceInList;
    }
    void await_resume() const noexcept {}
};
template <class F>
struct UntilAwaiter : UntilCheck {
    F pred;
    explicit UntilAwaiter(F f) : UntilCheck{&check}, pred(std::move(f)) {}
    static bool check(UntilCheck& c) { return static_cast<bool>(static_cast<UntilAwaiter&>(c).pred()); }
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().until = this;
        schedule_wait(h.promise(), WaitKind::Until, 0);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Wait this many seconds of game (scaled) time.
inline detail::WaitAwaiter seconds(float s) { return {detail::WaitKind::Scaled, to_ticks(s)}; }
inline detail::WaitAwaiter seconds(double s) { return {detail::WaitKind::Scaled, to_ticks(s)}; }
inline detail::WaitAwaiter seconds(int s) { return {detail::WaitKind::Scaled, Ticks(s) * kTicksPerSecond}; }
/// Wait this many seconds of real time (runs while the game is paused).
inline detail::WaitAwaiter seconds_realtime(double s) { return {detail::WaitKind::Real, to_ticks(s)}; }
/// Resume on the next frame, in the routines' step.
inline detail::NextFrameAwaiter next_frame() { return {}; }
/// Resume at the end of this frame, after late update.
inline detail::WaitAwaiter end_of_frame() { return {detail::WaitKind::EndOfFrame, 0}; }
/// Resume on the first frame on which `pred()` holds (checked once per frame, from the next one).
template <class F>
detail::UntilAwaiter<std::decay_t<F>> until(F&& pred) {
    return detail::UntilAwaiter<std::decay_t<F>>(std::forward<F>(pred));
}

/// Identifies a started routine so it can be stopped; 0 is none.
struct RoutineId {
    uint32_t slot = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
};

}  // namespace gs
