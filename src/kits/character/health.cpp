// Character health: damage, healing and regeneration, with the game's hooks; the shield.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

namespace {
// Built on first call, so a hook registered during another file's static initialisation still
// finds a constructed list.
std::vector<CharacterHealth::DamageHook>& damage_hooks() {
    static std::vector<CharacterHealth::DamageHook> h;
    return h;
}
std::vector<CharacterHealth::ChangedHook>& changed_hooks() {
    static std::vector<CharacterHealth::ChangedHook> h;
    return h;
}
}  // namespace

void CharacterHealth::add_damage_hook(DamageHook hook) { add_once(damage_hooks(), hook); }
void CharacterHealth::add_changed_hook(ChangedHook hook) { add_once(changed_hooks(), hook); }

void CharacterHealth::awake() {
    find_motor();
    // The starting health is the baseline, so the first update reports only what changed since.
    last_notified_ = currentHealth;
}

// Also looked up late: code that builds a character may add the motor after the health.
CharacterMotor* CharacterHealth::find_motor() {
    if (motor.unset()) motor = Ref<CharacterMotor>(game_object().get_component<CharacterMotor>());
    return motor.get();
}

void CharacterHealth::apply_damage(float amount) {
    // A character at zero takes no further damage, so a second hit cannot repeat die() or the
    // hooks.
    if (currentHealth <= 0 || !takesDamage) return;
    ++hits_;
    // With health 10, multiplier 0.5 and amount 30, 10 - 15 is clamped to 0 and counts as a death.
    // The clamp needs maxHealth to be at least 0.
    currentHealth = std::clamp(currentHealth - damageMultiplier * amount, 0.0f, maxHealth);
    bool died = currentHealth <= 0;
    if (died) {
        if (CharacterMotor* m = find_motor()) m->die();
    } else if (auto* anim = game_object().get_component<Animator>()) {
        anim->set_trigger("Hit");
    }
    // By index: a hook may register another hook.
    auto& hooks = damage_hooks();
    // Hooks get the amount before the multiplier, and run after the health is lowered and die()
    // has been called.
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, amount, died);
}

// Healing cannot revive. Changed hooks hear of it from the next update().
void CharacterHealth::heal(float amount) {
    if (currentHealth <= 0 || amount <= 0) return;
    currentHealth = std::clamp(currentHealth + amount, 0.0f, maxHealth);
}

void CharacterHealth::update() {
    if (currentHealth > 0) {
        // Even at rate 0 this pulls a living character's health back down to maxHealth.
        currentHealth = std::clamp(currentHealth + regenerationRate * time::delta(), 0.0f, maxHealth);
        // A draining rate (a negative regeneration) kills like damage does.
        if (currentHealth <= 0)
            if (CharacterMotor* m = find_motor()) m->die();
    }
    // Comparing once per update merges changes: 100, hit to 70, healed to 80 gives one call with
    // previous 100.
    if (currentHealth != last_notified_) {
        float previous = last_notified_;
        // Stored before the hooks run, so a change made by a hook is reported next update.
        last_notified_ = currentHealth;
        auto& hooks = changed_hooks();
        for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, previous);
    }
}

void CharacterHealth::reflect(TypeBuilder<CharacterHealth>& t) {
    t.field("currentHealth", &CharacterHealth::currentHealth)
        .field("maxHealth", &CharacterHealth::maxHealth)
        .field("regenerationRate", &CharacterHealth::regenerationRate)
        .field("damageMultiplier", &CharacterHealth::damageMultiplier)
        .field("takesDamage", &CharacterHealth::takesDamage)
        .field("motor", &CharacterHealth::motor)
        .property("isAlive", &CharacterHealth::is_alive)
        .op("ApplyDamage", &CharacterHealth::apply_damage)
        .op("Heal", &CharacterHealth::heal);
}
GS_REGISTER(CharacterHealth)

GS_REGISTER(Shield)

}  // namespace gs
