#pragma once
// Input as the frame sees it: what was given during a frame takes effect at the start of the next,
// so every behaviour of a frame reads the same state.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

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
    float axis_raw(std::string_view name) const { return axis(name); }
    /// Pointer motion in pixels (x right, y up) for the next frame's "Mouse X" and "Mouse Y".
    void add_pointer_motion(float dx, float dy);
    bool pointer_button(int button) const;
    void set_pointer_button(int button, bool down);
    const std::vector<input::Touch>& touches() const { return touches_; }
    input::CursorLock cursor_lock() const { return cursor_lock_; }
    void set_cursor_lock(input::CursorLock m) { cursor_lock_ = m; }
    /// The frame's first step: queued changes become current, presses and releases of this frame are marked.
    void begin_frame();

private:
    void track_touches();

    std::vector<PointerEvent> pointers_, pending_pointers_;
    Vec2 pending_motion_;                        // axis units
    uint8_t buttons_ = 0, pending_buttons_ = 0;  // bit per button; pending starts from current
    std::vector<input::Touch> touches_;
    input::CursorLock cursor_lock_ = input::CursorLock::None;
    Screen screen_;
    std::map<std::string, float, std::less<>> axes_, pending_axes_;
    std::map<std::string, bool, std::less<>> keys_, pending_keys_, keys_down_, keys_up_;
};

}  // namespace gs::engine
