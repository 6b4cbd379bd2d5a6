// Timed routines and delayed calls.
#include <algorithm>

#include "engine/world.h"
#include "platform/log.h"

namespace gs {
namespace detail {

// Called when a routine suspends on a wait. The promise must already carry its slot and the kind
// of wait, because World::schedule reads both from it.
void schedule_wait(RoutinePromiseBase& p) { engine::World::current().schedule(p); }

// Rethrowing is how the stored exception's type is recovered, so the log can carry what() when
// there is one. The exception ends here and does not reach the frame loop.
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

// Takes over the coroutine frame and runs it up to its first wait before returning. A routine that
// never waits is therefore already finished by then, and the returned id is stale.
RoutineId World::start_routine(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return {};
    // release() gave up the frame, so a refused routine has to be destroyed here by hand.
    if (!owner.owner_->active_in_hierarchy_ || owner.owner_->destroying_) {
        log::warning("Timed routine not started: ", owner.game_object().path(), " is inactive");
        h.destroy();
        return {};
    }
    uint32_t slot;
    if (!free_routines_.empty()) {
        slot = free_routines_.back();
        free_routines_.pop_back();
    } else {
        slot = static_cast<uint32_t>(routines_.size());
        routines_.push_back({});
    }
    RoutineSlot& s = routines_[slot];
    s.h = h;
    s.owner = &owner;
    s.kill = false;
    // Must be set before the first resume, since schedule finds the routine through this number.
    h.promise().routine_slot = slot;
    ++live_routines_;
    // The id is built and listed with the owner before resuming, so a routine that ends at once
    // can be taken off the list again. It also avoids using s after resume, when the vector may
    // have moved.
    RoutineId id{slot, s.generation};
    owner.routines_.push_back(id);
    resume(slot, s.generation);
    return id;
}

// Runs one stretch of a routine, from its current wait to the next. Resumes can nest, as when a
// routine starts another, so the outer slot is kept and put back. The running flag makes
// finish_routine postpone destroying a frame that is still executing.
void World::resume(uint32_t slot, uint32_t gen) {
    if (!slot_valid(slot, gen)) return;
    uint32_t outer = current_routine_;
    current_routine_ = slot;
    routines_[slot].running = true;
    routines_[slot].h.resume();
    current_routine_ = outer;
    RoutineSlot& s = routines_[slot];  // the vector may have grown during resume
    s.running = false;
    if (s.h.done() || s.kill) finish_routine(slot);
}

// Clears the slot and raises its generation before destroying the frame. Destructors in the frame
// may call back into the world, and by then the old id no longer matches and s is no longer used.
void World::finish_routine(uint32_t slot) {
    RoutineSlot& s = routines_[slot];
    if (!s.h) return;
    if (s.running) {  // stopped from inside itself: it is destroyed when it suspends
        s.kill = true;
        return;
    }
    Routine::Handle h = s.h;
    Component* owner = s.owner;
    uint32_t gen = s.generation;
    s.h = {};
    s.owner = nullptr;
    ++s.generation;
    free_routines_.push_back(slot);
    --live_routines_;
    if (owner) {
        auto& list = owner->routines_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].slot == slot && list[i].generation == gen) {
                // The last entry fills the gap, so the owner's list keeps no particular order.
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    h.destroy();
}

void World::stop_routine(RoutineId id) {
    if (slot_valid(id.slot, id.generation)) finish_routine(id.slot);
}

// Works on a copy because each stop_routine takes its entry out of c.routines_.
void World::stop_routines_of(Component& c) {
    auto list = c.routines_;
    for (RoutineId id : list) stop_routine(id);
}

// Files the wait under its kind, stamped with the slot's generation and the current frame. The
// generation lets a stopped routine's wait be ignored later, and the frame keeps most waits from
// ending in the frame they began. A wait from slot 0 is dropped.
void World::schedule(detail::RoutinePromiseBase& p) {
    uint32_t slot = p.routine_slot;
    if (slot == 0 || slot >= routines_.size()) return;
    uint32_t gen = routines_[slot].generation;
    switch (p.wait) {
        case detail::WaitKind::Scaled:
        {
            Timed t{game_ticks + std::max<Ticks>(p.wait_ticks, 0), wait_seq_++, slot, gen, frame};
            // Waits more than one bucket ahead stay out of the heap. With the game clock in bucket
            // 5, a wait due in bucket 6 goes to the heap and one due in bucket 7 is set aside.
            if ((t.due >> kFarShift) > (game_ticks >> kFarShift) + 1) {
                scaled_far_[t.due >> kFarShift].push_back(t);
            } else {
                scaled_heap_.push_back(t);
                std::push_heap(scaled_heap_.begin(), scaled_heap_.end(), std::greater<>{});
            }
        }
            break;
        case detail::WaitKind::Real:
            real_heap_.push_back({real_ticks + std::max<Ticks>(p.wait_ticks, 0), wait_seq_++, slot, gen, frame});
            std::push_heap(real_heap_.begin(), real_heap_.end(), std::greater<>{});
            break;
        case detail::WaitKind::NextFrame: next_frame_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::EndOfFrame: end_of_frame_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::Until: until_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::None: break;
    }
}

void World::run_heap(std::vector<Timed>& heap, Ticks now) {
    // Pop everything due first, then resume: a routine that waits again lands back in the heap
    // and cannot run twice in one frame.
    std::vector<Timed>& due = due_batch_;
    // Both batches are members that get cleared on entry, so run_heap must not be entered again
    // from a resumed routine.
    std::vector<Timed>& held = held_batch_;
    due.clear();
    held.clear();
    while (!heap.empty() && heap.front().due <= now) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
        Timed t = heap.back();
        heap.pop_back();
        // Stopping a routine leaves its wait in the heap; it is thrown away here once due.
        if (!slot_valid(t.slot, t.generation)) continue;
        (t.frame == frame ? held : due).push_back(t);
    }
    // Put back only after the loop above, which would otherwise pop the same entries forever.
    for (const Timed& t : held) {
        heap.push_back(t);
        std::push_heap(heap.begin(), heap.end(), std::greater<>{});
    }
    for (const Timed& t : due) resume(t.slot, t.generation);
}

void World::run_due_routines() {
    // Uses the same limit as schedule: bucket 7 moves into the heap once the clock reaches bucket
    // 6, before anything in it can be due.
    while (!scaled_far_.empty() && scaled_far_.begin()->first <= (game_ticks >> kFarShift) + 1) {
        for (const Timed& t : scaled_far_.begin()->second) {
            scaled_heap_.push_back(t);
            std::push_heap(scaled_heap_.begin(), scaled_heap_.end(), std::greater<>{});
        }
        scaled_far_.erase(scaled_far_.begin());
    }
    run_heap(scaled_heap_, game_ticks);
    run_heap(real_heap_, real_ticks);
    if (!next_frame_.empty()) {
        std::vector<Waiting>& batch = next_frame_batch_;
        // After the swap, a resumed routine that waits for the next frame lands in next_frame_ and
        // not in the list being walked.
        batch.swap(next_frame_);
        for (const Waiting& w : batch) {
            if (w.frame == frame) next_frame_.push_back(w);
            else resume(w.slot, w.generation);
        }
        batch.clear();
    }
    if (!until_.empty()) {
        std::vector<Waiting> batch;
        batch.swap(until_);
        for (const Waiting& w : batch) {
            // Checked before the promise is touched, since an earlier routine in this batch may
            // have stopped this one and destroyed its frame.
            if (!slot_valid(w.slot, w.generation)) continue;
            bool ready = false;
            if (w.frame != frame) {
                auto& pr = routines_[w.slot].h.promise();
                try {
                    // A missing condition counts as met. One that throws is reported and ends its
                    // routine, while the rest of the batch goes on.
                    ready = !pr.until || pr.until();
                } catch (...) {
                    detail::report_callback_failure(routines_[w.slot].owner, "until");
                    finish_routine(w.slot);
                    continue;
                }
            }
            if (ready) resume(w.slot, w.generation);
            else until_.push_back(w);
        }
    }
    // Delayed calls: one pass over what is due now; calls scheduled by these calls wait a frame.
    std::vector<Invoke> due;
    for (auto it = invokes_.begin(); it != invokes_.end() && it->first <= game_ticks;) {
        if (it->second.frame == frame) {
            ++it;
            continue;
        }
        due.push_back(std::move(it->second));
        it = invokes_.erase(it);
    }
    // Run only after the walk over invokes_, because an operation may add or cancel delayed calls.
    // A call whose target is gone is skipped.
    for (Invoke& inv : due)
        if (Component* c = inv.target.get()) call_operation(*c, inv.op);
}

// There is no frame check here, so a wait made earlier in this frame ends in it. A routine that
// waits for the end of frame again goes into the emptied list and runs at the next call.
void World::run_end_of_frame_routines() {
    std::vector<Waiting> batch;
    batch.swap(end_of_frame_);
    for (const Waiting& w : batch) resume(w.slot, w.generation);
}

// The operation is looked up now, so a misspelt name is logged where the call is made. A negative
// delay counts as 0, and even then the call waits for a later frame.
void World::invoke(Component& c, std::string_view op, Ticks delay) {
    if (!c.type().op(op)) {
        log::error("Delayed call of unknown operation ", op, " on ", c.type().name);
        return;
    }
    invokes_.emplace(game_ticks + std::max<Ticks>(delay, 0), Invoke{Ref<Component>(&c), std::string(op), frame});
}

// Removes every pending call of this operation on the component, not just the earliest.
void World::cancel_invoke(Component& c, std::string_view op) {
    Ref<Component> r(&c);
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        if (it->second.target == r && it->second.op == op) it = invokes_.erase(it);
        else ++it;
    }
}

bool World::is_invoking(const Component& c, std::string_view op) const {
    for (auto& [due, inv] : invokes_)
        if (inv.target.id() == c.handle() && inv.op == op) return true;
    return false;
}

}  // namespace engine
}  // namespace gs
