// The smoothed look, the free-look camera, the one-finger spin, the bounding box and the turn
// button, as the pointer, touches and buttons drive them.
#include "game/controls/Look.h"
#include "engine/input/input.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

class Look : public GameTest {
protected:
    template <class T>
    static Value state(const T& c, const char* name) {
        // Reads a field by its registered name, which lets the tests see the smoothing state. The
        // lookup is dereferenced unchecked, so the name must exist.
        return type_of<T>().field(name)->get(&c);
    }
    static Vec2 vec2(const Value& v) {
        Vec2 out;
        // If the value is no Vec2 the test is marked failed, but it goes on with whatever is in
        // out.
        EXPECT_TRUE(detail::Codec<Vec2>::set(out, v));
        return out;
    }
    // A camera on a body, set up hidden and then shown.
    PlayerMouseLook& look_on_body(bool with_body = true) {
        GameObject* body = with_body ? make("Body") : nullptr;
        GameObject* head = make("Head", body);
        // Hidden while the component is added, so that it first becomes active with its parent
        // already in place. The parent is what it takes as characterBody; these tests never set
        // that field.
        head->set_active(false);
        auto& look = *head->add_component<PlayerMouseLook>();
        head->set_active(true);
        return look;
    }
    void pointer(engine::PointerEvent::Kind kind, int id, float x, float y) {
        engine->input().push_pointer({kind, id, x, y});
    }
};

TEST_F(Look, PitchMayPassItsLimitForOneFrameAndIsHeldWithinItFromTheNext) {
    PlayerMouseLook& look = look_on_body();
    frames(1);
    input::set_axis("Mouse Y", 40);  // 40 × 2 × 3 = 240 degrees asked, a third of it this frame
    frames(1);
    EXPECT_NEAR(vec2(state(look, "_smoothMouse")).y, 80, 1e-3f);
    EXPECT_NEAR(vec2(state(look, "_mouseAbsolute")).y, 80, 1e-3f);
    frames(1);  // 80 + 133.3 is past 90: this frame still shows it, then it is held
    EXPECT_NEAR(vec2(state(look, "_mouseAbsolute")).y, 90, 1e-3f);
    // More frames must not let the rest of the smoothed motion carry the pitch past the limit.
    frames(10);
    EXPECT_NEAR(vec2(state(look, "_mouseAbsolute")).y, 90, 1e-3f);
    EXPECT_GT(look.game_object().forward().y, 0.99f) << "pointer up looks up";
}

TEST_F(Look, YawIsUnboundedAtThreeSixtyAndTurnsTheBodyNotTheHead) {
    PlayerMouseLook& look = look_on_body();
    frames(1);
    // The axis is set again before each frame to keep the motion going, long enough for the sum to
    // pass a full turn.
    for (int i = 0; i < 20; ++i) {
        input::set_axis("Mouse X", 20);
        frames(1);
    }
    float yaw = vec2(state(look, "_mouseAbsolute")).x;
    EXPECT_GT(yaw, 360);
    GameObject* body = look.characterBody.get();
    ASSERT_EQ(body, look.game_object().parent());
    // Directions are compared instead of angles, because a yaw past 360 points the same way as its
    // remainder.
    Vec3 expected = Quat::angle_axis(yaw, {0, 1, 0}).rotate({0, 0, 1});
    EXPECT_LT(distance(body->forward(), expected), 1e-3f);
    // The head's own forward stays straight ahead, so none of the yaw was applied twice.
    EXPECT_LT(distance(look.game_object().local_rotation().rotate({0, 0, 1}), {0, 0, 1}), 1e-3f);
}

TEST_F(Look, ABoundedYawStaysWithinHalfItsRangeEachWay) {
    PlayerMouseLook& look = look_on_body();
    // A range of 90 degrees is centred on the start, giving 45 each way.
    look.clampInDegrees = {90, 180};
    // The second direction starts from the bound reached by the first, so it has to cross the
    // whole range.
    for (float motion : {50.0f, -50.0f}) {
        for (int i = 0; i < 10; ++i) {
            input::set_axis("Mouse X", motion);
            frames(1);
        }
        EXPECT_NEAR(vec2(state(look, "_mouseAbsolute")).x, motion > 0 ? 45 : -45, 1e-3f);
    }
}

