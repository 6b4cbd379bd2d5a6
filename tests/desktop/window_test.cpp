// The window on an X server of the test's own, with Mesa's software GL: its size, what the game
// reads of it, and input sent through the X server as a person's keyboard and mouse would.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "desktop/window.h"
#include "device/app/app_services.h"
#include "device/web/web.h"
#include "engine/engine.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace gs::desktop {
namespace {

using engine::PointerEvent;

// Each test opens a window on a private X server, attaches it to the engine and sends input from
// outside, through xdotool or SDL's event queue and virtual gamepad. The input takes effect only
// as frames run, so tests send something, run frames until the engine or the log shows it, and
// then check the details. frame() also gathers the pointer events of every frame it runs, which
// lets a test examine a whole press, drag and release afterwards. The window is detached from the
// engine before it is destroyed.
class WindowTest : public testing::GameTest {
protected:
    // Declared before the window, so it is destroyed after it and the X server outlives its
    // client.
    testing::Xvfb xvfb;
    testing::TempDir shots;
    std::unique_ptr<Window> window;
    std::vector<PointerEvent> pointers;  // every frame's, in order

    void SetUp() override {
        if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
        if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
        // Set before the window opens, because SDL looks for its display when its video starts.
        // With Wayland unset, SDL cannot pick the developer's own session.
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        // Only the screenshot folder is set, which keeps pictures out of the user's own folders;
        // the other options stay at their defaults.
        window = Window::open({.screenshot_dir = shots.path()}, &error);
        ASSERT_TRUE(window) << error;
        attach(*engine, *window);
    }
    // The window may be null here, when SetUp skipped the test or the window failed to open.
    void TearDown() override {
        if (window) detach(*engine);
        window.reset();
    }
    // The events are copied out after each frame because a gesture can span several. A test that
    // looks at pointers must run its frames through here and not call the engine directly.
    void frame() {
        engine->run_frame();
        auto& p = engine->input().pointer_events();
        pointers.insert(pointers.end(), p.begin(), p.end());
    }
    /// Runs frames until `pred` holds (at most 3 s).
    template <class Pred>
    bool frames_until(Pred pred) {
        return testing::wait_until(
            [&] {
                frame();
                return pred();
            },
            3);
    }
    // Returns everything printed. Callers that need a single window id cut it at the first line
    // break.
    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        int rc = 0;
        std::string out = testing::run_on(args, xvfb.display(), &rc);
        EXPECT_EQ(rc, 0) << args[1];
        return out;
    }
    // With no window manager, keys go to the window under the pointer.
    void point_into_window() {
        xdotool({"mousemove", "640", "360"});
        std::string id = xdotool({"search", "--name", "^Gigastomp$"});
        xdotool({"windowfocus", "--sync", id.substr(0, id.find('\n'))});
    }
};

TEST_F(WindowTest, OpensAt1280By720TitledGigastompAndTheGameReadsThatScreen) {
    EXPECT_EQ(window->width(), 1280);
    EXPECT_EQ(window->height(), 720);
    // One call does both: the search leaves its result for getwindowgeometry to use.
    std::string geometry = xdotool({"search", "--name", "^Gigastomp$", "getwindowgeometry"});
    EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;
    // The window's size reaches the game's input through a frame, so one is run before the screen
    // is read.
    frame();
    const engine::Screen& s = engine->input().screen();
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_GT(s.dpi, 0);
}

TEST_F(WindowTest, AResizedWindowIsTheScreenTheGameReads) {
    std::string id = xdotool({"search", "--name", "^Gigastomp$"});
    xdotool({"windowsize", "--sync", id.substr(0, id.find('\n')), "800", "600"});
    // The --sync above waits for the X server only; the engine learns of the new size in a later
    // frame. Once the width has changed, the height must have changed with it.
    ASSERT_TRUE(frames_until([&] { return engine->input().screen().width == 800; }));
    EXPECT_EQ(engine->input().screen().height, 600);
}

