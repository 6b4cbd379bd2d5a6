#include "desktop/window.h"
#include "desktop/frame_pacer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "desktop/icon.h"
#include "desktop/input_map.h"
#include "device/app/app_services.h"
#include "device/audio/mixer.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "render/png_write.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace gs::desktop {

namespace {

// SDL's D-Bus library and Mesa's GL driver keep some allocations for the life of the process, and
// the driver is unloaded before the leak check runs, so the check would blame our process for what
// its globals held. What they allocate while one of these lives is theirs to keep.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    SystemLibraryAllocations() { __lsan_disable(); }
    ~SystemLibraryAllocations() { __lsan_enable(); }
#else
    ~SystemLibraryAllocations() {}  // user-provided, so a scope holding one is no unused variable
#endif
};

float display_dpi(SDL_Window* w) {
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(w);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) return ddpi;
    return 96;
}

std::string local_stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// The window's identity on the desktop: its class is the application id, which the desktop entry
// names (StartupWMClass) and the icon theme's files carry. SDL 2.26 reads the class from the
// environment when its video starts (a value the user set there stays).
void name_the_application(const WindowOptions& opts) {
    setenv("SDL_VIDEO_X11_WMCLASS", opts.app_id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", opts.app_id.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, opts.title.c_str());
}

// The same drawing the install's hicolor icons are.
void set_icon(SDL_Window* w) {
    IconPixels icon = draw_icon(64);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.size, icon.size, 32, icon.size * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        log::warning("The window's icon could not be made: ", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(w, surface);
    SDL_FreeSurface(surface);
}

// A remembered place is used while some display still shows a good part of the window there (a
// monitor unplugged since would hide it).
bool place_is_shown(const WindowPlacement& p) {
    const SDL_Rect window{p.x, p.y, p.width, p.height};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect bounds{}, shown{};
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_IntersectRect(&window, &bounds, &shown) && shown.w >= 64 &&
            shown.h >= 64)
            return true;
    }
    return false;
}

// Presses a button of the scene as a person would; false when there is none or it cannot be pressed
// now (inactive, not interactable: outside the mission, or a panel already over it).
bool press_button(const std::string& path) {
    if (path.empty()) return false;
    GameObject* o = scene::find(path);
    auto* b = o ? o->get_component<Button>() : nullptr;
    return b && b->press();
}

}  // namespace

struct Window::State {
    WindowOptions opts;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdl_started = false;
    bool closed = false;
    std::unique_ptr<render::Backend> backend;
    bool drawn = false;  // something drew into the window since the last present
    KeyStick key_stick;
    PadStick pad_stick;
    KeyFeed keys;
    FingerIds fingers;
    bool mouse_down = false;
    input::CursorLock cursor = input::CursorLock::None;
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    bool shot_wanted = false;  // F12: the frame about to be shown is written out
    KeyMap keymap;
    WindowPlacement normal;  // the last windowed place and size, what is remembered
    bool paused_for_focus = false;
    bool vsync = false;  // asked for and the driver took it

    ~State() {
        SystemLibraryAllocations theirs;
        for (auto& [id, pad] : pads) SDL_GameControllerClose(pad);
        backend.reset();  // its GL objects go while their context is still there
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        if (sdl_started) SDL_Quit();
    }

    // Window points to drawable pixels (they differ on high-density screens).
    void to_pixels(float& x, float& y) const {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        if (ww > 0 && wh > 0) {
            x *= static_cast<float>(pw) / static_cast<float>(ww);
            y *= static_cast<float>(ph) / static_cast<float>(wh);
        }
    }

    void open_pad(int device) {
        SDL_GameController* pad = SDL_GameControllerOpen(device);
        if (!pad) {
            log::warning("Gamepad ", device, " could not be opened: ", SDL_GetError());
            return;
        }
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (pads.count(id)) {
            SDL_GameControllerClose(pad);
            return;
        }
        pads[id] = pad;
        const char* name = SDL_GameControllerName(pad);
        log::info("Gamepad connected: ", name ? name : "unnamed");
    }

    // ---- the window's events, one kind each, turned into the game's input ----