TEST_F(Look, SmoothingClosesItsShareOfTheGapAndBelowOneAppliesTheMotionAtOnce) {
    // With a smoothing of 3 the first frame covers 6 / 3 = 2, leaving a gap of 4, and the second
    // adds 4 / 3. At 0.5 the share would be 1 / 0.5 = 2, which would overshoot if it were not held
    // at 1.
    struct Case {
        float smoothing, first, second;
    } cases[] = {
        {3, 2, 2 + 4.0f / 3},  // 1 × 2 × 3 = 6 asked: a third of the gap each frame
        {0.5f, 1, 1},          // 1 × 2 × 0.5 = 1, at once: the fraction is held at 1
        {1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        PlayerMouseLook& look = look_on_body();
        look.smoothing = {c.smoothing, c.smoothing};
        frames(1);
        for (float expected : {c.first, c.second}) {
            input::set_axis("Mouse X", 1);
            frames(1);
            EXPECT_NEAR(vec2(state(look, "_smoothMouse")).x, expected, 1e-4f);
        }
        // Each case builds its own body and head, so the last pair is removed and a frame run
        // before the next.
        scene::destroy(look.game_object().parent());
        frames(1);
    }
}

TEST_F(Look, WithoutABodyTheObjectTakesTheYawItself) {
    PlayerMouseLook& look = look_on_body(false);
    // No smoothing, so one frame gives the full 15 × 2 × 1 = 30 degrees.
    look.smoothing = {1, 1};
    frames(1);
    input::set_axis("Mouse X", 15);  // 30 degrees
    frames(1);
    EXPECT_FALSE(look.characterBody);
    Vec3 expected = Quat::angle_axis(30, {0, 1, 0}).rotate({0, 0, 1});
    EXPECT_LT(distance(look.game_object().forward(), expected), 1e-3f);
}

TEST_F(Look, TheLookCameraTurnsOnlyWithTheSecondaryButtonAndHoldsItsPitch) {
    GameObject* cam = make("Cam");
    cam->set_active(false);
    auto* body = cam->add_component<Rigidbody>();
    // Without this the body would fall, and the exact position checked at the end would not hold.
    body->useGravity = false;
    auto& look = *cam->add_component<LookCamera>();
    cam->set_active(true);
    frames(1);
    // Set by the look camera itself, so that physics does not turn the body against the look.
    EXPECT_TRUE(body->freezeRotation);

    input::set_axis("Mouse X", 3);
    input::set_axis("Mouse Y", 3);
    frames(1);
    EXPECT_EQ(cam->local_rotation(), Quat{}) << "no button, no turn";

    input::set_pointer_button(1, true);
    input::set_axis("Mouse X", 3);
    frames(1);
    // A motion of 3 turns it 15 degrees, 5 for each unit.
    EXPECT_NEAR(cam->local_rotation().to_euler().y, 15, 1e-3f);
    // Both motions go far past the limits, and the second has to cross from one to the other in a
    // single frame.
    for (float up : {1000.0f, -5000.0f}) {
        input::set_axis("Mouse Y", up);
        frames(1);
        float pitch = std::get<double>(state(look, "rotY").v);
        EXPECT_FLOAT_EQ(pitch, up > 0 ? 89.5f : -89.5f);
        // Checks the rotation itself against the stored number. The tolerance is wider because the
        // arcsine is very sensitive close to 90 degrees.
        EXPECT_NEAR(std::asin(cam->forward().y) * 180 / 3.14159265f, pitch, 1e-2f);
    }
    input::set_pointer_button(1, false);
    input::set_key("U", true);
    frames(1);
    EXPECT_EQ(cam->local_position(), (Vec3{0, 3500, 0}));
}

TEST_F(Look, OneStillFingerSpinsEveryFrameByItsDistanceFromTheBottomLeft) {
    GameObject* o = make("Model");
    auto* spin = o->add_component<TouchRotate>();
    // Degrees per pixel of distance: 500 pixels give 500 × 0.01 = 5 degrees in each frame.
    spin->sensitivityY = 0.01f;
    const float h = static_cast<float>(engine->input().screen().height);
    // Pointer y runs down from the top, so h - 400 is 400 pixels above the bottom, and 300 across
    // by 400 up is 500 from the corner.
    pointer(engine::PointerEvent::Kind::Down, 1, 300, h - 400);  // 500 px from the corner
    frames(1);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 5, 1e-3f);
    frames(2);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 15, 1e-3f) << "a still finger keeps it turning";
    EXPECT_EQ(spin->touchZero.id, 1);

    // Moved on: this frame still counts where it was, the next counts the new place.
    pointer(engine::PointerEvent::Kind::Move, 1, 600, h - 800);  // 1000 px
    frames(1);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 20, 1e-3f);
    frames(1);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 30, 1e-3f);

    // A second finger stops it; lifting both, none does anything.
    pointer(engine::PointerEvent::Kind::Down, 2, 10, h - 10);
    frames(3);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 30, 1e-3f);
    pointer(engine::PointerEvent::Kind::Up, 1, 600, h - 800);
    pointer(engine::PointerEvent::Kind::Up, 2, 10, h - 10);
    frames(3);
    EXPECT_NEAR(o->local_rotation().to_euler().y, 30, 1e-3f);
    EXPECT_TRUE(input::touches().empty());
}

