#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, its events turned into the game's
// input, and the loop that runs the engine in real time at the target frame rate.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/settings.h"
#include "platform/time.h"
#include "render/frame.h"

namespace gs::engine {
class Engine;
class InputService;
}  // namespace gs::engine

namespace gs::desktop {

struct WindowOptions {
    int width = 1280, height = 720;  // pixels at the start; the window is resizable
    std::string title = "Gigastomp";
    /// Frames per second the loop keeps to (with vsync on, at most the monitor's rate as well).
    int fps = 60;
    /// `fps` was chosen on the command line, so the game's own target rate does not replace it.
    bool fps_given = false;
    /// Where F12 writes its screenshots (the data dir).
    std::string screenshot_dir;
    /// --mute: no sound device is opened, so the window's run is silent.
    bool mute = false;
    /// The player's settings: vsync, the pause on focus loss, the keys.
    DesktopSettings settings;
    /// Where the window was when it last closed (its size and place replace width and height, and
    /// a place off every display is left to the centre); none on the first run.
    std::optional<WindowPlacement> placement;
    /// The application id: the window's class (X11) and app id (Wayland), as the desktop entry
    /// and the icon are named.
    std::string app_id = "org.gigastomp.game";
    /// The buttons (object paths) pressed when the window loses focus and when it gets it back, as
    /// a person would press them (settings.pause_on_focus_loss); "" presses none.
    std::string pause_button, resume_button;
};

/// Frames per second the window keeps to: the game's target rate (`game_target`, > 0 once the game
/// set one) over the options' default, unless the options' rate was chosen on the command line.
int paced_fps(const WindowOptions& options, int game_target);

class Window {
public:
    /// Opens the window with its context current on this thread; null and the reason in `error`
    /// when there is no display or no OpenGL 3.3 core.
    static std::unique_ptr<Window> open(const WindowOptions& opts, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Takes the window's events and gives what they mean to `input` for the next frame: keys,
    /// the stick, pointers, the screen's size; F11 and F12 are handled here.
    void pump(engine::InputService& input);
    /// The renderer over the window's context.
    render::Backend& backend();
    /// Draws a frame into the window (shown at the next present).
    void draw(const render::FrameDesc& frame);
    /// Shows the frame drawn, the sky alone when nothing drew since the last present; an F12
    /// since then first writes it out.
    void present();
    /// Writes a PNG of the frame drawn and not yet shown into the screenshot dir, named by the
    /// local time; its path, or "" (logged).
    std::string screenshot();
    /// The window was closed by its user.
    bool closed() const;
    /// The drawable size in pixels.
    int width() const;
    int height() const;
    bool fullscreen() const;
    /// Vsync was asked for and the driver took it.
    bool vsync() const;
    /// The refresh rate of the display the window is on; 0 when it does not say.
    int display_hz() const;
    void toggle_fullscreen();
    /// Its place and windowed size now, and whether it is in full screen (what to remember).
    WindowPlacement placement() const;
    /// The game was paused when the window lost focus and is waiting for it to come back.
    bool paused_for_focus() const;
    const WindowOptions& options() const;

    struct State;

private:
    explicit Window(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

/// Runs the engine's frames through `window`: each shown in it, its input fed before the next;
/// closing the window ends the app as the game's own quit does. `paced`: frames are held to the
/// window's target rate (a scenario's fixed-step frames, shown at the speed they stand for).
void attach(engine::Engine& engine, Window& window, bool paced = false);
/// Undoes attach (before the window goes away).
void detach(engine::Engine& engine);

/// Plays from the first scene in real time until the window is closed or the game quits; exit code.
int play(engine::Engine& engine, Window& window);

/// Real time between two frames in ticks, saturating far beyond any step a frame takes.
Ticks to_frame_ticks(std::chrono::steady_clock::duration d);

}  // namespace gs::desktop
