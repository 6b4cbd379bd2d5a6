#pragma once
// What a desktop player sets once and expects kept: vsync, pausing when the window loses focus and
// the keys (a small text file the player edits, written with the defaults on the first run), and
// where the window was (a file of state the game writes when its window closes). Pure values and
// text, so every rule is testable without a window.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/input_map.h"

namespace gs::desktop {

/// One action the keyboard can do and the keys (SDL scancodes) that do it.
struct KeyBinding {
    std::string setting;  // its name in the file: "stick.up", "key.Space"
    KeyAction action;     // a stick direction or a game key (the name points into static text)
    std::vector<int> scancodes;
};

struct DesktopSettings {
    bool vsync = true;
    bool pause_on_focus_loss = true;
    std::vector<KeyBinding> keys = default_keys();

    /// The keys as they are without a settings file: W A S D and the arrows, Space, 1, 2, E, F,
    /// Escape and the others the game reads.
    static std::vector<KeyBinding> default_keys();
};

/// The settings file's text for `s`, with a comment on each setting (what the first run writes).
std::string format_settings(const DesktopSettings& s);

/// Reads a settings file's text over the defaults: `NAME = VALUE` lines, `#` comments. A line that
/// cannot be read (an unknown setting, a value that is not on/off, a key name SDL does not know)
/// keeps that setting's default and adds a message naming `file`, its line and what was wrong
/// to `problems`. An action given keys in the file loses its default ones, and a key the file gives
/// to one action is taken from the defaults of the others; a key the file gives to two actions
/// does the first (and is named in `problems`).
DesktopSettings parse_settings(const std::string& text, const std::string& file, std::vector<std::string>* problems);

/// The action of each key under these bindings.
class KeyMap {
public:
    explicit KeyMap(const std::vector<KeyBinding>& keys = DesktopSettings::default_keys());
    KeyAction action(int scancode) const;

private:
    std::map<int, KeyAction> by_scancode_;
};

/// Where the window was and how big, in screen coordinates, when it was last closed; the size is
/// the windowed one even when it closed in full screen.
struct WindowPlacement {
    int x = 0, y = 0;
    int width = 1280, height = 720;
    bool fullscreen = false;
};

std::string format_placement(const WindowPlacement& p);
/// Nothing when the text is not a whole placement (a cut or edited file is ignored, not half used).
std::optional<WindowPlacement> parse_placement(const std::string& text);

}  // namespace gs::desktop
