/*
 * Converts the player's settings and the window's placement to and from text, and builds the
 * lookup from key to action. The two readers share a line format but treat errors differently:
 * parse_settings starts from the defaults, reports a bad line and carries on, while
 * parse_placement gives up at the first fault. Key bindings are settled in two passes, first the
 * lines of the file in order, then the defaults of actions the file left alone, and a KeyMap turns
 * the result into one action per scancode.
 */
#include "desktop/settings.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace gs::desktop {

namespace {

std::string trim(const std::string& s) {
    // Carriage returns count as blanks, so a file with Windows line ends reads the same.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::optional<bool> on_off(const std::string& v) {
    if (v == "on" || v == "true" || v == "yes" || v == "1") return true;
    if (v == "off" || v == "false" || v == "no" || v == "0") return false;
    return std::nullopt;
}

std::string key_names(const std::vector<int>& scancodes) {
    std::string out;
    for (int code : scancodes) {
        if (!out.empty()) out += ", ";
        out += SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    }
    return out;
}

KeyBinding stick(const char* setting, int dx, int dy, std::vector<int> codes) {
    return {setting, {KeyAction::Kind::Stick, dx, dy, {}}, std::move(codes)};
}

// The action keeps only a view of `name`, so the text must outlive the binding; the callers pass
// literals.
KeyBinding game_key(const char* setting, std::string_view name, std::vector<int> codes) {
    return {setting, {KeyAction::Kind::Key, 0, 0, name}, std::move(codes)};
}

}  // namespace

// The order matters: format_settings writes the actions in it, and KeyMap lets the earlier one win
// a shared key. No two defaults share one.
std::vector<KeyBinding> DesktopSettings::default_keys() {
    return {
        stick("stick.up", 0, 1, {SDL_SCANCODE_W, SDL_SCANCODE_UP}),
        stick("stick.down", 0, -1, {SDL_SCANCODE_S, SDL_SCANCODE_DOWN}),
        stick("stick.left", -1, 0, {SDL_SCANCODE_A, SDL_SCANCODE_LEFT}),
        stick("stick.right", 1, 0, {SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}),
        game_key("key.Space", "Space", {SDL_SCANCODE_SPACE}),
        game_key("key.1", "1", {SDL_SCANCODE_1}),
        game_key("key.2", "2", {SDL_SCANCODE_2}),
        game_key("key.E", "E", {SDL_SCANCODE_E}),
        game_key("key.F", "F", {SDL_SCANCODE_F}),
        game_key("key.C", "C", {SDL_SCANCODE_C}),
        game_key("key.V", "V", {SDL_SCANCODE_V}),
        game_key("key.Q", "Q", {SDL_SCANCODE_Q}),
        game_key("key.L", "L", {SDL_SCANCODE_L}),
        game_key("key.U", "U", {SDL_SCANCODE_U}),
        game_key("key.M", "M", {SDL_SCANCODE_M}),
        // The phone's back button, as a keyboard with one sends it.
        game_key("key.Escape", "Escape", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}),
    };
}

std::string format_settings(const DesktopSettings& s) {
    std::ostringstream out;
    out << "# Gigastomp's desktop settings: NAME = VALUE, '#' starts a comment. The game wrote this file\n"
           "# with its defaults on the first run and only reads it since; edit it and start the game again.\n"
           "\n"
           "# Show each frame at the monitor's refresh (on or off; --vsync and --no-vsync for one run).\n"
        << "vsync = " << (s.vsync ? "on" : "off") << "\n"
        << "# Pause the game when its window loses focus, as the pause button does, and go on on return.\n"
        << "pause-on-focus-loss = " << (s.pause_on_focus_loss ? "on" : "off") << "\n"
        << "\n"
           "# Keys, by the names SDL gives them (W, Up, Space, Left Shift, Keypad 8, ...), several separated\n"
           "# by commas. An action given here loses its default keys.\n"
           "# The stick: walking and turning.\n";
    for (const KeyBinding& k : s.keys) {
        // The heading for the game's keys hangs on this entry, so it stands in the right place
        // only while key.Space follows the stick directions and comes before the other keys.
        if (k.setting == "key.Space")
            out << "# The game's keys: Space attacks, 1 and 2 the abilities, E heals (and flies up), F picks up,\n"
                   "# Escape is the back key (it pauses a mission); C and V the spectator views, Q flies down,\n"
                   "# L lets the cursor go, U the lookout, M restarts the effect.\n";
        out << k.setting << " = " << key_names(k.scancodes) << "\n";
    }
    return out.str();
}

