/*
 * Browser callbacks mostly just record input in a Page. Once per animation frame, frame() feeds
 * what was gathered to the engine's input service, runs the engine for the time gone by, carries
 * out what the game asked for and saves the store if its files changed. play_in_page builds the GL
 * context, the engine and the backend in that order and loads the first scene before it registers
 * a callback, so a failed start leaves no callback holding a freed Page. After that the Page lives
 * behind the callbacks' raw pointer until end_of_play deletes it.
 */
#include "web/front_end.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/android/android_sim.h"
#include "device/app/app_services.h"
#include "device/audio/mixer.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "game/mission/GameManager.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "render/frame.h"

// The page's side (library.js): IndexedDB, links, the share sheet, the quit page.
extern "C" void gs_persist();
extern "C" void gs_open_link(const char* url);
extern "C" void gs_share_file(const char* path, const char* type, const char* text);
extern "C" void gs_run_ended(int code);
extern "C" double gs_device_pixel_ratio();
extern "C" void gs_first_frame();
extern "C" void gs_audio_wake();

namespace gs::web_front {

namespace {

constexpr const char* kCanvas = "#canvas";

// Keys by code (the key's place, whatever the layout), as the desktop maps its scancodes.
struct KeyMeaning {
    // A key is either a direction (right and up positive) or a named key. With all three at their
    // defaults the key has no meaning here, and on_key leaves it to the browser.
    int dx = 0, dy = 0;
    const char* name = nullptr;
};
KeyMeaning meaning_of(const std::string& code) {
    static const std::map<std::string, KeyMeaning> keys = {
        {"KeyW", {0, 1}},
        {"ArrowUp", {0, 1}},
        {"KeyS", {0, -1}},
        {"ArrowDown", {0, -1}},
        {"KeyA", {-1, 0}},
        {"ArrowLeft", {-1, 0}},
        {"KeyD", {1, 0}},
        {"ArrowRight", {1, 0}},
        {"Space", {0, 0, "Space"}},
        {"Digit1", {0, 0, "1"}},
        {"Digit2", {0, 0, "2"}},
        {"KeyE", {0, 0, "E"}},
        {"KeyF", {0, 0, "F"}},
        {"KeyC", {0, 0, "C"}},
        {"KeyV", {0, 0, "V"}},
        {"KeyQ", {0, 0, "Q"}},
        {"KeyL", {0, 0, "L"}},
        {"KeyU", {0, 0, "U"}},
        {"KeyM", {0, 0, "M"}},
        {"Escape", {0, 0, "Escape"}},
        {"BrowserBack", {0, 0, "Escape"}},
    };
    auto it = keys.find(code);
    return it == keys.end() ? KeyMeaning{} : it->second;
}

struct Page {
    std::unique_ptr<engine::Engine> engine;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
    bool mute = false;
    bool sound_opened = false;
    double last_ms = 0;
    int width = 0, height = 0;
    // Canvas pixels per CSS pixel. Events arrive in CSS pixels and are multiplied by this before
    // they are queued.
    float dpr = 1;
    // input gathered between frames
    std::vector<engine::PointerEvent> pointers;
    std::map<long, int> fingers;  // touch identifier -> pointer id 1.. (0 is the mouse)
    bool mouse_down = false;
    float motion_x = 0, motion_y = 0;
    std::map<std::string, bool> held_dirs;  // direction key codes held
    // Stays true as long as a direction key is held, not just on a change; feed() also uses it to
    // keep the gamepad off the axes.
    bool stick_changed = false;
    std::set<std::string> key_down;  // named keys held
    std::vector<std::pair<std::string, bool>> key_changes;
    // what the game asked for that the page carries out
    size_t links_seen = 0;
    // Like links_seen, the number of entries already carried out: the game's lists are read from
    // here on and not emptied, so each request goes out once.
    size_t shares_seen = 0;
    std::filesystem::file_time_type store_written{};
    bool hidden_paused = false;
    // gamepads (the Gamepad API's standard mapping): buttons held, and whether the stick was out
    std::map<std::pair<long, int>, bool> pad_buttons;
    // Remembered from the frame before, so that a stick let go writes its zero once.
    bool pad_stick_out = false;

    // Gives a new touch the lowest id no other finger holds, since the browser's identifiers can
    // be any number. With ids 1 and 3 in use, 1 is found taken, 2 is free and is returned. A touch
    // already known keeps its id.
    int finger_down(long touch) {
        if (auto it = fingers.find(touch); it != fingers.end()) return it->second;
        int id = 1;
        for (bool taken = true; taken; ++id) {
            taken = std::any_of(fingers.begin(), fingers.end(), [&](auto& f) { return f.second == id; });
            if (!taken) break;
        }
        fingers[touch] = id;
        return id;
    }

