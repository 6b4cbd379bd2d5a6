#pragma once
// Pictures of the running game: draw the current state and write it as PNG, off the game thread.
#include <string>

#include "engine/engine.h"

namespace gs::cli {

/// Where a picture named `file` goes: a relative name under the data dir's screenshots/ folder
/// (the working folder when the run has none).
std::string picture_path(const engine::Engine& engine, const std::string& file);

/// Draws the current state now (into the attached backend, or an offscreen one) and writes it as
/// PNG to `path`, waiting for the file; false and why in `error`.
bool take_picture(engine::Engine& engine, const std::string& path, std::string* error);

}  // namespace gs::cli