DesktopSettings parse_settings(const std::string& text, const std::string& file, std::vector<std::string>* problems) {
    DesktopSettings s;
    auto problem = [&](int line, const std::string& what) {
        if (problems) problems->push_back(file + ":" + std::to_string(line) + ": " + what);
    };
    std::map<int, std::string> given;  // keys the file gave to an action, and to which
    std::set<std::string> actions_given;
    std::istringstream in(text);
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::string l = trim(raw.substr(0, raw.find('#')));
        if (l.empty()) continue;
        const size_t eq = l.find('=');
        if (eq == std::string::npos) {
            problem(line, "expected NAME = VALUE, got '" + l + "'");
            continue;
        }
        const std::string name = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
        if (name == "vsync" || name == "pause-on-focus-loss") {
            auto v = on_off(value);
            if (!v) {
                problem(line, name + " is on or off, not '" + value + "'");
                continue;
            }
            (name == "vsync" ? s.vsync : s.pause_on_focus_loss) = *v;
            continue;
        }
        auto binding =
            std::find_if(s.keys.begin(), s.keys.end(), [&](const KeyBinding& k) { return k.setting == name; });
        if (binding == s.keys.end()) {
            problem(line, "unknown setting '" + name + "'");
            continue;
        }
        if (actions_given.count(name)) problem(line, name + " is given twice: this line replaces the first");
        std::vector<int> codes;
        // The keys are gathered apart from the binding, so one unknown name drops the whole line
        // without leaving half of it applied or claiming any key.
        bool ok = true;
        std::istringstream names(value);
        for (std::string key; std::getline(names, key, ',');) {
            key = trim(key);
            // Empty names are skipped, so a stray comma does no harm, and a line with nothing
            // after '=' leaves the action with no keys at all.
            if (key.empty()) continue;
            const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str());
            if (code == SDL_SCANCODE_UNKNOWN) {
                problem(line, "'" + key + "' is no key SDL knows (" + name + " keeps its keys)");
                ok = false;
                break;
            }
            // A key claimed by another action is only left out, and the rest of the line still
            // counts. The name check lets a repeated line for the same action use its own keys
            // again.
            if (auto owner = given.find(code); owner != given.end() && owner->second != name) {
                problem(line, "'" + key + "' is already given to " + given.at(code) + " above; it stays there");
                continue;
            }
            // A key named twice on one line is kept once.
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        }
        if (!ok) continue;
        binding->scancodes = codes;
        actions_given.insert(name);
        for (int code : codes) given.emplace(code, name);
    }
    // A key the file gave to one action no longer does another's default.
    for (KeyBinding& k : s.keys) {
        // This waits until all lines are read, since a later line may claim a key. With just
        // "key.Q = E" in the file, key.Q gets E and key.E is left with no key; with "key.C = Up",
        // stick.up keeps W.
        if (actions_given.count(k.setting)) continue;
        std::erase_if(k.scancodes, [&](int code) { return given.count(code) > 0; });
    }
    return s;
}

KeyMap::KeyMap(const std::vector<KeyBinding>& keys) {
    for (const KeyBinding& k : keys)
        for (int code : k.scancodes) by_scancode_.try_emplace(code, k.action);
}

KeyAction KeyMap::action(int scancode) const {
    auto it = by_scancode_.find(scancode);
    // An unbound key gives a default KeyAction, whose kind is None.
    return it == by_scancode_.end() ? KeyAction{} : it->second;
}

std::string format_placement(const WindowPlacement& p) {
    std::ostringstream out;
    out << "# Where Gigastomp's window was when it last closed; written by the game.\n"
        << "x = " << p.x << "\ny = " << p.y << "\nwidth = " << p.width << "\nheight = " << p.height
        << "\nfullscreen = " << (p.fullscreen ? "on" : "off") << "\n";
    return out.str();
}

std::optional<WindowPlacement> parse_placement(const std::string& text) {
    WindowPlacement p;
    std::set<std::string> seen;
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        std::string l = trim(raw.substr(0, raw.find('#')));
        if (l.empty()) continue;
        const size_t eq = l.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string name = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
        if (name == "fullscreen") {
            auto v = on_off(value);
            if (!v) return std::nullopt;
            p.fullscreen = *v;
        } else {
            int* field = name == "x"        ? &p.x
                         : name == "y"      ? &p.y
                         : name == "width"  ? &p.width
                         : name == "height" ? &p.height
                                            : nullptr;
            if (!field) return std::nullopt;
            // stoi stops at the first character that is no digit, so "640px" would pass as 640;
            // comparing the count used, 3, with the length, 5, turns it down. Text without a
            // number, or one too large for an int, throws instead.
            size_t used = 0;
            try {
                *field = std::stoi(value, &used);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (used != value.size()) return std::nullopt;
        }
        seen.insert(name);
    }
    // Names are counted once each, so a repeated line cannot stand in for a missing one: all five
    // must be there. Of repeated lines, the last value holds.
    if (seen.size() != 5) return std::nullopt;
    // Only the size is limited, to 64 to 32768 each way. The position may be negative, as it can
    // be on a monitor left of or above the main one.
    if (p.width < 64 || p.height < 64 || p.width > 32768 || p.height > 32768) return std::nullopt;
    return p;
}

}  // namespace gs::desktop
