/*
 * Builds collider objects for physics tests and records what the physics world reports about them.
 * Sensors append a line of text per event to the shared events() list, which take() copies and
 * empties, while EnterCounter keeps a number on the component itself. Collider settings are
 * written first and applied by switching the component off and on.
 */
#include "support/physics_fixture.h"

namespace gs::testing {

void Sensor::on_trigger_enter(Collider& other) {
    events().push_back(game_object().name() + ".enter " + other.game_object().name());
}
void Sensor::on_trigger_exit(Collider& other) {
    events().push_back(game_object().name() + ".exit " + other.game_object().name());
}
void Sensor::on_collision_enter(const Collision& c) {
    events().push_back(game_object().name() + ".hit " + (c.other ? c.other->name() : "?"));
    speed = c.relativeSpeed;
}
GS_REGISTER(Sensor)
GS_REGISTER(EnterCounter)

GameObject* PhysicsTest::box(const std::string& name, Vec3 at, Vec3 size, bool trigger) {
    GameObject* o = make(name);
    o->set_position(at);
    auto* c = o->add_component<Collider>();
    c->size = size;
    c->isTrigger = trigger;
    // Colliders read their settings when enabled; re-enable to apply them.
    c->set_enabled(false);
    c->set_enabled(true);
    o->add_component<Sensor>();
    return o;
}

// Applies the shape the same way as box(), but adds no Sensor, so the caller picks the component
// that listens.
GameObject* PhysicsTest::volume(const char* name, const VolumeShape& v, Vec3 at, bool trigger) {
    GameObject* o = make(name);
    o->set_position(at);
    o->set_rotation(Quat::euler(v.euler));
    auto* c = o->add_component<Collider>();
    c->shape = v.kind;
    c->radius = v.radius;
    c->height = v.height;
    c->size = v.size;
    c->isTrigger = trigger;
    c->set_enabled(false);
    c->set_enabled(true);
    return o;
}

int PhysicsTest::enters(const VolumeShape& trigger, const VolumeShape& other, Vec3 at) {
    // The old engine is destroyed before the new one is built; assigning alone would have both
    // alive for a moment.
    engine.reset();
    engine = std::make_unique<engine::Engine>(quiet_options());
    GameObject* t = volume("Trigger", trigger, {0, 0, 0}, true);
    auto* sensor = t->add_component<EnterCounter>();
    volume("Other", other, at, false);
    frames(3);
    return sensor->entered;
}

std::vector<std::string> PhysicsTest::take() {
    // auto drops the reference, so e is a copy that survives the clear().
    auto e = events();
    events().clear();
    return e;
}

}  // namespace gs::testing
