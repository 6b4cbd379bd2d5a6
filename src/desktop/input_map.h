#pragma once
// How desktop devices speak the game's language: scancodes, gamepad buttons and sticks mapped onto
// the named axes and keys the game reads. Pure values, so every mapping is testable without a
// window; window.cpp feeds them from SDL's events.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::engine {
class InputService;
}

namespace gs::desktop {

inline constexpr std::string_view kHorizontal = "Horizontal";
inline constexpr std::string_view kVertical = "Vertical";

/// What one physical key does: pushes the stick one way, or stands for a named key.
struct KeyAction {
    enum class Kind { None, Stick, Key };
    Kind kind = Kind::None;
    int dx = 0, dy = 0;     // Stick: -1, 0 or 1 each (y up)
    std::string_view name;  // Key
};

/// By scancode (SDL_Scancode values), so the keyboard layout does not matter: the default keys
/// (DesktopSettings::default_keys; a player's own are a KeyMap of settings.h).
KeyAction key_action(int scancode);
/// By SDL mouse button (SDL_BUTTON_LEFT...): the game's pointer button index (0 primary,
/// 1 secondary, 2 middle), or -1.
int pointer_button_index(int sdl_button);
/// By SDL_GameControllerButton value; "" for a button the game has no use for.
std::string_view gamepad_key(int button);
/// A gamepad stick's raw value (-32768..32767) as -1..1, 0 inside the dead zone (a share of full
/// travel) and rescaled beyond it, so the stick starts from 0 at the zone's edge.
float stick_value(int raw, float dead_zone);
inline constexpr float kStickDeadZone = 0.2f;

/// The stick given by held keys. Writes the axes only while a key is held or just changed, so a
/// released keyboard leaves the on-screen stick (or a gamepad) in charge.
class KeyStick {
public:
    /// A direction key went down or up (repeats and unknown releases are harmless).
    void set(int scancode, int dx, int dy, bool down);
    float horizontal() const;
    float vertical() const;
    /// Once per frame: the axes to write, if any.
    std::optional<std::array<float, 2>> take();

private:
    std::map<int, std::array<int, 2>> held_;
    bool changed_ = false;
};

/// A gamepad's left stick, under the same rule as KeyStick: written while pushed out of the dead
/// zone, and once more when it comes back.
class PadStick {
public:
    void set_raw(int axis, int raw);  // axis 0: x, 1: y (SDL's: down is positive)
    std::optional<std::array<float, 2>> take();

private:
    std::array<int, 2> raw_{};
    bool was_active_ = false;
};

/// Named keys from any number of devices: down while one of them holds it. A press and release that
/// both arrive before a frame starts still give that frame its press; the release follows a frame
/// later, so a quick tap is never lost.
class KeyFeed {
public:
    void press(std::string_view name);
    void release(std::string_view name);
    /// Before each frame: hands the changes to the input service.
    void flush(engine::InputService& input);
    bool held(std::string_view name) const;

private:
    std::map<std::string, int, std::less<>> holders_;
    std::map<std::string, bool, std::less<>> pressed_this_frame_;
    std::vector<std::string> changed_;
    std::vector<std::string> late_releases_;
};

/// Touch fingers as pointer ids 1.. (0 is the mouse): the lowest free id, reused once its finger lifts.
class FingerIds {
public:
    /// The id of a finger that went down (its id so far when it is already down).
    int down(int64_t finger);
    /// The id of a known finger, or -1.
    int find(int64_t finger) const;
    /// Frees the finger's id and returns it, or -1.
    int up(int64_t finger);

private:
    std::map<int64_t, int> ids_;
};

}  // namespace gs::desktop
