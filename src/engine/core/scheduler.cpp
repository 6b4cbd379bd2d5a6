// Timed routines and delayed calls.
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cassert>

#include "platform/log.h"
#include "platform/reflect.h"

namespace gs {
namespace detail {

// The scheduler is reached through the routine's own frame, with no lookup of the world.
void schedule_wait(RoutinePromiseBase& p, WaitKind kind, Ticks ticks) {
    if (kind == WaitKind::NextFrame) return p.scheduler->wait_next_frame(p);
    p.scheduler->schedule(p, kind, ticks);
}

// Rethrowing is the way to get at the exception behind the pointer. Both handlers end in the log,
// so a failing routine does not take the frame's other work down with it.
void routine_failed(RoutinePromiseBase&, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        log::error("Exception in timed routine: ", ex.what());
    } catch (...) {
        log::error("Exception in timed routine");
    }
}

}  // namespace detail

namespace engine {

namespace {
// The frame's address is worked out from the promise's, so the promise must be the base of a real
// Routine::promise_type.
Routine::Handle handle_of(detail::RoutinePromiseBase& p) {
    return Routine::Handle::from_promise(static_cast<Routine::promise_type&>(p));
}
}  // namespace

// ---- wait lists -------------------------------------------------------------------------------

void Scheduler::List::splice(List& from) {
    // Moves the whole chain to this list's tail in constant time and in order. Without this check
    // an empty list's own head would be linked in as if it were a promise.
    if (from.empty()) return;
    Promise* first = from.head.next;
    Promise* last = from.head.prev;
    first->prev = head.prev;
    head.prev->next = first;
    last->next = &head;
    head.prev = last;
    from.head.prev = from.head.next = &from.head;
}

void Scheduler::Heap::push(Promise& p) {
    // The due time and sequence number are copied into the entry, so changing p.timed while it is
    // queued would not reorder it.
    entries.push_back({p.timed.due, p.timed.seq, &p});
    sift_up(entries.size() - 1);
}

void Scheduler::Heap::remove(Promise& p) {
    size_t i = p.heap_index;
    assert(i < entries.size() && entries[i].p == &p);
    entries[i] = entries.back();
    entries.pop_back();
    // The last entry fills the hole and may have to go either way, since it can come from another
    // branch. With dues 1, 10, 2, 11, 12, 3, 4, removing the 11 puts 4 under 10, so it must rise.
    // If p was the last entry there is no hole.
    if (i < entries.size()) {
        if (i > 0 && before(entries[i], entries[(i - 1) / 2])) sift_up(i);
        else sift_down(i);
    }
}

Scheduler::Promise& Scheduler::Heap::pop() {
    Promise& p = *entries.front().p;
    remove(p);
    return p;
}

void Scheduler::Heap::sift_up(size_t i) {
    // The entry is held aside while later parents move down, and each moved entry is placed at
    // once so that remove can still find it.
    Entry e = entries[i];
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (!before(e, entries[parent])) break;
        entries[i] = entries[parent];
        place(i);
        i = parent;
    }
    entries[i] = e;
    place(i);
}

void Scheduler::Heap::sift_down(size_t i) {
    Entry e = entries[i];
    const size_t n = entries.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        // The earlier of the two children must move up, or it would end up below a later one. The
        // last parent may have a single child.
        if (child + 1 < n && before(entries[child + 1], entries[child])) ++child;
        if (!before(entries[child], e)) break;
        entries[i] = entries[child];
        place(i);
        i = child;
    }
    entries[i] = e;
    place(i);
}

// ---- routines ---------------------------------------------------------------------------------

Scheduler::Scheduler(const Clock& clock) : clock_(clock) {}

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
    // Frames hold captured state; they are destroyed without resuming and without touching owners,
    // which may already be gone. Every list is emptied first, so that a destructor in a frame that
    // stops another routine finds nothing to unlink.
    for (Slot& s : slots_)
        if (s.p) s.p->place = kNowhere;
    scaled_.entries.clear();
    real_.entries.clear();
    scaled_far_.clear();
    for (List* l : {&next_frame_, &end_of_frame_, &until_, &batch_}) l->head.prev = l->head.next = &l->head;
    for (size_t i = 0; i < slots_.size(); ++i) {  // by index: a destructor may start a routine
        Promise* p = slots_[i].p;
        if (!p) continue;
        // The slot is emptied and its generation raised before the frame goes, so a destructor
        // that calls stop with this id finds no match.
        slots_[i].p = nullptr;
        slots_[i].owner = nullptr;
        ++slots_[i].generation;
        handle_of(*p).destroy();
    }
    free_slots_.clear();
    // Filled backwards so that slot 1 is handed out first. Slot 0 is left out because stop ignores
    // ids with that slot.
    for (uint32_t i = static_cast<uint32_t>(slots_.size()); i-- > 1;) free_slots_.push_back(i);
    live_ = 0;
    invokes_.clear();
}