    // The first gesture may start sound (browsers keep audio silent until the player acts). A
    // phone's browser may suspend the page's audio while it is away (the home screen, a call) and
    // leave it so on return: every later gesture wakes it, as the first one started it.
    void gesture() {
        if (mute) return;
        if (sound_opened) {
            gs_audio_wake();
            return;
        }
        // Set before the mixer is looked up, so opening is tried once; later gestures only wake
        // the audio.
        sound_opened = true;
        if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->open_default_device();
    }

    void resize() {
        double css_w = 0, css_h = 0;
        emscripten_get_element_css_size(kCanvas, &css_w, &css_h);
        dpr = static_cast<float>(gs_device_pixel_ratio());
        // Rounds to the nearest pixel: 411 CSS pixels at a ratio of 2.625 are 1078.875, so 1079. A
        // canvas laid out with no size still gets one pixel.
        int w = std::max(1, static_cast<int>(css_w * dpr + 0.5));
        int h = std::max(1, static_cast<int>(css_h * dpr + 0.5));
        // Setting a canvas's size clears it even when the size is the same, so it is set only on a
        // change.
        if (w != width || h != height) {
            width = w;
            height = h;
            emscripten_set_canvas_element_size(kCanvas, w, h);
            log::info("Canvas: ", w, "x", h, " pixels (", css_w, "x", css_h, " at ", dpr, ")");
        }
    }

    // A gamepad as the desktop maps a game controller: A attacks, X and Y the abilities, B heals;
    // the left stick moves, outside a dead zone, unless a key holds the stick.
    void poll_pads(engine::InputService& input, bool keys_hold_stick) {
        // Takes the snapshot that emscripten_get_gamepad_status reads below, so it must come first
        // in every poll.
        if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
        static const std::pair<int, const char*> kButtons[] = {{0, "Space"}, {1, "E"}, {2, "1"}, {3, "2"}};
        float sx = 0, sy = 0;
        for (int i = 0, n = emscripten_get_num_gamepads(); i < n; ++i) {
            EmscriptenGamepadEvent pad;
            if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected) continue;
            if (std::strcmp(pad.mapping, "standard") != 0) continue;
            for (auto [button, name] : kButtons) {
                const bool down = button < pad.numButtons && pad.digitalButton[button];
                bool& was = pad_buttons[{pad.index, button}];
                // Only changes are passed on, and none while the keyboard holds the same name:
                // letting go of A on the pad must not release a Space still held down. The pad's
                // own state is recorded either way.
                if (down != was && !key_down.count(name)) input.set_key(name, down);
                was = down;
            }
            if (pad.numAxes >= 2) {
                auto dead = [](double v) {
                    constexpr double kDeadZone = 0.2;
                    const double a = std::fabs(v);
                    // Rescales what lies beyond the dead zone to start from 0, so there is no jump
                    // at its edge: 0.2 gives 0, 0.6 gives 0.4 / 0.8 = 0.5, -1 gives -1.
                    return a <= kDeadZone ? 0.0f
                                          : static_cast<float>(std::copysign((a - kDeadZone) / (1 - kDeadZone), v));
                };
                // The first pad with its stick out decides; sticks of several pads are not added
                // up.
                if (sx == 0 && sy == 0) {
                    sx = dead(pad.axis[0]);
                    sy = -dead(pad.axis[1]);  // the API's down is positive
                }
            }
        }
        const bool out = sx != 0 || sy != 0;
        // A centred stick writes nothing, except in the one frame after it was out, when the zeros
        // stop the movement.
        if (!keys_hold_stick && (out || pad_stick_out)) {
            input.set_axis("Horizontal", sx);
            input.set_axis("Vertical", sy);
        }
        pad_stick_out = out;
    }

