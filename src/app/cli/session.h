#pragma once
// Headless play sessions: `play` on a machine without a display, and `autoplay`.
#include <memory>
#include <string>

#include "engine/engine.h"

namespace gs::cli {

struct SessionOptions {
    bool die = false;
    bool reject_consent = false;
    /// Where autoplay leaves PNGs of the moments worth seeing; empty: none.
    std::string pictures_dir;
};

/// Plays a whole run headless, from the first scene to the quit, through a person's inputs and prints a summary; exit
/// code.
int run_autoplay(const engine::EngineOptions& opts, const SessionOptions& session);

/// The same run a frame at a time, for a caller that must return to its own loop between frames
/// (the browser's event loop delivers web answers and timers only then).
class AutoplayRun {
public:
    AutoplayRun(const engine::EngineOptions& opts, const SessionOptions& session);
    ~AutoplayRun();
    AutoplayRun(const AutoplayRun&) = delete;
    AutoplayRun& operator=(const AutoplayRun&) = delete;
    /// Plays one frame; false once the run is over or could not start.
    bool step();
    /// Prints the summary; the exit code (as run_autoplay's).
    int finish();
    engine::Engine& engine();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace gs::cli
