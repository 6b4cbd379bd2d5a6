// The desktop's device mappings, as pure values: no window needed.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <chrono>

#include "desktop/input_map.h"
#include "desktop/window.h"
#include "engine/engine.h"
#include "support/engine_fixture.h"

namespace gs::desktop {
namespace {

using Kind = KeyAction::Kind;

// Stick rows carry a direction and no name, Key rows a name and no direction. Each row checks all
// four fields, so a stray value in a field its kind does not use fails too. Up and right are
// positive: W gives dy 1, A gives dx -1.
TEST(KeyMap, EveryGameKeyHasItsScancodeAndOthersDoNothing) {
    struct Case {
        int scancode;
        Kind kind;
        int dx, dy;
        std::string_view name;
    } cases[] = {
        {SDL_SCANCODE_W, Kind::Stick, 0, 1, ""},
        {SDL_SCANCODE_UP, Kind::Stick, 0, 1, ""},
        {SDL_SCANCODE_S, Kind::Stick, 0, -1, ""},
        {SDL_SCANCODE_DOWN, Kind::Stick, 0, -1, ""},
        {SDL_SCANCODE_A, Kind::Stick, -1, 0, ""},
        {SDL_SCANCODE_LEFT, Kind::Stick, -1, 0, ""},
        {SDL_SCANCODE_D, Kind::Stick, 1, 0, ""},
        {SDL_SCANCODE_RIGHT, Kind::Stick, 1, 0, ""},
        {SDL_SCANCODE_SPACE, Kind::Key, 0, 0, "Space"},
        {SDL_SCANCODE_1, Kind::Key, 0, 0, "1"},
        {SDL_SCANCODE_2, Kind::Key, 0, 0, "2"},
        {SDL_SCANCODE_E, Kind::Key, 0, 0, "E"},
        {SDL_SCANCODE_F, Kind::Key, 0, 0, "F"},
        {SDL_SCANCODE_ESCAPE, Kind::Key, 0, 0, "Escape"},
        {SDL_SCANCODE_AC_BACK, Kind::Key, 0, 0, "Escape"},
        {SDL_SCANCODE_C, Kind::Key, 0, 0, "C"},
        {SDL_SCANCODE_V, Kind::Key, 0, 0, "V"},
        {SDL_SCANCODE_Q, Kind::Key, 0, 0, "Q"},
        {SDL_SCANCODE_L, Kind::Key, 0, 0, "L"},
        {SDL_SCANCODE_U, Kind::Key, 0, 0, "U"},
        {SDL_SCANCODE_M, Kind::Key, 0, 0, "M"},
        // Near neighbours that the game has no use for.
        {SDL_SCANCODE_R, Kind::None, 0, 0, ""},
        {SDL_SCANCODE_3, Kind::None, 0, 0, ""},
        {SDL_SCANCODE_KP_1, Kind::None, 0, 0, ""},
        {SDL_SCANCODE_F12, Kind::None, 0, 0, ""},
        {SDL_SCANCODE_UNKNOWN, Kind::None, 0, 0, ""},
        {-5, Kind::None, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The row with -5 borrows scancode 0 for its trace label, since SDL's name lookup takes
        // only scancodes in its own range. key_action below still gets the -5 itself and has to
        // answer None.
        SCOPED_TRACE(SDL_GetScancodeName(static_cast<SDL_Scancode>(c.scancode < 0 ? 0 : c.scancode)));
        KeyAction a = key_action(c.scancode);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.dx, c.dx);
        EXPECT_EQ(a.dy, c.dy);
        EXPECT_EQ(a.name, c.name);
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while the game's order is left 0, right 1,
// middle 2. Subtracting one would therefore swap right and middle. A button outside these three
// gives -1.
TEST(KeyMap, MouseButtonsArePrimarySecondaryAndMiddle) {
    struct Case {
        int sdl;
        int index;
    } cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}, {SDL_BUTTON_X1, -1}, {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(pointer_button_index(c.sdl), c.index) << c.sdl;
}

// Only a positive game target counts: with the default 60, a target of 30 paces at 30, while -1
// and 0 both leave it at 60. Once fps_given is set, the 20 stays 20 even against a target of 60.
TEST(WindowPace, TheGamesTargetRateReplacesTheDefaultButNotARateChosenOnTheCommandLine) {
    struct Case {
        int fps;
        bool given;
        int game_target;
        int paced;
    } cases[] = {{60, false, -1, 60}, {60, false, 30, 30}, {20, true, 60, 20}, {20, true, -1, 20}, {60, false, 0, 60}};
    for (const Case& c : cases) {
        desktop::WindowOptions o;
        o.fps = c.fps;
        o.fps_given = c.given;
        EXPECT_EQ(desktop::paced_fps(o, c.game_target), c.paced) << c.fps << " " << c.given << " " << c.game_target;
    }
}

// The names are the ones key_action gives for the keyboard, so a pad button and a key can stand
// for the same game key. A button without a use gives an empty name.
TEST(KeyMap, GamepadButtonsPressTheGameKeys) {
    struct Case {
        int button;
        std::string_view name;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "Space"},
        {SDL_CONTROLLER_BUTTON_X, "1"},
        {SDL_CONTROLLER_BUTTON_Y, "2"},
        {SDL_CONTROLLER_BUTTON_B, "E"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "F"},
        {SDL_CONTROLLER_BUTTON_START, "Escape"},
        {SDL_CONTROLLER_BUTTON_BACK, "Escape"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ""},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, ""},
        {SDL_CONTROLLER_BUTTON_GUIDE, ""},
        {SDL_CONTROLLER_BUTTON_INVALID, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gamepad_key(c.button), c.name) << "button " << c.button;
}

// Beyond the zone the remaining travel is stretched back to 0..1. At 0.6 of full travel that is
// (0.6 - 0.2) / (1 - 0.2) = 0.5, with the sign of the raw value kept.
TEST(KeyMap, StickValuesAreZeroInTheDeadZoneAndRescaledBeyondIt) {
    struct Case {
        int raw;
        float expected;
    } cases[] = {
        {0, 0},
        {6000, 0},
        {-6553, 0},  // 0.2 of 32767 is 6553.4
        {32767, 1},
        {-32768, -1},
        {-32767, -1},
        // Half way between the zone's edge and full travel.
        {static_cast<int>(32767 * 0.6f), 0.5f},
        {-static_cast<int>(32767 * 0.6f), -0.5f},
    };
    // The tolerance is needed because 32767 * 0.6 is cut to the whole number 19660, which rescales
    // to slightly less than 0.5.
    for (const Case& c : cases) EXPECT_NEAR(stick_value(c.raw, kStickDeadZone), c.expected, 1e-4) << "raw " << c.raw;
    // Just past the edge the stick starts from (near) zero, not from the zone's size.
    EXPECT_LT(stick_value(6700, kStickDeadZone), 0.01f);
    // 6700 is about 0.2045 of full travel, so the result is about 0.0056: small, but no longer
    // zero.
    EXPECT_GT(stick_value(6700, kStickDeadZone), 0.0f);
}

TEST(KeyStick, HeldKeysCombineIntoBothAxes) {
    struct Case {
        std::vector<int> held;
        float h, v;
    } cases[] = {
        {{SDL_SCANCODE_W}, 0, 1},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, 1, 1},
        {{SDL_SCANCODE_S, SDL_SCANCODE_A}, -1, -1},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0},      // opposite keys cancel
        {{SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, 1, 0},  // the same way twice is still full travel
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_D}, 0, 1},
    };
    // Each case gets a stick of its own, so keys held in one cannot leak into the next. The
    // three-key row gives h = -1 + 1 = 0 and v = 1, while D with Right must stay at 1, where a
    // plain sum would reach 2.
    for (const Case& c : cases) {
        KeyStick stick;
        for (int code : c.held) {
            KeyAction a = key_action(code);
            stick.set(code, a.dx, a.dy, true);
        }
        auto axes = stick.take();
        ASSERT_TRUE(axes.has_value());
        EXPECT_EQ((*axes)[0], c.h) << c.held.size() << " keys";
        EXPECT_EQ((*axes)[1], c.v) << c.held.size() << " keys";
    }
}