    void feed(engine::InputService& input) {
        resize();
        // A CSS inch is 96 CSS pixels, so the density handed over is 96 times the ratio: 192 at a
        // ratio of 2.
        input.set_screen({width, height, 96.0f * dpr});
        for (const auto& p : pointers) input.push_pointer(p);
        pointers.clear();
        // The page counts y downwards and the input service takes it upwards, hence the sign.
        if (motion_x != 0 || motion_y != 0) input.add_pointer_motion(motion_x, -motion_y);
        motion_x = motion_y = 0;
        // A press and release between two frames still gives the first its press.
        std::vector<std::pair<std::string, bool>> late;
        std::set<std::string> pressed_now;
        for (auto& [name, down] : key_changes) {
            if (down) {
                input.set_key(name, true);
                pressed_now.insert(name);
            } else if (pressed_now.count(name)) {
                late.emplace_back(name, false);
            } else {
                input.set_key(name, false);
            }
        }
        // A release held back becomes the first change of the next frame. No press stands before
        // it there, so it is sent, and a quick tap lasts one frame.
        key_changes = std::move(late);
        if (stick_changed) {
            int dx = 0, dy = 0;
            for (auto& [code, down] : held_dirs)
                if (down) {
                    KeyMeaning m = meaning_of(code);
                    dx += m.dx;
                    dy += m.dy;
                }
            // Opposite keys cancel out (A with D gives 0), and two keys for one direction (W with
            // the up arrow gives 2) count as one.
            input.set_axis("Horizontal", static_cast<float>(std::clamp(dx, -1, 1)));
            input.set_axis("Vertical", static_cast<float>(std::clamp(dy, -1, 1)));
            // When the last direction key is let go, the zeros have just been written and this
            // turns false, so the pad may take the axes in the same frame. That is why poll_pads
            // comes after it.
            stick_changed = std::any_of(held_dirs.begin(), held_dirs.end(), [](auto& k) { return k.second; });
        }
        poll_pads(input, stick_changed);
    }

    // The store's file changed: it is saved to IndexedDB (durable once the save completes).
    void persist_if_committed() {
        std::error_code ec;
        auto t = std::filesystem::last_write_time(engine->options().data_dir + "/prefs.sqlite", ec);
        // SQLite's write-ahead log takes a commit before the main file does, so the later of the
        // two times counts. A missing file sets ec and yields the smallest time, which std::max
        // passes over.
        auto wal = std::filesystem::last_write_time(engine->options().data_dir + "/prefs.sqlite-wal", ec);
        auto latest = std::max(t, wal);
        if (latest != store_written) {
            store_written = latest;
            gs_persist();
        }
    }

    void carry_out_requests() {
        auto& app = engine->get<engine::AppServices>();
        for (; links_seen < app.opened_urls.size(); ++links_seen) gs_open_link(app.opened_urls[links_seen].c_str());
        if (auto* android = engine::service_or_null<engine::AndroidSim>())
            for (; shares_seen < android->share_sheet.size(); ++shares_seen) {
                const auto& intent = android->share_sheet[shares_seen];
                gs_share_file(intent.stream.c_str(), intent.type.c_str(), intent.text.c_str());
            }
    }

    // Hidden (another tab, the home screen): the game pauses as its pause button does, and what
    // was set is committed and saved.
    void hidden() {
        GameManager* gm = GameManager::instance.get();
        // Without a game manager or a pause panel there is nothing to pause, and a panel already
        // showing means the game is paused.
        if (gm && gm->PausePanel && !gm->PausePanel->active_self()) {
            gm->GamePause();
            hidden_paused = true;
        }
        // Animation frames stop while the page is hidden, so persist_if_committed would not run.
        // The commit comes first, or the saved copy would lack it.
        engine->prefs().commit();
        gs_persist();
    }
};

Page* g_page = nullptr;

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* user) {
    Page& p = *static_cast<Page*>(user);
    p.gesture();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers this event is not about; without the check their positions
        // would be queued again.
        if (!t.isChanged) continue;
        const float x = static_cast<float>(t.targetX) * p.dpr, y = static_cast<float>(t.targetY) * p.dpr;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            p.pointers.push_back({engine::PointerEvent::Kind::Down, p.finger_down(t.identifier), x, y});
        } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
            if (auto it = p.fingers.find(t.identifier); it != p.fingers.end())
                p.pointers.push_back({engine::PointerEvent::Kind::Move, it->second, x, y});
        } else if (auto it = p.fingers.find(t.identifier); it != p.fingers.end()) {
            // Touch end and touch cancel both come here, so a touch the system takes away still
            // releases its pointer and frees its id.
            p.pointers.push_back({engine::PointerEvent::Kind::Up, it->second, x, y});
            p.fingers.erase(it);
        }
    }
    return EM_TRUE;  // no mouse events made up from the touches: each tap presses once
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
    Page& p = *static_cast<Page*>(user);
    const float x = static_cast<float>(e->targetX) * p.dpr, y = static_cast<float>(e->targetY) * p.dpr;
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        p.motion_x += static_cast<float>(e->movementX) * p.dpr;
        p.motion_y += static_cast<float>(e->movementY) * p.dpr;
        // Motion is summed with or without a button, but the pointer itself moves only during a
        // press.
        if (p.mouse_down) p.pointers.push_back({engine::PointerEvent::Kind::Move, 0, x, y});
        return EM_FALSE;
    }
    if (e->button != 0) return EM_FALSE;
    p.gesture();
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    // Releases are heard on the whole window. One whose press began outside the canvas finds
    // mouse_down already false and is dropped.
    if (down == p.mouse_down) return EM_FALSE;
    p.mouse_down = down;
    p.pointers.push_back({down ? engine::PointerEvent::Kind::Down : engine::PointerEvent::Kind::Up, 0, x, y});
    return EM_TRUE;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
    Page& p = *static_cast<Page*>(user);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const KeyMeaning m = meaning_of(e->code);
    if (!m.name && m.dx == 0 && m.dy == 0) return EM_FALSE;
    p.gesture();
    if (!m.name) {
        p.held_dirs[e->code] = down;
        p.stick_changed = true;
    } else if (!e->repeat) {
        const bool was = p.key_down.count(m.name) > 0;
        if (down && !was) p.key_down.insert(m.name);
        if (!down && was) p.key_down.erase(m.name);
        if (down != was) p.key_changes.emplace_back(m.name, down);
    }
    return EM_TRUE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    if (e->hidden) static_cast<Page*>(user)->hidden();
    return EM_FALSE;
}

