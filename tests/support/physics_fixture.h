#pragma once
// Boxes that log what the physics world tells them, for the physics tests.
#include <string>
#include <vector>

#include "engine/physics.h"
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

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override { events().clear(); }
    /// An object with a box collider of `size` at `at` and a Sensor.
    GameObject* box(const std::string& name, Vec3 at, Vec3 size, bool trigger);
    /// The events since the last call.
    std::vector<std::string> take();
    /// At least one fixed step at 60 fps with a 50 Hz physics step.
    void step() { frames(3); }
    engine::PhysicsWorld& physics() { return engine->physics(); }
};

}  // namespace gs::testing
