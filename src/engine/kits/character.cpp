// The character kit's components. Movement, attacks, the soldiers and the camera's following grow
// with the combat work; what is here is the state and the rules the mission relies on.
#include "../../platform/kits/character.h"

#include <algorithm>

#include "../../platform/log.h"
#include "../engine.h"

namespace gs {

void CharacterMotor::die() {
    if (dead_) return;
    dead_ = true;
    log::info(game_object().name(), " died");
}
void CharacterMotor::reflect(TypeBuilder<CharacterMotor>& t) {
    t.field("moveSpeed", &CharacterMotor::moveSpeed)
        .field("turnSpeed", &CharacterMotor::turnSpeed)
        .property("isDead", &CharacterMotor::is_dead)
        .op("Die", &CharacterMotor::die);
}
GS_REGISTER(CharacterMotor)

void CharacterHealth::awake() {
    if (motor.unset()) motor = Ref<CharacterMotor>(game_object().get_component<CharacterMotor>());
}
void CharacterHealth::apply_damage(float amount) {
    if (currentHealth <= 0 || !takesDamage) return;
    currentHealth = std::clamp(currentHealth - damageMultiplier * amount, 0.0f, maxHealth);
    if (currentHealth <= 0)
        if (CharacterMotor* m = motor.get()) m->die();
}
void CharacterHealth::heal(float amount) {
    if (currentHealth <= 0) return;
    currentHealth = std::clamp(currentHealth + amount, 0.0f, maxHealth);
}
void CharacterHealth::reflect(TypeBuilder<CharacterHealth>& t) {
    t.field("currentHealth", &CharacterHealth::currentHealth)
        .field("maxHealth", &CharacterHealth::maxHealth)
        .field("regenerationRate", &CharacterHealth::regenerationRate)
        .field("damageMultiplier", &CharacterHealth::damageMultiplier)
        .field("takesDamage", &CharacterHealth::takesDamage)
        .field("motor", &CharacterHealth::motor)
        .op("ApplyDamage", &CharacterHealth::apply_damage)
        .op("Heal", &CharacterHealth::heal);
}
GS_REGISTER(CharacterHealth)

HealthBar* HealthBar::instance() {
    auto* e = engine::Engine::current_or_null();
    return e ? static_cast<HealthBar*>(e->services().health_bar) : nullptr;
}
void HealthBar::awake() { engine::Engine::current().services().health_bar = this; }
void HealthBar::on_destroy() {
    auto& slot = engine::Engine::current().services().health_bar;
    if (slot == this) slot = nullptr;
}
void HealthBar::reflect(TypeBuilder<HealthBar>& t) { t.field("target", &HealthBar::target); }
GS_REGISTER(HealthBar)

void ThirdPersonCamera::reflect(TypeBuilder<ThirdPersonCamera>& t) {
    t.field("target", &ThirdPersonCamera::target)
        .field("distance", &ThirdPersonCamera::distance)
        .field("height", &ThirdPersonCamera::height);
}
GS_REGISTER(ThirdPersonCamera)

}  // namespace gs
