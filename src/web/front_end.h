#pragma once
// The browser front end: the page's canvas with a WebGL2 context, its events (touches as pointers
// with ids, the mouse, keys by code, gamepads) turned into the game's input, the frames run on the page's
// animation frames, and what the game asked of the device (links, the share sheet, the quit)
// carried out by the page. The counterpart of src/desktop/ over Emscripten's html5.h.
#include <string>

namespace gs::engine {
struct EngineOptions;
}

namespace gs::web_front {

/// Plays from the first scene in the page's canvas ("#canvas"); returns at once, the frames run on
/// the page's animation frames until the game quits. False and the reason in `error` when WebGL2
/// is not there.
bool play_in_page(const engine::EngineOptions& opts, bool mute, std::string* error);

}  // namespace gs::web_front
