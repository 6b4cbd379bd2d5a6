// The frame function: the one place that writes the frame order.
#include <algorithm>

#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/ui/layout.h"

namespace gs::engine {

namespace {
// A frame that falls this many fixed steps behind drops the rest of its backlog: catching up in
// full would make the next frame later still, and the one after that, without end.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

Ticks clamp_real_step(Ticks measured, Ticks target_step) {
    return std::clamp<Ticks>(measured, 0, std::max(kMaxRealStep, target_step));
}

void Engine::run_frame() { frame(step_); }

void Engine::run_frame(Ticks step) { frame(clamp_real_step(step, step_)); }

// The frame, in the one order every behaviour relies on.
void Engine::frame(Ticks step) {
    // The app has ended: no frame runs after the one that asked to quit.
    if (app_.quit) return;
    World& w = *world_;
    w.advance_time(step);
    // 1. input
    input_.begin_frame();
    ui_->process_input(input_);
    ads_.begin_frame(w.real_ticks);
    pace_pictures(w.real_ticks);
    web_.begin_frame(w.real_ticks);
    // 2. fixed steps: physics, then its events (in the hooks), then fixed_update
    int steps = 0;
    while (w.fixed_accumulator >= w.fixed_step && steps < kMaxFixedStepsPerFrame) {
        w.fixed_accumulator -= w.fixed_step;
        ++steps;
        if (physics_) physics_->step(static_cast<float>(to_seconds(w.fixed_step)));
        w.run_fixed_updates();
    }
    if (steps == kMaxFixedStepsPerFrame) w.fixed_accumulator = 0;
    // 3. pending starts, 4. update, 5. routines and delayed calls, 6. late update
    w.run_starts();
    w.run_updates();
    w.scheduler().run_due();
    w.run_late_updates();
    // 7. render: into the attached backend; headless runs attach none and draw nothing
    if (backend_) {
        draw_into(*backend_);
        drawn_frame_ = w.frame;
    }
    end_of_frame();
    if (after_frame_) after_frame_();
}

void Engine::end_of_frame() {
    // 8. end of frame: end-of-frame waits, destroys, then the requested scene load
    World& w = *world_;
    w.scheduler().run_end_of_frame();
    w.flush_destroys();
    if (w.has_pending_load()) {
        std::string name = w.take_pending_load();
        load_scene_now(name);
    }
    analytics_.flush();
    // A failed commit keeps its values and is retried, backing off so that a broken disk does not
    // log an error every frame.
    // The frame that quits commits whatever is waiting: there is no later frame to retry in.
    if (prefs_->dirty() && (w.frame >= next_commit_frame_ || app_.quit)) {
        if (prefs_->commit()) {
            commit_backoff_ = 1;
        } else {
            next_commit_frame_ = w.frame + commit_backoff_;
            commit_backoff_ = std::min<int64_t>(commit_backoff_ * 2, 600);
        }
    }
}

void Engine::run_frames(int64_t n) {
    for (int64_t i = 0; i < n && !app_.quit; ++i) run_frame();
}

}  // namespace gs::engine
