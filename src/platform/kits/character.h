#pragma once
// The character kit: motor, health, health bar display and third-person camera.
#include "../reflect.h"

namespace gs {

/// Moves a character from stick axes, turns it, plays its attacks; can die.
class CharacterMotor : public Component {
public:
    float moveSpeed = 6.0f;
    float turnSpeed = 360.0f;  // degrees per second

    /// The character dies: it stops moving and attacking.
    void die();
    bool is_dead() const { return dead_; }
    static void reflect(TypeBuilder<CharacterMotor>& t);

private:
    bool dead_ = false;
};

/// Current and maximum health with regeneration.
class CharacterHealth : public Component {
public:
    float currentHealth = 100;
    float maxHealth = 100;
    float regenerationRate = 0;  // health per second
    float damageMultiplier = 1;
    bool takesDamage = true;
    Ref<CharacterMotor> motor;

    void apply_damage(float amount);
    void heal(float amount);
    void awake() override;
    static void reflect(TypeBuilder<CharacterHealth>& t);
};

/// Shows a target's health; one registered instance per scene.
class HealthBar : public Component {
public:
    Ref<GameObject> target;
    /// The registered instance, or nullptr.
    static HealthBar* instance();
    void awake() override;
    void on_destroy() override;
    static void reflect(TypeBuilder<HealthBar>& t);
};

/// Follows a target motor from behind.
class ThirdPersonCamera : public Component {
public:
    Ref<CharacterMotor> target;
    float distance = 8.0f;
    float height = 4.0f;
    static void reflect(TypeBuilder<ThirdPersonCamera>& t);
};

}  // namespace gs
