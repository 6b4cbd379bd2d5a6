#pragma once
// Scene objects moved straight from the input axes and keys through their character controller:
// a walker that climbs ladders, a free flyer, and an effect that starts when its object is made.
#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/render.h"

namespace gs {

/// Walks on the ground with the "Horizontal" and "Vertical" axes, falls while off it, and climbs
/// while inside a trigger tagged "Ladder" (the vertical axis then moves it along its own up).
class PlayerController : public Component {
public:
    float speed = 5;      // metres per second at full axis
    float gravity = 500;  // metres per second taken off the vertical speed per second in the air

    void start() override;
    void update();
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    bool is_climbing() const { return climbing; }
    Vec3 move_direction() const { return moveDirection; }
    static void reflect(TypeBuilder<PlayerController>& t);

private:
    Vec3 moveDirection{};
    bool climbing = false;
    bool missing_said_ = false;
};

/// Flies freely: the axes move it across and ahead, E rises and Q sinks.
class FlyingPlayerController : public Component {
public:
    float moveSpeed = 40;  // metres per second

    void start() override;
    void update();
    static void reflect(TypeBuilder<FlyingPlayerController>& t);

private:
    bool missing_said_ = false;
};

/// Plays its effect, with the effects below it, when its object is made.
class PlayEffect : public Component {
public:
    void awake() override;
    static void reflect(TypeBuilder<PlayEffect>& t);

private:
    Ref<ParticleSystem> thisEffect;
};

/// Plays `root` and every particle system below it.
void play_with_children(ParticleSystem& root);

}  // namespace gs