// Takes over the frame and runs it at once up to its first wait. The routine may thus be over
// before the caller gets the id, which stop then ignores. An empty routine gives a default id.
RoutineId Scheduler::start(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return {};
    uint32_t slot;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    Promise& p = h.promise();
    slots_[slot].p = &p;
    slots_[slot].owner = &owner;
    p.scheduler = this;
    p.next_frame = &next_frame_waits_;
    p.slot = slot;
    ++live_;
    RoutineId id{slot, slots_[slot].generation};
    // The id must be listed before the resume, because a routine that ends at once has finish look
    // for it there.
    owner.routines_.push_back(id);
    resume(p);
    return id;
}

void Scheduler::resume(Promise& p) {
    p.running = true;
    Routine::Handle h = handle_of(p);
    h.resume();
    p.running = false;
    // A routine that stopped itself may have queued one more wait before it suspended; finish
    // unlinks that before it destroys the frame.
    if (p.kill || h.done()) finish(p);
}

void Scheduler::unlink(Promise& p) {
    // The place field tells which container holds the promise. A list node needs no reference to
    // its list, since its neighbours, or the list's head, are linked directly.
    switch (p.place) {
        case kInList:
            p.prev->next = p.next;
            p.next->prev = p.prev;
            p.prev = p.next = nullptr;
            break;
        case kInScaledHeap: scaled_.remove(p); break;
        case kInRealHeap: real_.remove(p); break;
        default: break;
    }
    p.place = kNowhere;
}

void Scheduler::finish(Promise& p) {
    if (p.running) {  // stopped from inside itself: it is destroyed when it suspends
        p.kill = true;
        return;
    }
    unlink(p);
    Slot& s = slots_[p.slot];
    Component* owner = s.owner;
    // The id is built from the old generation, to match the owner's entry. After the increment, an
    // id of slot 3, generation 5 no longer matches generation 6, even when the slot is reused.
    RoutineId id{p.slot, s.generation};
    s.p = nullptr;
    s.owner = nullptr;
    ++s.generation;
    free_slots_.push_back(id.slot);
    --live_;
    if (owner) {
        auto& list = owner->routines_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].slot == id.slot && list[i].generation == id.generation) {
                // The last id takes the gap, so the owner's list does not keep start order.
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    // Destroyed last, because destructors in the frame may call back into the scheduler and must
    // find the slot and lists settled. The promise lies in the frame, so p is gone afterwards.
    handle_of(p).destroy();
}

void Scheduler::stop(RoutineId id) {
    if (id.slot == 0 || id.slot >= slots_.size()) return;
    Slot& s = slots_[id.slot];
    if (s.generation == id.generation && s.p) finish(*s.p);
}

void Scheduler::stop_all_of(Component& c) {
    // Works on a copy, since each finish removes an id from the owner's own list.
    auto list = c.routines_;
    for (RoutineId id : list) stop(id);
}

void Scheduler::schedule(Promise& p, detail::WaitKind kind, Ticks ticks) {
    p.wait = kind;
    // The passes compare this with the current frame to keep a wait from ending in the frame that
    // made it.
    p.wait_frame = clock_.frame;
    switch (kind) {
        case detail::WaitKind::Scaled:
            p.timed.due = add_ticks(clock_.game_ticks, std::max<Ticks>(ticks, 0));
            p.timed.seq = wait_seq_++;
            // Time is cut into spans of 2^kFarShift ticks, and a wait beyond the next span is
            // parked in its span's list, which costs less than a heap entry. If the shift were 4,
            // at tick 100 (span 6) a due time of 127 (span 7) would go to the heap and 130 (span
            // 8) would be parked.
            if ((p.timed.due >> kFarShift) > (clock_.game_ticks >> kFarShift) + 1) {
                scaled_far_[p.timed.due >> kFarShift].push_back(p);
                p.place = kInList;
            } else {
                scaled_.push(p);
                p.place = kInScaledHeap;
            }
            break;
        case detail::WaitKind::Real:
            p.timed.due = add_ticks(clock_.real_ticks, std::max<Ticks>(ticks, 0));
            p.timed.seq = wait_seq_++;
            real_.push(p);
            p.place = kInRealHeap;
            break;
        case detail::WaitKind::NextFrame:
            next_frame_.push_back(p);
            p.place = kInList;
            break;
        case detail::WaitKind::EndOfFrame:
            end_of_frame_.push_back(p);
            p.place = kInList;
            break;
        case detail::WaitKind::Until:
            until_.push_back(p);
            p.place = kInList;
            break;
        case detail::WaitKind::None: break;
    }
}

void Scheduler::run_heap(Heap& heap, Ticks now) {
    // Take everything due first, then resume: a routine that waits again lands back in the heap and
    // cannot run twice in one frame. Waits made in this frame stay for the next.
    assert(batch_.empty());
    // Waits of this frame that are already due are set aside here. Pushed straight back, they
    // would be popped again and the loop would not end.
    List held;
    while (!heap.empty() && heap.top_due() <= now) {
        Promise& p = heap.pop();
        (p.wait_frame == clock_.frame ? held : batch_).push_back(p);
        p.place = kInList;
    }
    while (!held.empty()) {
        Promise& p = held.front();
        unlink(p);
        heap.push(p);
        p.place = &heap == &scaled_ ? kInScaledHeap : kInRealHeap;
    }
    // Routines leave the batch one at a time, so one that stops another still waiting in it simply
    // unlinks it.
    while (!batch_.empty()) {
        Promise& p = batch_.front();
        unlink(p);
        resume(p);
    }
}

