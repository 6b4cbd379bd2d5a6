#pragma once
// Headless play sessions: `play` on a machine without a display, and `autoplay`.
#include "engine/engine.h"

namespace gs::app {

struct SessionOptions {
    bool die = false;
};

/// Plays the gameplay scene headless through a person's inputs and prints a summary; exit code.
int run_autoplay(const engine::EngineOptions& opts, const SessionOptions& session);

}  // namespace gs::app
