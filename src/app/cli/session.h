#pragma once
// Headless play sessions: `play` on a machine without a display, and `autoplay`.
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

}  // namespace gs::cli