// take() has memory: it returns the axes while a key is held, one zero pair after the last
// release, then nothing. Without that single zero the last push would stay on the axes; with a
// zero every frame the on-screen stick would be overwritten.
TEST(KeyStick, WritesWhileHeldThenZeroOnceAfterTheReleaseThenNothing) {
    KeyStick stick;
    EXPECT_FALSE(stick.take().has_value()) << "an untouched keyboard leaves the axes to the on-screen stick";
    stick.set(SDL_SCANCODE_W, 0, 1, true);
    // The repeat must not count as a second press, because only one release follows below and it
    // has to bring the stick back to zero.
    stick.set(SDL_SCANCODE_W, 0, 1, true);  // a key repeat
    for (int frame = 0; frame < 3; ++frame) {
        auto held = stick.take();
        ASSERT_TRUE(held.has_value()) << "frame " << frame;
        EXPECT_EQ((*held)[1], 1);
    }
    stick.set(SDL_SCANCODE_W, 0, 1, false);
    auto released = stick.take();
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ((*released)[0], 0);
    EXPECT_EQ((*released)[1], 0);
    EXPECT_FALSE(stick.take().has_value());
    stick.set(SDL_SCANCODE_S, 0, -1, false);  // a release whose press went to another window
    EXPECT_FALSE(stick.take().has_value());
}

