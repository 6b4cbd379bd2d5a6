#pragma once
// Pictures of the window to PNG files.
#include <string>

#include "render/frame.h"

namespace gs::desktop {

/// Turns a picture upside down in place (GL reads bottom row first).
void flip_rows(render::Picture& p);
/// Writes 8-bit RGB; false and the reason in `error`.
bool write_png(const std::string& path, const render::Picture& p, std::string* error);

}  // namespace gs::desktop