void Scheduler::resume_list(List& waiting, bool hold_new) {
    assert(batch_.empty());
    // The list is emptied into the batch first, so a routine that waits again joins the emptied
    // list and is not reached in this pass.
    batch_.splice(waiting);
    const int64_t frame = clock_.frame;  // read once: the resumes in between cannot change it
    while (!batch_.empty()) {
        // The next frame is fetched while this one runs: with many routines waiting, a resume
        // otherwise spends much of its time waiting for memory. Its second line holds the
        // routine's own state, which the resume reads first.
        const char* ahead = reinterpret_cast<const char*>(batch_.head.next->next);
        __builtin_prefetch(ahead, 1);
        __builtin_prefetch(ahead + 64, 1);
        Promise& p = batch_.pop_front();
        p.place = kNowhere;
        // Routines resumed earlier in run_due may have joined the list in this same frame; they go
        // back until the next. End-of-frame waits pass false, as they are meant to end in the
        // frame that made them.
        if (hold_new && p.wait_frame == frame) {
            waiting.push_back(p);
            p.place = kInList;
        } else {
            resume(p);
        }
    }
}

void Scheduler::run_until() {
    assert(batch_.empty());
    batch_.splice(until_);
    while (!batch_.empty()) {
        Promise& p = batch_.front();
        unlink(p);
        bool ready = false;
        if (p.wait_frame != clock_.frame) {
            // The condition lives in the frame: a condition that stops its own routine (deactivating
            // its owner, say) must not destroy the frame while it runs.
            p.running = true;
            bool failed = false;
            try {
                // A wait without a condition counts as ready.
                ready = !p.until || p.until->holds(*p.until);
            } catch (...) {
                detail::report_callback_failure(slots_[p.slot].owner, "until");
                failed = true;
            }
            // Must be cleared before finish, which would otherwise only set kill again and leave
            // the frame alive.
            p.running = false;
            if (failed || p.kill) {
                finish(p);
                continue;
            }
        }
        if (ready) {
            resume(p);
        } else {
            // Goes back to until_ and not to the batch, so each condition is tested at most once
            // per pass.
            until_.push_back(p);
            p.place = kInList;
        }
    }
}

void Scheduler::run_due() {
    // The same bound as in schedule. Parked spans are moved before the heap runs, because after a
    // long jump in time some of their waits may already be due.
    const Ticks near = (clock_.game_ticks >> kFarShift) + 1;
    while (!scaled_far_.empty() && scaled_far_.begin()->first <= near) {
        List& span = scaled_far_.begin()->second;
        while (!span.empty()) {
            Promise& p = span.front();
            unlink(p);
            scaled_.push(p);
            p.place = kInScaledHeap;
        }
        scaled_far_.erase(scaled_far_.begin());
    }
    run_heap(scaled_, clock_.game_ticks);
    run_heap(real_, clock_.real_ticks);
    if (!next_frame_.empty()) resume_list(next_frame_, true);
    if (!until_.empty()) run_until();
    // Delayed calls: one pass over what is due now; calls scheduled by these calls wait a frame.
    std::vector<Invoke> due;
    for (auto it = invokes_.begin(); it != invokes_.end() && it->first <= clock_.game_ticks;) {
        if (it->second.frame == clock_.frame) {
            ++it;
            continue;
        }
        due.push_back(std::move(it->second));
        it = invokes_.erase(it);
    }
    // The target is looked up just before its call, since an earlier call in this pass may have
    // destroyed it.
    for (Invoke& inv : due)
        if (Component* c = inv.target.get()) call_operation(*c, inv.op);
}

void Scheduler::run_end_of_frame() {
    if (!end_of_frame_.empty()) resume_list(end_of_frame_, false);
}

// ---- delayed calls ----------------------------------------------------------------------------

void Scheduler::invoke(Component& c, std::string_view op, Ticks delay) {
    // Checked when the call is made, so a wrong name is logged here and not when the delay runs
    // out.
    if (!c.type().op(op)) {
        log::error("Delayed call of unknown operation ", op, " on ", c.type().name);
        return;
    }
    // The frame is stored so that even a call with zero delay waits for a later frame.
    invokes_.emplace(add_ticks(clock_.game_ticks, std::max<Ticks>(delay, 0)),
                     Invoke{Ref<Component>(&c), std::string(op), clock_.frame});
}

void Scheduler::cancel_invoke(Component& c, std::string_view op) {
    Ref<Component> r(&c);
    // Removes every pending call of this operation on the component, not just the earliest.
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        if (it->second.target == r && it->second.op == op) it = invokes_.erase(it);
        else ++it;
    }
}

bool Scheduler::is_invoking(const Component& c, std::string_view op) const {
    for (auto& [due, inv] : invokes_)
        if (inv.target.id() == c.handle() && inv.op == op) return true;
    return false;
}

}  // namespace engine
}  // namespace gs