// The same contract as KeyStick's: values while pushed, one zero pair on return, then nothing.
// Axis 0 is horizontal and axis 1 vertical, and a raw 3000 lies inside the zone's 6553.
TEST(PadStick, WritesOutsideTheDeadZoneAndOnceOnTheWayBack) {
    PadStick pad;
    pad.set_raw(0, 3000);  // resting drift inside the zone
    EXPECT_FALSE(pad.take().has_value());
    pad.set_raw(0, 32767);
    pad.set_raw(1, -32768);  // SDL's y is down: pushed away from the player is up
    auto pushed = pad.take();
    ASSERT_TRUE(pushed.has_value());
    EXPECT_FLOAT_EQ((*pushed)[0], 1);
    // -32768 is one step further than 32767, and unlimited it would rescale to about 1.00004.
    // EXPECT_FLOAT_EQ allows only a few units in the last place, so the value has to be held at
    // full travel as well as flipped.
    EXPECT_FLOAT_EQ((*pushed)[1], 1);
    pad.set_raw(0, 1000);
    pad.set_raw(1, -1000);
    auto back = pad.take();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], 0);
    EXPECT_EQ((*back)[1], 0);
    EXPECT_FALSE(pad.take().has_value());
}

class KeyFeedTest : public testing::EngineTest {
protected:
    KeyFeed feed;
    engine::InputService& in() { return engine->input(); }
    // The flush comes first so that the frame being run sees the queued presses and releases. The
    // checks after frame() then read the input state of that same frame.
    void frame() {
        feed.flush(in());
        engine->run_frame();
    }
};

// Both events are queued before a single flush. The feed holds the release back for the next
// flush; applied together, the tap would never be seen as a held key by a frame.
TEST_F(KeyFeedTest, ATapBetweenTwoFramesIsPressedInOneAndReleasedInTheNext) {
    feed.press("Space");
    feed.release("Space");
    frame();
    EXPECT_TRUE(in().key_down("Space"));
    EXPECT_TRUE(in().key("Space"));
    frame();
    EXPECT_TRUE(in().key_up("Space"));
    EXPECT_FALSE(in().key("Space"));
    frame();
    EXPECT_FALSE(in().key_up("Space"));
}

