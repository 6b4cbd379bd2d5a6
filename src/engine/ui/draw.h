#pragma once
// The UI as quads for a backend: every active canvas, world-anchored ones (health bars) first.
#include "render/frame.h"

namespace gs::engine {

class UiSystem;

/// Appends the UI's quads for a width × height target to `desc.ui` and points `desc.glyphs` at the
/// glyph atlas. World-space canvases are placed through `desc.camera`, so fill that first.
void append_ui(UiSystem& ui, int width, int height, render::FrameDesc& desc);

}  // namespace gs::engine
