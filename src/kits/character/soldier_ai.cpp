// Soldiers: close in on the monster, face it and shoot while it is in range.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

namespace {
bool is_down(const GameObject& obj) {
    auto* h = obj.get_component<CharacterHealth>();
    auto* m = obj.get_component<CharacterMotor>();
    return (h && !h->is_alive()) || (m && m->is_dead());
}
}  // namespace

bool SoldierAI::can_engage(const GameObject& target) const {
    return target.active_in_hierarchy() && target.compare_tag(targetTag) && !is_down(target) &&
           distance(target.position(), game_object().position()) <= range;
}

void SoldierAI::update() {
    GameObject& self = game_object();
    if (is_down(self)) {
        target_ = {};
        return;
    }
    GameObject* target = target_.get();
    if (target && !can_engage(*target)) {
        target_ = {};
        target = nullptr;
    }
    if (!target) {
        Vec3 here = self.position();
        float best = 0;
        for (GameObject* o : scene::find_with_tag(targetTag)) {
            if (!can_engage(*o)) continue;
            float d = distance(o->position(), here);
            if (!target || d < best) {
                target = o;
                best = d;
            }
        }
        if (!target) return;
        target_ = Ref<GameObject>(target);
        // The first shot comes one interval after the target is noticed, not at once.
        next_shot_ = time::ticks() + to_ticks(fireInterval);
    }
    turn_towards(self, target->position() - self.position(), turnSpeed * time::delta());
    if (time::ticks() < next_shot_) return;
    next_shot_ += std::max<Ticks>(to_ticks(fireInterval), 1);
    ++shots_;
    if (auto* health = hit_target(*target).get_component<CharacterHealth>()) health->apply_damage(damage);
}

void SoldierAI::reflect(TypeBuilder<SoldierAI>& t) {
    t.field("range", &SoldierAI::range)
        .field("fireInterval", &SoldierAI::fireInterval)
        .field("damage", &SoldierAI::damage)
        .field("turnSpeed", &SoldierAI::turnSpeed)
        .field("targetTag", &SoldierAI::targetTag)
        .property("hasTarget", &SoldierAI::has_target)
        .property("shotsFired", &SoldierAI::shots_fired);
}
GS_REGISTER(SoldierAI)

}  // namespace gs