// The feed knows only the key's name, not the device, so presses and releases must balance. Two
// presses and one release leave Escape down, and the second release lets it go.
TEST_F(KeyFeedTest, AKeyHeldOnTwoDevicesStaysDownUntilBothLetGo) {
    feed.press("Escape");  // the keyboard
    frame();
    feed.press("Escape");  // the gamepad's Start
    feed.release("Escape");
    frame();
    EXPECT_TRUE(in().key("Escape"));
    EXPECT_FALSE(in().key_up("Escape"));
    feed.release("Escape");
    frame();
    EXPECT_TRUE(in().key_up("Escape"));
    feed.release("Escape");  // one release too many changes nothing
    feed.press("E");
    frame();
    EXPECT_FALSE(in().key("Escape"));
    EXPECT_TRUE(in().key_down("E"));
}

// Ids are reused, not counted upwards. With 900 gone and 77 still holding 2, finger 5 gets 1 and
// finger 6 gets 3. An unknown finger gives -1 from both find and up.
TEST(FingerIds, FingersTakeTheLowestFreeIdFromOne) {
    FingerIds ids;
    EXPECT_EQ(ids.down(900), 1);
    EXPECT_EQ(ids.down(77), 2);
    EXPECT_EQ(ids.down(900), 1) << "a finger already down keeps its id";
    EXPECT_EQ(ids.find(77), 2);
    EXPECT_EQ(ids.up(900), 1);
    EXPECT_EQ(ids.find(900), -1);
    EXPECT_EQ(ids.up(900), -1);
    EXPECT_EQ(ids.down(5), 1) << "the first free id again";
    EXPECT_EQ(ids.down(6), 3);
}

// The upper limit follows the target step when that is longer than a tenth of a second. At 60
// frames a second 30 s becomes 0.1 s, but at one frame a second 0.75 s passes whole and 5 s
// becomes 1 s.
TEST(RealTimeStep, AMeasuredStepIsClampedToATenthOfASecond) {
    const Ticks at60 = kTicksPerSecond / 60, at1 = kTicksPerSecond;
    struct Case {
        Ticks measured, target, expected;
    } cases[] = {
        {kTicksPerSecond / 60, at60, kTicksPerSecond / 60},
        {kTicksPerSecond / 20, at60, kTicksPerSecond / 20},
        {kTicksPerSecond / 10, at60, kTicksPerSecond / 10},
        {kTicksPerSecond / 10 + 1, at60, kTicksPerSecond / 10},
        {kTicksPerSecond * 30, at60, kTicksPerSecond / 10},       // a debugger's pause
        {-5, at60, 0},                                            // a clock that stepped back
        {kTicksPerSecond * 3 / 4, at1, kTicksPerSecond * 3 / 4},  // one frame a second asked for
        {kTicksPerSecond * 5, at1, kTicksPerSecond},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::clamp_real_step(c.measured, c.target), c.expected) << c.measured;
}

// The conversion has limits of its own, apart from clamp_real_step's: a negative time becomes 0
// and a thousand hours become ten seconds.
TEST(RealTimeStep, RealTimeConvertsToTicksExactly) {
    namespace c = std::chrono;
    EXPECT_EQ(to_frame_ticks(c::seconds(1)), kTicksPerSecond);
    EXPECT_EQ(to_frame_ticks(c::milliseconds(20)), kTicksPerSecond / 50);
    EXPECT_EQ(to_frame_ticks(c::nanoseconds(-3)), 0);
    EXPECT_EQ(to_frame_ticks(c::hours(1000)), 10 * kTicksPerSecond);
}

using RealTimeFrame = testing::EngineTest;

// The real and the game clock both take the clamped step, so they do not drift apart after a
// stall. The second step, 1/40 s, is under the limit and is added whole, giving 0.125 s over two
// frames.
TEST_F(RealTimeFrame, AStalledFrameAdvancesTheGameByTheClampedStepOnly) {
    engine->run_frame(kTicksPerSecond * 5);
    EXPECT_EQ(world().real_ticks, kTicksPerSecond / 10);
    EXPECT_EQ(world().game_ticks, kTicksPerSecond / 10);
    engine->run_frame(kTicksPerSecond / 40);
    EXPECT_EQ(world().game_ticks, kTicksPerSecond / 10 + kTicksPerSecond / 40);
    EXPECT_EQ(world().frame, 2);
}

}  // namespace
}  // namespace gs::desktop
