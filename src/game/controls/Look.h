#pragma once
// Turning and confining scene objects from the pointer, touches and buttons: a smoothed look, a
// free-look camera on the secondary button, a spin under one finger, a bounding box, and a button
// that adds a fixed turn.
#include "platform/input.h"
#include "platform/reflect.h"

namespace gs {

/// Pointer motion pitches this object and yaws its parent (the body), smoothed per axis.
/// Angles in degrees.
class PlayerMouseLook : public Component {
public:
    /// Total range of yaw (x) and pitch (y); 360 or more is unbounded.
    Vec2 clampInDegrees{360, 180};
    Vec2 sensitivity{2, 2};
    Vec2 smoothing{3, 3};
    /// Rest orientations (Euler x, y) of this object and of the body, taken before the first frame.
    Vec2 targetDirection{};
    Vec2 targetCharacterDirection{};
    Ref<GameObject> characterBody;

    void start() override;
    void update();
    static void reflect(TypeBuilder<PlayerMouseLook>& t);

private:
    Vec2 _mouseAbsolute{};  // x yaw, y pitch
    Vec2 _smoothMouse{};
};

/// Turns while the secondary pointer button is held; U puts it high above the level.
class LookCamera : public Component {
public:
    float mouseSensitivityX = 5;
    float mouseSensitivityY = 5;

    void start() override;
    void update();
    static void reflect(TypeBuilder<LookCamera>& t);

private:
    float rotY = 0;  // pitch, degrees
};

/// Spins its object while exactly one finger is on the screen, faster the farther the finger is
/// from the screen's bottom-left corner.
class TouchRotate : public Component {
public:
    float sensitivityX = 0, sensitivityY = 0, sensitivityZ = 0;  // degrees per pixel per frame
    input::Touch touchZero;

    void update();
    static void reflect(TypeBuilder<TouchRotate>& t);
};

/// Keeps its object's local position inside a box.
class moveLimit : public Component {
public:
    Vec3 MinRange{-6, -6, -6};
    Vec3 MaxRange{6, 6, 6};

    void update();
    static void reflect(TypeBuilder<moveLimit>& t);
};

/// Each press of its button adds `rotation` (Euler degrees) to the object it turns.
class rotateButton : public Component {
public:
    Ref<GameObject> objectTransform;
    Vec3 rotation{};

    void onButton();
    static void reflect(TypeBuilder<rotateButton>& t);
};

}  // namespace gs