    // The game's cursor lock, applied when it changes: locked is relative motion with the cursor
    // hidden, confined keeps it inside the window.
    void apply_cursor_lock(input::CursorLock wanted) {
        if (wanted == cursor) return;
        cursor = wanted;
        SDL_SetRelativeMouseMode(cursor == input::CursorLock::Locked ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowGrab(window, cursor == input::CursorLock::Confined ? SDL_TRUE : SDL_FALSE);
    }

    void key(const SDL_KeyboardEvent& k, Window& w) {
        bool down = k.type == SDL_KEYDOWN;
        int code = k.keysym.scancode;
        if (down && !k.repeat && code == SDL_SCANCODE_F11) w.toggle_fullscreen();
        if (down && !k.repeat && code == SDL_SCANCODE_F12) shot_wanted = true;
        KeyAction a = keymap.action(code);
        if (a.kind == KeyAction::Kind::Stick) {
            key_stick.set(code, a.dx, a.dy, down);
        } else if (a.kind == KeyAction::Kind::Key && !k.repeat) {
            if (down) keys.press(a.name);
            else keys.release(a.name);
        }
    }

    void mouse_button(const SDL_MouseButtonEvent& b, engine::InputService& input) {
        if (b.which == SDL_TOUCH_MOUSEID) return;
        bool down = b.type == SDL_MOUSEBUTTONDOWN;
        if (int i = pointer_button_index(b.button); i >= 0) input.set_pointer_button(i, down);
        if (b.button != SDL_BUTTON_LEFT) return;
        if (down == mouse_down) return;
        mouse_down = down;
        float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
        to_pixels(x, y);
        input.push_pointer({down ? engine::PointerEvent::Kind::Down : engine::PointerEvent::Kind::Up, 0, x, y});
    }

    void mouse_motion(const SDL_MouseMotionEvent& m, engine::InputService& input) {
        if (m.which == SDL_TOUCH_MOUSEID) return;
        // Motion counts whether pressed or not (look controls turn on a free mouse); y up.
        input.add_pointer_motion(static_cast<float>(m.xrel), -static_cast<float>(m.yrel));
        // A pointer exists only while pressed, as a finger does.
        if (!mouse_down) return;
        float x = static_cast<float>(m.x), y = static_cast<float>(m.y);
        to_pixels(x, y);
        input.push_pointer({engine::PointerEvent::Kind::Move, 0, x, y});
    }

    void finger(const SDL_TouchFingerEvent& f, const Window& w, engine::InputService& input) {
        // Finger places are 0..1 of the window.
        float x = f.x * static_cast<float>(w.width());
        float y = f.y * static_cast<float>(w.height());
        int id = -1;
        auto kind = engine::PointerEvent::Kind::Move;
        if (f.type == SDL_FINGERDOWN) {
            id = fingers.down(f.fingerId);
            kind = engine::PointerEvent::Kind::Down;
        } else if (f.type == SDL_FINGERUP) {
            id = fingers.up(f.fingerId);
            kind = engine::PointerEvent::Kind::Up;
        } else {
            id = fingers.find(f.fingerId);
        }
        if (id >= 0) input.push_pointer({kind, id, x, y});
    }

    void close_pad(SDL_JoystickID id) {
        auto it = pads.find(id);
        if (it == pads.end()) return;
        SDL_GameControllerClose(it->second);
        pads.erase(it);
        // SDL sends the releases of a pad pulled out mid-press itself (a release here too would
        // take a key from the keyboard that still holds it); the stick is let go here.
        pad_stick.set_raw(0, 0);
        pad_stick.set_raw(1, 0);
        log::info("Gamepad disconnected");
    }

    void pad_axis(const SDL_ControllerAxisEvent& a) {
        if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) pad_stick.set_raw(0, a.value);
        if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) pad_stick.set_raw(1, a.value);
    }

    void pad_button(const SDL_ControllerButtonEvent& b) {
        if (auto name = gamepad_key(b.button); !name.empty()) {
            if (b.type == SDL_CONTROLLERBUTTONDOWN) keys.press(name);
            else keys.release(name);
        }
    }

    // Its windowed place and size, kept through full screen, where the window would come back to.
    void note_placement() {
        if (SDL_GetWindowFlags(window) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
            return;
        SDL_GetWindowPosition(window, &normal.x, &normal.y);
        SDL_GetWindowSize(window, &normal.width, &normal.height);
    }

    // Losing focus pauses as the pause button does; coming back resumes, if it was this that paused.
    void focus(bool gained) {
        if (!opts.settings.pause_on_focus_loss) return;
        if (!gained && !paused_for_focus) {
            if (press_button(opts.pause_button)) {
                paused_for_focus = true;
                log::info("Window lost focus: paused");
            }
        } else if (gained && paused_for_focus) {
            paused_for_focus = false;
            if (press_button(opts.resume_button)) log::info("Window has focus again: resumed");
        }
    }

    void window_event(const SDL_WindowEvent& w) {
        if (w.windowID != SDL_GetWindowID(window)) return;  // another window of this process
        switch (w.event) {
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: note_placement(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: focus(false); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: focus(true); break;
            default: break;
        }
    }

    // After the events: the keys they pressed and the stick they moved go to the frame.
    void feed(engine::InputService& input) {
        keys.flush(input);
        // The keyboard speaks over the pad while either is in use; neither writes when idle, which
        // leaves the axes to the on-screen stick.
        auto pad = pad_stick.take();
        auto held = key_stick.take();
        if (auto axes = held ? held : pad) {
            input.set_axis(kHorizontal, (*axes)[0]);
            input.set_axis(kVertical, (*axes)[1]);
        }
    }
};

Window::Window(std::unique_ptr<State> s) : s_(std::move(s)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowOptions& opts, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    auto s = std::make_unique<State>();
    s->opts = opts;
    s->keymap = KeyMap(opts.settings.keys);
    SystemLibraryAllocations theirs;
    name_the_application(opts);
    // Touches are read as touches; without this SDL also sends them as a mouse, and every tap
    // would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // SDL turns SIGINT and SIGTERM into a quit event, so Ctrl+C ends the game as closing the window
    // does: through the game's last frame, which commits what was set.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("no window can be opened: ") + SDL_GetError());
    s->sdl_started = true;
    // A machine without gamepad support still plays with the keyboard and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) log::warning("Gamepads are not available: ", SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Without a remembered place the window fits the display it opens on: turned upright on an
    // upright one, then shrunk into what the desktop leaves free, so no part of it starts off the
    // screen.
    WindowPlacement at{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width, opts.height, false};
    if (opts.placement) {
        at.width = opts.placement->width;
        at.height = opts.placement->height;
        at.fullscreen = opts.placement->fullscreen;
        if (place_is_shown(*opts.placement)) {
            at.x = opts.placement->x;
            at.y = opts.placement->y;
        }
    } else if (SDL_Rect free_area;
               SDL_GetDisplayUsableBounds(0, &free_area) == 0 && free_area.w > 0 && free_area.h > 0) {
        if (free_area.h > free_area.w && at.width > at.height) std::swap(at.width, at.height);
        const double k = std::min({1.0, free_area.w / double(at.width), free_area.h / double(at.height)});
        at.width = std::max(1, static_cast<int>(at.width * k));
        at.height = std::max(1, static_cast<int>(at.height * k));
    }
    s->window = SDL_CreateWindow(opts.title.c_str(), at.x, at.y, at.width, at.height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s->window) return fail(std::string("no window can be opened: ") + SDL_GetError());
    set_icon(s->window);
    s->note_placement();
    // Full screen once the window has its windowed place, which leaving full screen goes back to.
    if (at.fullscreen && SDL_SetWindowFullscreen(s->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        log::warning("Full screen could not be restored: ", SDL_GetError());
    s->gl = SDL_GL_CreateContext(s->window);
    if (!s->gl) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    // The loop keeps the target rate; vsync also holds each frame to the monitor's refresh, so no
    // frame is shown torn.
    const bool swap_set = SDL_GL_SetSwapInterval(opts.settings.vsync ? 1 : 0) == 0;
    s->vsync = opts.settings.vsync && swap_set;
    if (!swap_set && opts.settings.vsync)
        log::warning("Vsync is not available: ",
                     *SDL_GetError() ? SDL_GetError() : "the GL driver has no swap control");
    std::string why;
    s->backend = render::make_gl_backend(&why);
    if (!s->backend) return fail("the window's OpenGL context cannot run the renderer: " + why);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s->window, &w, &h);
    log::info("Window: ", w, "x", h, " pixels",
              SDL_GetWindowFlags(s->window) & SDL_WINDOW_FULLSCREEN_DESKTOP ? ", full screen" : "");
    return std::unique_ptr<Window>(new Window(std::move(s)));
}

bool Window::closed() const { return s_->closed; }
const WindowOptions& Window::options() const { return s_->opts; }

int Window::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s_->window, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s_->window, &w, &h);
    return h;
}

