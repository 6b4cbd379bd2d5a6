#pragma once
// Timed routines and delayed calls, owned by the world. A waiting routine sits on one wait list per
// kind of wait, linked through its own frame: resuming it reads nothing but that frame, stopping it
// unlinks it at once, and a frame's work follows what is due rather than what waits.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace gs::engine {

class Scheduler {
public:
    explicit Scheduler(const Clock& clock);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Runs the routine up to its first wait; the caller has checked that its owner may run it.
    RoutineId start(Component& owner, Routine r);
    void stop(RoutineId id);
    void stop_all_of(Component& c);
    /// Called by a routine as it suspends on a wait.
    void schedule(detail::RoutinePromiseBase& p, detail::WaitKind kind, Ticks ticks);
    /// The commonest wait, kept apart from the rest so that it costs a few stores.
    void wait_next_frame(detail::RoutinePromiseBase& p) {
        p.wait = detail::WaitKind::NextFrame;
        p.wait_frame = clock_.frame;
        next_frame_.push_back(p);
        p.place = kInList;
    }
    /// Where a routine's next-frame wait joins the list on its own (see next_frame()).
    const detail::NextFrameWaits& next_frame_waits() const { return next_frame_waits_; }
    /// Frame step 5: the routines and delayed calls that are due.
    void run_due();
    /// The first part of frame step 8: end-of-frame waits.
    void run_end_of_frame();
    /// Ends every routine without resuming it (the world going down).
    void clear();
    size_t routine_count() const { return live_; }

    void invoke(Component& c, std::string_view op, Ticks delay);
    void cancel_invoke(Component& c, std::string_view op);
    bool is_invoking(const Component& c, std::string_view op) const;

private:
    using Promise = detail::RoutinePromiseBase;
    // Circular, with a sentinel: a routine unlinks itself without knowing which list it is on.
    struct List {
        Promise head;
        List() { head.prev = head.next = &head; }
        List(const List&) = delete;
        List& operator=(const List&) = delete;
        bool empty() const { return head.next == &head; }
        void push_back(Promise& p) {
            p.prev = head.prev;
            p.next = &head;
            head.prev->next = &p;
            head.prev = &p;
        }
        Promise& pop_front() {
            Promise& p = *head.next;
            head.next = p.next;
            p.next->prev = &head;
            return p;
        }
        /// Moves every member of `from` to the end of this list.
        void splice(List& from);
        Promise& front() { return *head.next; }
    };
    // A min-heap on (due, seq) whose members know their index, so a stopped routine leaves at once.
    struct Heap {
        struct Entry {
            Ticks due;
            uint64_t seq;
            Promise* p;
        };
        std::vector<Entry> entries;
        void push(Promise& p);
        void remove(Promise& p);
        Promise& pop();
        bool empty() const { return entries.empty(); }
        Ticks top_due() const { return entries.front().due; }

    private:
        static bool before(const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; }
        void place(size_t i) { entries[i].p->heap_index = static_cast<uint32_t>(i); }
        void sift_up(size_t i);
        void sift_down(size_t i);
    };
    enum Place : uint8_t { kNowhere, kInList, kInScaledHeap, kInRealHeap };
    static_assert(kInList == detail::kPlaceInList);
    struct Slot {
        Promise* p = nullptr;
        Component* owner = nullptr;
        uint32_t generation = 1;
    };
    struct Invoke {
        Ref<Component> target;
        std::string op;
        int64_t frame;
    };

    void resume(Promise& p);
    void finish(Promise& p);
    void unlink(Promise& p);
    void run_heap(Heap& heap, Ticks now);
    void resume_list(List& waiting, bool hold_new);
    void run_until();

    const Clock& clock_;
    std::vector<Slot> slots_{Slot{}};  // slot 0 is no routine
    std::vector<uint32_t> free_slots_;
    size_t live_ = 0;
    uint64_t wait_seq_ = 0;

    Heap scaled_, real_;
    // Scaled waits due beyond the next two spans of 2^kFarShift ticks (about 1.5 s) wait here, by
    // span, and enter the heap shortly before they are due: long waits cost a frame nothing.
    static constexpr int kFarShift = 30;
    std::map<Ticks, List> scaled_far_;
    List next_frame_, end_of_frame_, until_;
    List batch_;  // the list being resumed: a routine stopped meanwhile unlinks itself from it
    const detail::NextFrameWaits next_frame_waits_{&next_frame_.head, &clock_.frame};
    std::multimap<Ticks, Invoke> invokes_;
};

}  // namespace gs::engine
