/*
 * Turns objects by mouse, finger or button press, and holds an object inside a box by clamping its
 * local position. The components work independently and share only the helpers at the top.
 * PlayerMouseLook takes its rest angles in start, adds smoothed motion to running totals and
 * rebuilds the rotation from them each frame. TouchRotate and rotateButton instead add to the
 * rotation the object has at that moment.
 */
#include "game/controls/Look.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/physics.h"

namespace gs {

namespace {
constexpr float kUnbounded = 360;
// Stops short of 90 degrees, where yaw and roll would turn about the same axis and the Euler
// angles would no longer be unique.
constexpr float kPitchLimit = 89.5f;
constexpr Vec3 kLookoutPosition{0, 3500, 0};

// Low bound first, then the high one, as a scene's inverted box needs (std::clamp has no answer).
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Vec2 euler_xy(Quat q) {
    Vec3 e = q.to_euler();
    return {e.x, e.y};
}
// The fraction is held to 0..1, so a smoothing below 1 acts like 1: 1 / 0.5 gives 2, which becomes
// 1 and jumps straight to the target.
float approach(float from, float to, float fraction) { return from + (to - from) * std::clamp(fraction, 0.0f, 1.0f); }
// Adds angle by angle rather than multiplying rotations; the results can differ once more than one
// axis is involved.
void add_euler(GameObject& o, Vec3 degrees) {
    o.set_local_rotation(Quat::euler(o.local_rotation().to_euler() + degrees));
}
}  // namespace

void PlayerMouseLook::start() {
    targetDirection = euler_xy(game_object().local_rotation());
    // Whatever the scene set, the body is the parent.
    GameObject* body = game_object().parent();
    characterBody = body ? Ref<GameObject>(body) : Ref<GameObject>();
    if (body) targetCharacterDirection = euler_xy(body->local_rotation());
}

void PlayerMouseLook::update() {
    GameObject& self = game_object();
    const Quat target = Quat::euler({targetDirection.x, targetDirection.y, 0});
    const Quat body_target = Quat::euler({targetCharacterDirection.x, targetCharacterDirection.y, 0});

    Vec2 motion{input::axis_raw("Mouse X"), input::axis_raw("Mouse Y")};
    // Smoothing scales the motion up here and divides the step below. With sensitivity 2 and
    // smoothing 3, a raw motion of 1 becomes a target of 6, of which the first frame takes 6 / 3 =
    // 2; steady motion approaches the full 6 per frame.
    motion = motion.scaled(sensitivity.scaled(smoothing));
    _smoothMouse.x = approach(_smoothMouse.x, motion.x, 1 / smoothing.x);
    _smoothMouse.y = approach(_smoothMouse.y, motion.y, 1 / smoothing.y);
    _mouseAbsolute = _mouseAbsolute + _smoothMouse;

    // The range is split evenly about the rest direction: 90 allows -45 to 45.
    if (clampInDegrees.x < kUnbounded)
        _mouseAbsolute.x = clamp(_mouseAbsolute.x, -clampInDegrees.x / 2, clampInDegrees.x / 2);
    self.set_local_rotation(Quat::angle_axis(-_mouseAbsolute.y, target.rotate({1, 0, 0})));
    // The pitch is clamped only after it was shown: it holds from the next frame on.
    if (clampInDegrees.y < kUnbounded)
        _mouseAbsolute.y = clamp(_mouseAbsolute.y, -clampInDegrees.y / 2, clampInDegrees.y / 2);
    // The pitch set above is applied on top of the rest orientation, so the order of this product
    // matters.
    self.set_local_rotation(self.local_rotation() * target);

    if (GameObject* body = characterBody.get()) {
        body->set_local_rotation(Quat::angle_axis(_mouseAbsolute.x, body->up()) * body_target);
    } else {
        // Without a body this object takes the yaw itself. A factor on the right turns about a
        // local axis, so world up is first brought into the object's own frame; the yaw then stays
        // level however far the look is pitched.
        Vec3 up_here = self.rotation().inverse().rotate({0, 1, 0});
        self.set_local_rotation(self.local_rotation() * Quat::angle_axis(_mouseAbsolute.x, up_here));
    }
}

void PlayerMouseLook::reflect(TypeBuilder<PlayerMouseLook>& t) {
    t.field("clampInDegrees", &PlayerMouseLook::clampInDegrees)
        .field("sensitivity", &PlayerMouseLook::sensitivity)
        .field("smoothing", &PlayerMouseLook::smoothing)
        .field("targetDirection", &PlayerMouseLook::targetDirection)
        .field("targetCharacterDirection", &PlayerMouseLook::targetCharacterDirection)
        .field("characterBody", &PlayerMouseLook::characterBody)
        .state("_mouseAbsolute", &PlayerMouseLook::_mouseAbsolute)
        .state("_smoothMouse", &PlayerMouseLook::_smoothMouse);
}
GS_REGISTER(PlayerMouseLook)

void LookCamera::start() {
    // Keeps the physics from turning the camera against the angles that update sets.
    if (auto* body = game_object().get_component<Rigidbody>()) body->freezeRotation = true;
}

void LookCamera::update() {
    GameObject& self = game_object();
    if (input::pointer_button(1)) {
        // Yaw continues from the object's present rotation, but pitch comes from rotY, which
        // starts at 0. Roll is set to 0.
        float yaw = self.local_rotation().to_euler().y + input::axis("Mouse X") * mouseSensitivityX;
        rotY = clamp(rotY + input::axis("Mouse Y") * mouseSensitivityY, -kPitchLimit, kPitchLimit);
        self.set_local_rotation(Quat::euler({-rotY, yaw, 0}));
    }
    // Works without the pointer button, and sets the position again on each frame the key is held.
    if (input::key("U")) self.set_local_position(kLookoutPosition);
}

void LookCamera::reflect(TypeBuilder<LookCamera>& t) {
    t.field("mouseSensitivityX", &LookCamera::mouseSensitivityX)
        .field("mouseSensitivityY", &LookCamera::mouseSensitivityY)
        .state("rotY", &LookCamera::rotY);
}
GS_REGISTER(LookCamera)

void TouchRotate::update() {
    const auto& touches = input::touches();
    if (touches.size() != 1) return;
    touchZero = touches.front();
    // Where the finger was on the previous frame, measured from the bottom-left corner.
    float m = (touchZero.position - touchZero.delta).length();
    // The distance sets the speed, so a still finger spins the object too: one at (300, 400) gives
    // m = 500, and a sensitivity of 0.01 then adds 5 degrees per frame.
    add_euler(game_object(), Vec3{sensitivityX, sensitivityY, sensitivityZ} * m);
}

void TouchRotate::reflect(TypeBuilder<TouchRotate>& t) {
    t.field("sensitivityX", &TouchRotate::sensitivityX)
        .field("sensitivityY", &TouchRotate::sensitivityY)
        .field("sensitivityZ", &TouchRotate::sensitivityZ);
}
GS_REGISTER(TouchRotate)

void moveLimit::update() {
    Vec3 p = game_object().local_position();
    // In an inverted range such as 6 to -6, a value of 0 becomes 6 and a value of 7 becomes -6.
    p = {clamp(p.x, MinRange.x, MaxRange.x), clamp(p.y, MinRange.y, MaxRange.y), clamp(p.z, MinRange.z, MaxRange.z)};
    game_object().set_local_position(p);
}

void moveLimit::reflect(TypeBuilder<moveLimit>& t) {
    t.field("MinRange", &moveLimit::MinRange).field("MaxRange", &moveLimit::MaxRange);
}
GS_REGISTER(moveLimit)

void rotateButton::onButton() {
    GameObject* o = objectTransform.get();
    if (!o) {
        log::warning("rotateButton on ", game_object().path(), " has no object to turn");
        return;
    }
    add_euler(*o, rotation);
}

void rotateButton::reflect(TypeBuilder<rotateButton>& t) {
    t.field("objectTransform", &rotateButton::objectTransform)
        .field("rotation", &rotateButton::rotation)
        .op("onButton", &rotateButton::onButton);
}
GS_REGISTER(rotateButton)

}  // namespace gs
