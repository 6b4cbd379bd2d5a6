// The frame function: the one place that writes the frame order.
#include <algorithm>
#include <thread>

#include "device/app/app_services.h"
#include "engine/engine.h"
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

FrameTimes Engine::frame_times() const { return {world_->frame, world_->real_ticks, service<AppServices>().quit}; }

// The frame, in the one order every behaviour relies on.
void Engine::frame(Ticks step) {
    // The app has ended: no frame runs after the one that asked to quit.
    if (get<AppServices>().quit) return;
    World& w = *world_;
    const Ticks real_before = w.real_ticks;
    w.advance_time(step);
    // 1. input: the front end's events, then the UI's pointers and keys; real-time pacing while a
    //    service waits on real time; then each device service takes what arrived (ads due, web
    //    answers)
    input_.begin_frame();
    ui_->process_input(input_);
    pace_real_time(real_before);
    devices_.frame_start(frame_times());
    // 2. fixed steps: physics, then its events (in the hooks), then fixed_update
    int steps = 0;
    while (w.fixed_accumulator >= w.fixed_step && steps < kMaxFixedStepsPerFrame) {
        w.fixed_accumulator -= w.fixed_step;
        ++steps;
        if (PhysicsWorld* p = physics_.made()) p->step(static_cast<float>(to_seconds(w.fixed_step)));
        w.run_fixed_updates();
    }
    if (steps == kMaxFixedStepsPerFrame) w.fixed_accumulator = 0;
    // 3. pending starts, 4. update, 5. routines and delayed calls, 6. late update
    w.run_starts();
    w.run_updates();
    w.scheduler().run_due();
    w.run_late_updates();
    // 7. render: into the attached backend; headless runs attach none and draw nothing
    graphics_.draw_frame(w.frame);
    end_of_frame();
    if (after_frame_) after_frame_();
}

void Engine::end_of_frame() {
    // 8. end of frame: end-of-frame waits, destroys, the requested scene load, then each device
    //    service writes out what the frame left (analytics lines), and the preferences set during
    //    the frame are committed together
    World& w = *world_;
    w.scheduler().run_end_of_frame();
    w.flush_destroys();
    if (w.has_pending_load()) {
        std::string name = w.take_pending_load();
        load_scene_now(name);
    }
    const FrameTimes t = frame_times();
    devices_.frame_end(t);
    commit_prefs(t.quitting);
    note_real_time_waits(w.real_ticks);
}

// A failed commit keeps its values and is retried, backing off so that a broken disk does not log
// an error every frame. The frame that quits commits whatever is waiting: there is no later frame
// to retry in.
void Engine::commit_prefs(bool quitting) {
    if (!prefs_->dirty() || (world_->frame < next_commit_frame_ && !quitting)) return;
    if (prefs_->commit()) {
        commit_backoff_ = 1;
    } else {
        ++refused_commits_;
        next_commit_frame_ = world_->frame + commit_backoff_;
        commit_backoff_ = std::min<int64_t>(commit_backoff_ * 2, 600);
    }
}

// A headless run goes faster than real time, but a web request or a picture on its way to disk
// takes real time: from the frame that started one until none is left, frames advance no faster
// than real time, so a routine that waits for it waits as many frames as it would on a phone, and
// a time-out means what it says.
void Engine::note_real_time_waits(Ticks game_now) {
    if (!graphics_.writing() && !devices_.waits_on_real_time()) {
        pacing_ = false;
    } else if (!pacing_) {
        pacing_ = true;
        pace_game_start_ = game_now;
        pace_real_start_ = std::chrono::steady_clock::now();
    }
}

// `real_before` is the game's real clock before this frame's step: a wait that began between
// frames (a request made outside the frame) counts from there.
void Engine::pace_real_time(Ticks real_before) {
    note_real_time_waits(real_before);
    if (!pacing_) return;
    const Ticks now_game = world_->real_ticks;
    const auto now = std::chrono::steady_clock::now();
    const auto due = pace_real_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(to_seconds(now_game - pace_game_start_)));
    if (due > now) std::this_thread::sleep_until(due);
}

void Engine::run_frames(int64_t n) {
    for (int64_t i = 0; i < n && !get<AppServices>().quit; ++i) run_frame();
}

}  // namespace gs::engine
