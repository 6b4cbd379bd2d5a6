// The character motor: moving, turning, attacking and dying.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

void CharacterMotor::set_move(float x, float y) {
    move_x_ = x;
    move_y_ = y;
}

void CharacterMotor::set_view_forward(Vec3 forward) {
    forward.y = 0;
    float len = forward.length();
    if (len > 1e-4f) view_forward_ = forward / len;
}

Vec3 CharacterMotor::stick_to_world(float x, float y) const {
    Vec3 f = view_forward_;
    Vec3 right{f.z, 0, -f.x};  // up × forward: +x when the view looks along +z
    Vec3 dir = right * x + f * y;
    if (float len = dir.length(); len > 1) dir = dir / len;
    return dir;
}

// Looked up again only when the object's components change, so a character that has none (a
// soldier) does not search for one every frame.
CharacterController* CharacterMotor::controller() {
    const size_t n = game_object().components().size();
    if (n != components_seen_) {
        components_seen_ = n;
        controller_ = Ref<CharacterController>(game_object().get_component<CharacterController>());
    }
    return controller_.get();
}

void CharacterMotor::update() {
    float x = move_x_, y = move_y_;
    move_x_ = move_y_ = 0;  // set_move holds for one frame: whoever steers calls it every frame
    if (playerControlled) {
        x = input::axis(horizontalAxis);
        y = input::axis(verticalAxis);
    }
    // Nobody steers it this frame and nothing lets it fall: it stands where it is.
    if (x == 0 && y == 0 && !controller()) return;
    // A dead character no longer walks or turns, but one with a controller still falls.
    Vec3 dir = dead_ ? Vec3{} : stick_to_world(x, y);
    float dt = time::delta();
    Vec3 motion = dir * (moveSpeed * dt);
    GameObject& obj = game_object();
    if (auto* cc = controller(); cc && cc->is_active_and_enabled()) {
        // Gravity builds up while airborne and is reset by standing, so a walk over an edge
        // falls and a walk on flat ground keeps pressing onto it.
        fall_speed_ += physics::gravity().y * dt;
        motion.y = fall_speed_ * dt;
        cc->move(motion);
        if (cc->is_grounded()) fall_speed_ = 0;
    } else if (dir.x != 0 || dir.z != 0) {
        obj.set_position(obj.position() + motion);
    }
    turn_towards(obj, dir, turnSpeed * dt);
}

MeleeWeapon* CharacterMotor::find_weapon() {
    if (weapon.unset())
        if (auto found = game_object().get_components_in_children<MeleeWeapon>(true); !found.empty())
            weapon = Ref<MeleeWeapon>(found.front());
    return weapon.get();
}

bool CharacterMotor::attack() {
    if (dead_ || attacking_ || !game_object().active_in_hierarchy()) return false;
    attacking_ = true;
    if (auto* anim = game_object().get_component<Animator>()) {
        // The swing's blow lands as the weapon starts scanning.
        anim->set_float("AttackHitTime", scanStart);
        anim->set_float("AttackLength", attackDuration);
        anim->set_trigger("Attack");
    }
    if (MeleeWeapon* w = find_weapon()) w->begin_attack();
    attack_id_ = start_routine(attack_routine());
    return true;
}

Routine CharacterMotor::attack_routine() {
    // The three marks are measured from the attack's start in ticks, so the scan opens and closes
    // on the frames the durations name, whatever their float rounding.
    Ticks open = std::max<Ticks>(to_ticks(scanStart), 0);
    Ticks close = std::max(to_ticks(scanEnd), open);
    Ticks end = std::max(to_ticks(attackDuration), close);
    if (open > 0) co_await wait_ticks(open);
    if (MeleeWeapon* w = weapon.get()) w->begin_scan();
    co_await wait_ticks(close - open);
    if (MeleeWeapon* w = weapon.get()) w->end_scan();
    if (end > close) co_await wait_ticks(end - close);
    attacking_ = false;
    attack_id_ = {};
}

void CharacterMotor::end_attack() {
    if (!attacking_) return;
    attacking_ = false;
    stop_routine(attack_id_);
    attack_id_ = {};
    if (MeleeWeapon* w = weapon.get()) w->end_scan();
}

void CharacterMotor::on_disable() { end_attack(); }

void CharacterMotor::die() {
    if (dead_) return;
    dead_ = true;
    end_attack();
    if (auto* anim = game_object().get_component<Animator>()) anim->set_trigger("Die");
    log::info(game_object().name(), " died");
}

void CharacterMotor::reflect(TypeBuilder<CharacterMotor>& t) {
    t.field("moveSpeed", &CharacterMotor::moveSpeed)
        .field("turnSpeed", &CharacterMotor::turnSpeed)
        .field("playerControlled", &CharacterMotor::playerControlled)
        .field("horizontalAxis", &CharacterMotor::horizontalAxis)
        .field("verticalAxis", &CharacterMotor::verticalAxis)
        .field("weapon", &CharacterMotor::weapon)
        .field("attackDuration", &CharacterMotor::attackDuration)
        .field("scanStart", &CharacterMotor::scanStart)
        .field("scanEnd", &CharacterMotor::scanEnd)
        .property("isDead", &CharacterMotor::is_dead)
        .property("isAttacking", &CharacterMotor::is_attacking)
        .op("Attack", &CharacterMotor::attack)
        .op("Die", &CharacterMotor::die);
}
GS_REGISTER(CharacterMotor)

}  // namespace gs