// The order matters: the loop stops before the Page goes, the backend is detached while its GL
// context still exists, and the engine is destroyed before gs_persist so that its last commit is
// in the save.
void end_of_play(Page* p) {
    emscripten_cancel_main_loop();
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->close();
    p->engine->attach_backend(nullptr);
    p->engine.reset();  // the last commit
    gs_persist();
    emscripten_webgl_destroy_context(p->gl);
    g_page = nullptr;
    delete p;
    gs_run_ended(0);
}

void frame(void* user) {
    Page* p = static_cast<Page*>(user);
    const double now = emscripten_get_now();
    // After a long gap, such as a tab left for 5 seconds, the game advances 100 ms at most; the
    // rest is dropped, not caught up.
    const double step_ms = std::clamp(now - p->last_ms, 0.0, 100.0);
    p->last_ms = now;
    p->feed(p->engine->input());
    p->engine->run_frame(static_cast<Ticks>(step_ms * static_cast<double>(kTicksPerSecond) / 1000.0));
    gs_first_frame();
    p->carry_out_requests();
    p->persist_if_committed();
    // Last, because it deletes the Page; links and shares asked for in the quitting frame have
    // gone out by then.
    if (p->engine->get<engine::AppServices>().quit) end_of_play(p);
}

}  // namespace

bool play_in_page(const engine::EngineOptions& opts, bool mute, std::string* error) {
    auto p = std::make_unique<Page>();
    p->mute = mute;
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_TRUE;
    attrs.antialias = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    p->gl = emscripten_webgl_create_context(kCanvas, &attrs);
    if (p->gl <= 0) {
        if (error) *error = "this browser gives the page no WebGL2 context";
        return false;
    }
    // GL calls go to the current context, so this has to precede make_gl_backend.
    emscripten_webgl_make_context_current(p->gl);
    p->resize();
    p->engine = std::make_unique<engine::Engine>(opts);
    std::string why;
    std::unique_ptr<render::Backend> backend = render::make_gl_backend(&why);
    if (!backend) {
        if (error) *error = "WebGL2 cannot run the renderer: " + why;
        return false;
    }
    p->engine->attach_backend(std::move(backend));
    auto order = p->engine->scene_order();
    if (order.empty() || !p->engine->load_scene_now(order.front())) {
        if (error) *error = "the first scene did not load";
        return false;
    }
    // Until here every early return frees the Page.
    Page* page = p.release();
    g_page = page;
    emscripten_set_touchstart_callback(kCanvas, page, EM_TRUE, on_touch);
    emscripten_set_touchmove_callback(kCanvas, page, EM_TRUE, on_touch);
    emscripten_set_touchend_callback(kCanvas, page, EM_TRUE, on_touch);
    emscripten_set_touchcancel_callback(kCanvas, page, EM_TRUE, on_touch);
    emscripten_set_mousedown_callback(kCanvas, page, EM_TRUE, on_mouse);
    // On the window, so that a drag leaving the canvas goes on and its release is still seen;
    // otherwise mouse_down would stay set.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, page, EM_TRUE, on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, page, EM_TRUE, on_mouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, page, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, page, EM_TRUE, on_key);
    emscripten_set_visibilitychange_callback(page, EM_TRUE, on_visibility);
    // Set back one frame at 60 Hz, so the first step is a normal one and not close to zero.
    page->last_ms = emscripten_get_now() - 1000.0 / 60.0;
    log::info("Page: playing in the canvas, ", page->width, "x", page->height, " pixels");
    // A rate of 0 means the browser's animation frames, and EM_FALSE lets the call return instead
    // of unwinding the stack.
    emscripten_set_main_loop_arg(frame, page, 0, EM_FALSE);
    return true;
}

}  // namespace gs::web_front