TEST_F(WindowTest, HeldKeysWalkAndTappedKeysPressThroughTheXServer) {
    point_into_window();
    xdotool({"keydown", "w"});
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Vertical") == 1; }));
    // W is still held, so this also shows that a second key does not disturb the first: Vertical
    // must stay at 1.
    xdotool({"keydown", "Right"});
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Horizontal") == 1; }));
    EXPECT_EQ(engine->input().axis("Vertical"), 1);
    xdotool({"keyup", "w", "keyup", "Right"});
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Vertical") == 0; }));
    EXPECT_EQ(engine->input().axis("Horizontal"), 0);
    // A tap is shorter than a frame here; the game still sees the press.
    xdotool({"key", "space"});
    ASSERT_TRUE(frames_until([&] { return engine->input().key_down("Space"); }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(frames_until([&] { return engine->input().key_down("Escape"); }));
    // The tap of Space is long over by now, so the key must not read as held.
    EXPECT_FALSE(engine->input().key("Space"));
}

TEST_F(WindowTest, TheMouseButtonIsPointerZeroInWindowPixels) {
    // The same numbers are expected back as window pixels, which relies on the window sitting at
    // the screen's top left corner.
    xdotool({"mousemove", "300", "200", "mousedown", "1"});
    // The press has to be taken in before the next command moves the mouse, so that it is recorded
    // at (300, 200).
    ASSERT_TRUE(frames_until([&] { return !pointers.empty(); }));
    xdotool({"mousemove", "340", "260", "mouseup", "1"});
    ASSERT_TRUE(frames_until([&] { return pointers.back().kind == PointerEvent::Kind::Up; }));
    // Moves before the press are no pointer at all.
    EXPECT_EQ(pointers.front().kind, PointerEvent::Kind::Down);
    EXPECT_EQ(pointers.front().x, 300);
    EXPECT_EQ(pointers.front().y, 200);
    EXPECT_EQ(pointers.back().x, 340);
    EXPECT_EQ(pointers.back().y, 260);
    for (const PointerEvent& p : pointers) EXPECT_EQ(p.id, 0);
    // The least possible sequence is Down, Move, Up. This is asserted before pointers[1] is read.
    ASSERT_GE(pointers.size(), 3u) << "the drag between press and release is reported";
    EXPECT_EQ(pointers[1].kind, PointerEvent::Kind::Move);
}

TEST_F(WindowTest, TouchesArePointersFromOneScaledFromTheirShareOfTheWindow) {
    // Puts touches straight into SDL's queue. SDL gives their position as a share of the window
    // from 0 to 1, not in pixels.
    auto finger = [](uint32_t type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    };
    // The first finger down becomes pointer 1, whatever its SDL id. In the 1280x720 window, 0.25
    // and 0.5 come to (320, 360).
    finger(SDL_FINGERDOWN, 42, 0.25f, 0.5f);
    // A second finger while the first is down gets pointer 2. Its share of 1.0 comes to x = 1280,
    // the full width, and is not cut back to the last pixel.
    finger(SDL_FINGERDOWN, 7, 1.0f, 0.0f);
    finger(SDL_FINGERMOTION, 42, 0.5f, 0.75f);
    finger(SDL_FINGERUP, 42, 0.5f, 0.75f);
    finger(SDL_FINGERMOTION, 99, 0.1f, 0.1f);  // a finger we never saw go down
    finger(SDL_FINGERDOWN, 5, 0.0f, 1.0f);     // takes the freed id
    frame();                                   // the events are gathered after this frame, for the next
    frame();
    // Six touches went in and five events are expected, because the motion of finger 99 gives
    // none. Finger 5 comes out as pointer 1, which finger 42 gave up when it was lifted.
    struct Want {
        PointerEvent::Kind kind;
        int id;
        float x, y;
    } want[] = {
        {PointerEvent::Kind::Down, 1, 320, 360}, {PointerEvent::Kind::Down, 2, 1280, 0},
        {PointerEvent::Kind::Move, 1, 640, 540}, {PointerEvent::Kind::Up, 1, 640, 540},
        {PointerEvent::Kind::Down, 1, 0, 720},
    };
    ASSERT_EQ(pointers.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(pointers[i].kind, want[i].kind) << i;
        EXPECT_EQ(pointers[i].id, want[i].id) << i;
        EXPECT_EQ(pointers[i].x, want[i].x) << i;
        EXPECT_EQ(pointers[i].y, want[i].y) << i;
    }
}

TEST_F(WindowTest, F12WritesThePictureOfTheFrameNamedByTheLocalTime) {
    point_into_window();
    engine->attach_backend(nullptr);  // the test draws the frame itself, where it can know every pixel
    render::FrameDesc drawn;
    // A pure red rectangle 200 pixels wide and 100 high, whose edges the pixel checks below probe
    // from both sides.
    drawn.ui.push_back({.x0 = 100, .y0 = 50, .x1 = 300, .y1 = 150, .color = {1, 0, 0, 1}});
    frame();
    xdotool({"key", "F12"});
    ASSERT_TRUE(testing::wait_until(
        [&] {
            // Drawn on every pass, since it is not known which frame will take in the key and save
            // the picture.
            window->draw(drawn);  // before the frame that shows it
            frame();
            return log.contains("Screenshot: ");
        },
        3));
    std::string path;
    // The prefix is 12 characters long, so the rest of the line is the path. With several such
    // lines the last one counts.
    for (auto& l : log.lines())
        if (l.text.rfind("Screenshot: ", 0) == 0) path = l.text.substr(12);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(shots.path()));
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                 std::regex(R"(screenshot-20\d{6}-\d{6}\.png)")))
        << path;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string why;
    web::Image img = engine::decode_image(bytes.str(), why);
    ASSERT_FALSE(img.empty()) << why;
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 720);
    // Four bytes a pixel, row after row from the top: pixel (1, 1) starts at (1 * 1280 + 1) * 4 =
    // 5124. The size was checked just above, and x and y must stay inside it.
    auto pixel = [&](int x, int y) { return &img.rgba[(static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4]; };
    // The rectangle drawn, where it was drawn (rows from the top), and the empty sky around it.
    for (auto [x, y] : {std::pair{101, 51}, {200, 100}, {298, 148}}) {
        // The first and last points lie just inside opposite corners, so a picture that is shifted
        // or upside down fails here.
        EXPECT_EQ(pixel(x, y)[0], 255) << x << "," << y;
        EXPECT_EQ(pixel(x, y)[1], 0) << x << "," << y;
    }
    // (98, 100) is two pixels left of the rectangle and (200, 152) two below it; the others are
    // far away, among them two corners of the picture. The background may differ by 2 a channel to
    // allow for rounding.
    for (auto [x, y] : {std::pair{0, 0}, {98, 100}, {200, 152}, {640, 360}, {1279, 719}}) {
        EXPECT_NEAR(pixel(x, y)[0], 140, 2) << x << "," << y;
        EXPECT_NEAR(pixel(x, y)[1], 178, 2) << x << "," << y;
        EXPECT_NEAR(pixel(x, y)[2], 229, 2) << x << "," << y;
    }
}

