#pragma once
// Input as the frame sees it: what was given during a frame takes effect at the start of the next,
// so every behaviour of a frame reads the same state.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gs::engine {

/// A mouse button or a touch, in screen pixels from the top left; `id` tells touches apart (the
/// mouse is 0).
struct PointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    int id = 0;
    float x = 0, y = 0;
};

/// The screen the game is shown on: its size in pixels and its density in dots per inch.
struct Screen {
    int width = 1280, height = 720;
    float dpi = 96;
};

class InputService {
public:
    float axis(std::string_view name) const;
    bool key(std::string_view name) const;
    bool key_down(std::string_view name) const;
    bool key_up(std::string_view name) const;
    /// Clamped to -1..1.
    void set_axis(std::string_view name, float value);
    void set_key(std::string_view name, bool down);
    /// Sets an axis for the frame under way (the UI's sticks, read in the frame's first step).
    void set_axis_now(std::string_view name, float value);
    /// Queues a pointer event for the next frame, in the order given.
    void push_pointer(PointerEvent e) { pending_pointers_.push_back(e); }
    /// The pointer events of this frame, oldest first.
    const std::vector<PointerEvent>& pointer_events() const { return pointers_; }
    const Screen& screen() const { return screen_; }
    void set_screen(Screen s) { screen_ = s; }
    /// The frame's first step: queued changes become current, presses and releases of this frame are marked.
    void begin_frame();

private:
    std::vector<PointerEvent> pointers_, pending_pointers_;
    Screen screen_;
    std::map<std::string, float, std::less<>> axes_, pending_axes_;
    std::map<std::string, bool, std::less<>> keys_, pending_keys_, keys_down_, keys_up_;
};

}  // namespace gs::engine
