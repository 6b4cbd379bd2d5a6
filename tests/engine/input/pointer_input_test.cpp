// The pointer as input: its motion as the "Mouse X" and "Mouse Y" axes, its buttons, and the
// fingers on the screen.
#include "engine/input/input.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

using Kind = engine::PointerEvent::Kind;

// Pointer state is fed in between frames, through the input service or the input functions, and
// read back after frames(). What was pushed takes effect when the next frame begins.
class PointerInput : public EngineTest {
protected:
    engine::InputService& in() { return engine->input(); }
};

TEST_F(PointerInput, MotionAddsUpOverAFrameIsUnboundedAndLastsThatFrameOnly) {
    in().add_pointer_motion(30, -5);
    in().add_pointer_motion(20, 0);
    input::set_axis("Mouse X", 1.5f);
    frames(1);
    // The two motions add to 50 pixels, are scaled to axis units, and the value from set_axis goes
    // on top. The result is not cut to 1 as other axes are.
    EXPECT_FLOAT_EQ(input::axis("Mouse X"), 50 * input::kPointerAxisPerPixel + 1.5f);
    EXPECT_FLOAT_EQ(input::axis_raw("Mouse Y"), -5 * input::kPointerAxisPerPixel);
    frames(1);
    EXPECT_EQ(input::axis("Mouse X"), 0);
    EXPECT_EQ(input::axis("Mouse Y"), 0);
    input::set_axis("Horizontal", 7);
    frames(1);
    EXPECT_EQ(input::axis("Horizontal"), 1) << "other axes stay bounded";
}

TEST_F(PointerInput, ButtonsChangeFromTheNextFrameAndHold) {
    input::set_pointer_button(1, true);
    EXPECT_FALSE(input::pointer_button(1));
    frames(1);
    EXPECT_TRUE(input::pointer_button(1));
    frames(3);
    EXPECT_TRUE(input::pointer_button(1));
    EXPECT_FALSE(input::pointer_button(0));
    input::set_pointer_button(1, false);
    frames(1);
    EXPECT_FALSE(input::pointer_button(1));
    // Numbers that belong to no button read as not pressed.
    EXPECT_FALSE(input::pointer_button(-1));
    EXPECT_FALSE(input::pointer_button(99));
}

TEST_F(PointerInput, FingersAreMeasuredFromTheBottomLeftWithTheirMovementSinceTheLastFrame) {
    in().set_screen({800, 600, 96});
    in().push_pointer({Kind::Down, 2, 100, 500});
    in().push_pointer({Kind::Down, 0, 50, 50});  // the mouse
    frames(1);
    // Pointer 0 makes no touch, so only finger 2 is listed.
    ASSERT_EQ(input::touches().size(), 1u);
    EXPECT_EQ(input::touches()[0].id, 2);
    // Events count y from the top and touches from the bottom: 600 - 500 = 100.
    EXPECT_EQ(input::touches()[0].position, (Vec2{100, 100}));
    EXPECT_EQ(input::touches()[0].delta, (Vec2{}));
    in().push_pointer({Kind::Move, 2, 110, 480});
    in().push_pointer({Kind::Move, 2, 130, 470});
    in().push_pointer({Kind::Down, 3, 0, 600});
    frames(1);
    ASSERT_EQ(input::touches().size(), 2u);
    // Both moves count as one step from (100, 500) to (130, 470): 30 to the right and, with y
    // turned over, 30 up.
    EXPECT_EQ(input::touches()[0].delta, (Vec2{30, 30}));
    EXPECT_EQ(input::touches()[1].position, (Vec2{0, 0}));
    frames(1);
    EXPECT_EQ(input::touches()[0].delta, (Vec2{}));
    in().push_pointer({Kind::Up, 2, 130, 470});
    frames(1);
    ASSERT_EQ(input::touches().size(), 1u);
    EXPECT_EQ(input::touches()[0].id, 3);
}

}  // namespace
}  // namespace gs::testing
