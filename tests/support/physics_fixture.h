#pragma once
// Boxes that log what the physics world tells them, for the physics tests.
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {

/// Logs trigger and collision events into events() as "Object.enter Other", "Object.exit Other",
/// "Object.hit Other", and keeps the last collision's relative speed.
class Sensor : public Component {
public:
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void on_collision_enter(const Collision& c) override;
    float speed = 0;
};

/// Counts the trigger enters it hears.
class EnterCounter : public Component {
public:
    void on_trigger_enter(Collider&) override { ++entered; }
    int entered = 0;
};

/// A collider's shape as a test case gives it.
struct VolumeShape {
    const char* kind;
    float radius = 0.5f, height = 2;
    Vec3 size{1, 1, 1};
    Vec3 euler{};  // degrees
};

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override { events().clear(); }
    /// An object with a box collider of `size` at `at` and a Sensor.
    GameObject* box(const std::string& name, Vec3 at, Vec3 size, bool trigger);
    /// An object with a collider of shape `v` at `at`, and no sensor.
    GameObject* volume(const char* name, const VolumeShape& v, Vec3 at, bool trigger);
    /// In a fresh engine: a trigger of shape `trigger` at the origin and a solid `other` at `at`;
    /// how many times the trigger heard something enter over three frames.
    int enters(const VolumeShape& trigger, const VolumeShape& other, Vec3 at);
    /// The events since the last call.
    std::vector<std::string> take();
    /// At least one fixed step at 60 fps with a 50 Hz physics step.
    void step() { frames(3); }
    engine::PhysicsWorld& physics() { return engine->physics(); }
};

}  // namespace gs::testing