WindowPlacement Window::placement() const {
    WindowPlacement p = s_->normal;
    p.fullscreen = fullscreen();
    return p;
}

bool Window::paused_for_focus() const { return s_->paused_for_focus; }

bool Window::vsync() const { return s_->vsync; }

int Window::display_hz() const {
    SDL_DisplayMode mode{};
    return SDL_GetWindowDisplayMode(s_->window, &mode) == 0 ? mode.refresh_rate : 0;
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(s_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void Window::toggle_fullscreen() {
    if (SDL_SetWindowFullscreen(s_->window, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        log::warning("Full screen could not be switched: ", SDL_GetError());
}

void Window::pump(engine::InputService& input) {
    State& s = *s_;
    s.apply_cursor_lock(input.cursor_lock());
    SDL_Event e;
    while ([&] {
        SystemLibraryAllocations theirs;
        return SDL_PollEvent(&e);
    }()) {
        switch (e.type) {
            case SDL_QUIT: s.closed = true; break;
            case SDL_WINDOWEVENT: s.window_event(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: s.key(e.key, *this); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: s.mouse_button(e.button, input); break;
            case SDL_MOUSEMOTION: s.mouse_motion(e.motion, input); break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: s.finger(e.tfinger, *this, input); break;
            case SDL_CONTROLLERDEVICEADDED: s.open_pad(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: s.close_pad(e.cdevice.which); break;
            case SDL_CONTROLLERAXISMOTION: s.pad_axis(e.caxis); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: s.pad_button(e.cbutton); break;
            default: break;
        }
    }
    s.feed(input);
    input.set_screen({width(), height(), display_dpi(s.window)});
}

render::Backend& Window::backend() { return *s_->backend; }

void Window::draw(const render::FrameDesc& frame) {
    {
        // The driver allocates as it draws; the renderer's own allocations are checked by its
        // offscreen tests, where no driver is unloaded under them.
        SystemLibraryAllocations theirs;
        s_->backend->draw(frame);
    }
    s_->drawn = true;
}

void Window::present() {
    State& s = *s_;
    // A frame where nothing drew shows the sky rather than whatever the buffer last held.
    if (!s.drawn) {
        render::FrameDesc empty;
        empty.width = width();
        empty.height = height();
        draw(empty);
    }
    // Read before the swap: after it the back buffer's contents are undefined.
    if (s.shot_wanted) {
        s.shot_wanted = false;
        screenshot();
    }
    {
        SystemLibraryAllocations theirs;
        SDL_GL_SwapWindow(s.window);
    }
    s.drawn = false;
}

std::string Window::screenshot() {
    State& s = *s_;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(s.opts.screenshot_dir, ec);
    // Two in one second keep both.
    const std::string stem = (fs::path(s.opts.screenshot_dir) / ("screenshot-" + local_stamp())).string();
    std::string path = stem + ".png";
    for (int n = 2; fs::exists(path, ec); ++n) path = stem + "-" + std::to_string(n) + ".png";
    std::string error;
    if (!render::write_png(s.backend->read_pixels(), path, &error)) {
        log::error("Screenshot not written to ", path, ": ", error);
        return "";
    }
    log::info("Screenshot: ", path);
    return path;
}

int paced_fps(const WindowOptions& options, int game_target) {
    return !options.fps_given && game_target > 0 ? game_target : options.fps;
}

Ticks to_frame_ticks(std::chrono::steady_clock::duration d) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // Ten seconds is far past any clamp; the bound keeps the product in range.
    ns = std::clamp<int64_t>(ns, 0, 10'000'000'000);
    static_assert(kTicksPerSecond % 100 == 0);
    return ns * (kTicksPerSecond / 100) / 10'000'000;
}

namespace {
std::chrono::steady_clock::duration target_period(const Window& w) {
    int fps = paced_fps(w.options(), time::target_frame_rate());
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(1, fps)));
}
}  // namespace

namespace {
// The engine's step 7 draws through this into the window's renderer, which stays the window's: it
// must go before the window's context does, whichever of the engine and the window goes first.
class WindowDrawing : public render::Backend {
public:
    explicit WindowDrawing(Window& w) : window_(w) {}
    void draw(const render::FrameDesc& desc) override { window_.draw(desc); }
    render::Picture read_pixels() override { return window_.backend().read_pixels(); }

private:
    Window& window_;
};
}  // namespace

void attach(engine::Engine& engine, Window& window, bool paced) {
    engine::Engine* e = &engine;
    Window* w = &window;
    engine.attach_backend(std::make_unique<WindowDrawing>(window));
    // A person at a window hears the game (unless muted); headless runs never open a device.
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>(); mixer && !window.options().mute)
        mixer->open_default_device();
    auto next = std::chrono::steady_clock::now();
    engine.set_after_frame([e, w, paced, next]() mutable {
        // Events first: an F12 among them takes the frame about to be shown.
        w->pump(e->input());
        w->present();
        if (w->closed() && !e->get<gs::engine::AppServices>().quit) {
            log::info("Window closed");
            e->get<gs::engine::AppServices>().quit = true;
        }
        if (paced) {
            next += target_period(*w);
            std::this_thread::sleep_until(next);
            if (std::chrono::steady_clock::now() > next + target_period(*w)) next = std::chrono::steady_clock::now();
        }
    });
    // Links a player follows open in the system's browser (SDL 2.0.14 and later).
    engine.get<gs::engine::AppServices>().browser = [](const std::string& url) {
        return SDL_OpenURL(url.c_str()) == 0;
    };
    // The first frame sees the window's size and whatever was pressed while it opened.
    window.pump(engine.input());
}

void detach(engine::Engine& engine) {
    engine.get<gs::engine::AppServices>().browser = nullptr;
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->close();
    engine.set_after_frame(nullptr);
    engine.attach_backend(nullptr);
}

int play(engine::Engine& engine, Window& window) {
    auto order = engine.scene_order();
    if (order.empty()) {
        log::error("Play: no first scene to start from");
        return 1;
    }
    attach(engine, window);
    if (!engine.load_scene_now(order.front())) {
        detach(engine);
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto period = target_period(window);
    auto last = Clock::now() - period;  // the first frame is one target step long
    auto next = Clock::now() + period;
    const auto started = Clock::now();
    int64_t frames = 0, minute_frames = 0;
    auto minute = started;
    FramePacer pacer(window.vsync(), window.display_hz(), paced_fps(window.options(), time::target_frame_rate()));
    if (!pacer.sleeps()) log::info("Window: vsync paces the frames at ", window.display_hz(), " Hz");
    while (!engine.get<gs::engine::AppServices>().quit && !window.closed()) {
        auto now = Clock::now();
        if (frames > 0 && pacer.frame_took(now - last)) {
            log::info("Window: the swap does not wait for the display; the loop keeps the rate itself");
            next = now + period;
        }
        engine.run_frame(to_frame_ticks(now - last));
        last = now;
        ++frames;
        // A long session's rate, minute by minute: a slowdown shows when it starts.
        if (++minute_frames, now - minute >= std::chrono::minutes(1)) {
            log::info("Window: ", minute_frames, " frames in the last minute");
            minute_frames = 0;
            minute = now;
        }
        if (pacer.sleeps()) std::this_thread::sleep_until(next);
        next += period;
        // Far behind (a stall): start the schedule again from now instead of rushing to catch up.
        if (Clock::now() > next + period) next = Clock::now() + period;
    }
    detach(engine);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // A slow machine shows here first: below the target rate game time runs behind real time.
    log::info("Window: ", frames, " frames in ", log::num(std::round(seconds * 10) / 10), " s, ",
              log::num(std::round(frames / std::max(seconds, 1e-9) * 10) / 10), " per second");
    return 0;
}

}  // namespace gs::desktop