TEST_F(WindowTest, F11SwitchesFullScreenOnAndOff) {
    point_into_window();
    EXPECT_FALSE(window->fullscreen());
    xdotool({"key", "F11"});
    // The key toggles, so the first switch must have happened before it is pressed again.
    ASSERT_TRUE(frames_until([&] { return window->fullscreen(); }));
    xdotool({"key", "F11"});
    ASSERT_TRUE(frames_until([&] { return !window->fullscreen(); }));
}

TEST_F(WindowTest, AGamepadPluggedInWhilePlayingMovesAndPressesAndLetsGoWhenPulledOut) {
    // SDL's virtual gamepad: hot-plugged, with the standard layout (buttons and axes in the order
    // of SDL's own names).
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    // The test's own handle on the device, used to set its axes and buttons as a hand would.
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_TRUE(pad) << SDL_GetError();
    // The window finds the new device while frames run. The stick is moved only after that, so the
    // movement comes from a gamepad already in use.
    ASSERT_TRUE(frames_until([&] { return log.contains("Gamepad connected"); }));
    // The far left end of the axis, which must read as exactly -1.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 1000);  // inside the dead zone
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
    ASSERT_TRUE(frames_until([&] { return engine->input().axis("Horizontal") == -1; }));
    EXPECT_EQ(engine->input().axis("Vertical"), 0);
    // The gamepad's X button acts as the key 1, and Start further down as Escape.
    ASSERT_TRUE(frames_until([&] { return engine->input().key("1"); }));
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    ASSERT_TRUE(frames_until([&] { return engine->input().key_down("Escape"); }));
    // Pulled out mid-push: nothing stays held.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    ASSERT_TRUE(frames_until([&] { return log.contains("Gamepad disconnected"); }));
    // One more frame, so that what the disconnect let go has reached the input the game reads.
    frame();
    EXPECT_EQ(engine->input().axis("Horizontal"), 0);
    EXPECT_FALSE(engine->input().key("1"));
    EXPECT_FALSE(engine->input().key("Escape"));
}