TEST_F(Look, TheMousePointerIsNoFinger) {
    GameObject* o = make("Model");
    o->add_component<TouchRotate>()->sensitivityY = 0.01f;
    // Id 0 is the mouse, while the fingers in these tests have ids from 1, so this press must not
    // appear as a touch.
    pointer(engine::PointerEvent::Kind::Down, 0, 300, 300);
    frames(3);
    EXPECT_EQ(o->local_rotation(), Quat{});
}

TEST_F(Look, MoveLimitHoldsTheLocalPositionInItsBox) {
    struct Case {
        Vec3 min, max, placed, expected;
    } cases[] = {
        {{-6, -6, -6}, {6, 6, 6}, {10, -10, 3}, {6, -6, 3}},
        {{-6, -6, -6}, {6, 6, 6}, {1, 2, 3}, {1, 2, 3}},
        {{0, 0, 0}, {0, 10, 0}, {-3, 12, 4}, {0, 10, 0}},
        {{5, 0, 0}, {-5, 0, 0}, {0, 0, 0}, {5, 0, 0}},  // an inverted box holds at its low bound
    };
    GameObject* parent = make("Area");
    // The parent is moved away from the origin so that limiting the world position instead of the
    // local one would give a different result.
    parent->set_position({100, 0, 0});
    for (const Case& c : cases) {
        GameObject* o = make("Kept", parent);
        auto* limit = o->add_component<moveLimit>();
        limit->MinRange = c.min;
        limit->MaxRange = c.max;
        o->set_local_position(c.placed);
        frames(1);
        EXPECT_EQ(o->local_position(), c.expected);
        scene::destroy(o);
    }
    // The box a new component starts with, seen here at its low corner.
    EXPECT_EQ((moveLimit{}.MinRange), (Vec3{-6, -6, -6}));
}

TEST_F(Look, EachPressOfTheTurnButtonAddsItsRotation) {
    GameObject* model = make("Model");
    GameObject* ui = make("Turn");
    auto* turn = ui->add_component<rotateButton>();
    turn->objectTransform = Ref<GameObject>(model);
    turn->rotation = {0, 45, 0};
    auto* button = ui->add_component<Button>();
    // The binding names the method as text, so this also shows that onButton can be found by that
    // name on the component.
    button->onClick.push_back({Ref<Component>(turn), {}, "onButton", {}});
    ASSERT_TRUE(button->press());
    ASSERT_TRUE(button->press());
    // The rotation is added to the present one: two presses of 45 give 90.
    EXPECT_NEAR(model->local_rotation().to_euler().y, 90, 1e-3f);

    // With no object to turn, the press itself still succeeds and the problem is only logged,
    // naming the button's path.
    turn->objectTransform = {};
    EXPECT_TRUE(button->press());
    EXPECT_TRUE(log.contains("rotateButton on /Turn has no object to turn"));
}

}  // namespace
}  // namespace gs::testing
