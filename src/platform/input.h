#pragma once
// Named input axes and keys, as a person gives them (touch controls, keyboard, the bot), and the
// pointer: its motion, its buttons, the touches on the screen and the cursor lock.
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace gs::input {

/// -1..1; 0 for an axis never given. "Mouse X" and "Mouse Y" are the pointer's motion of this
/// frame (a tenth per pixel, x right and y up) and are not bounded.
float axis(std::string_view name);
/// The axis without filtering. Sticks and keys are given unfiltered already, and a pointer's motion
/// has nothing to smooth, so this reads as axis() does.
float axis_raw(std::string_view name);
bool key(std::string_view name);
/// Pressed this frame.
bool key_down(std::string_view name);
/// Released this frame.
bool key_up(std::string_view name);
/// Queues a change that takes effect at the start of the next frame. For "Mouse X" and "Mouse Y"
/// the value is added to the next frame's motion, and lasts that frame only.
void set_axis(std::string_view name, float value);
void set_key(std::string_view name, bool down);

/// Axis units per pixel of pointer motion.
inline constexpr float kPointerAxisPerPixel = 0.1f;
/// 0 the primary (left), 1 the secondary (right), 2 the middle pointer button.
bool pointer_button(int button);
/// Queues a button change for the next frame.
void set_pointer_button(int button, bool down);

/// A finger on the screen (pointers other than the mouse), in pixels from the bottom-left corner.
struct Touch {
    int id = 0;
    Vec2 position;
    /// Movement since the previous frame.
    Vec2 delta;
};
/// The fingers down at this frame, in the order they went down.
const std::vector<Touch>& touches();

enum class CursorLock { None, Locked, Confined };
/// None releases the cursor; Locked holds it at the window's centre and hides it.
void set_cursor_lock(CursorLock mode);
CursorLock cursor_lock();

}  // namespace gs::input