// The HUD editor with the mouse: the Layout button, a copy dragged, Save.
TEST_F(WindowTest, TheMouseOpensTheHudEditorDragsTheStickAndSaves) {
    ASSERT_TRUE(engine->load_scene_now("Gameplay")) << engine->last_load_error();
    frame();
    // A missing object and one hidden by itself or by a parent both count as not shown.
    auto shown = [](const char* path) {
        GameObject* o = scene::find(path);
        return o && o->active_in_hierarchy();
    };
    ASSERT_TRUE(shown("/Canvas/HUD/LayoutButton"));
    // The Layout button sits under the pause button at the top right (1155..1265, 105..175).
    xdotool({"mousemove", "1210", "140", "click", "1"});
    // Waits for the editor to open, because the next press is meant for the copy inside it and not
    // for the real stick.
    ASSERT_TRUE(frames_until([&] { return shown("/Canvas/HUDEditor"); }));
    // The stick's copy is centred at (180, 540); dragged 60 pixels to the right in steps.
    xdotool({"mousemove", "180", "540", "mousedown", "1"});
    for (const char* x : {"200", "220", "240"}) xdotool({"mousemove", x, "540"});
    xdotool({"mouseup", "1"});
    RectTransform* copy = scene::find("/Canvas/HUDEditor/Copies/Joystick")->get_component<RectTransform>();
    // Waits until the copy has come at least as far as the mouse went, 180 + 60 = 240; the exact
    // check that follows then catches a copy that went too far.
    ASSERT_TRUE(frames_until([&] { return copy->anchoredPosition.x >= 240; })) << copy->anchoredPosition.x;
    EXPECT_EQ(copy->anchoredPosition.x, 240);
    // Save sits at (410, 300) in the editor's panel.
    xdotool({"mousemove", "410", "300", "click", "1"});
    // The real stick shows again once the editor has closed. Its position must then be the copy's,
    // which proves that the drag was applied and not only displayed.
    ASSERT_TRUE(frames_until([&] { return shown("/Canvas/HUD/Joystick"); }));
    EXPECT_EQ(scene::find("/Canvas/HUD/Joystick")->get_component<RectTransform>()->anchoredPosition.x, 240);
    EXPECT_FALSE(shown("/Canvas/HUDEditor"));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheAppAfterThatFrame) {
    frame();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The frame count before the close is taken in. The first frame below still runs and sees the
    // quit; the second must not advance the count, so the total grows by exactly one.
    int64_t before = world().frame;
    frame();
    EXPECT_TRUE(engine->get<gs::engine::AppServices>().quit);
    EXPECT_TRUE(log.contains("Window closed"));
    frame();
    EXPECT_EQ(world().frame, before + 1) << "no frame runs after the one that closed";
}

}  // namespace
}  // namespace gs::desktop
