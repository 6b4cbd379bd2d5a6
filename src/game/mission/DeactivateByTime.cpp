#include "game/mission/DeactivateByTime.h"

#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/scene.h"

namespace gs {

namespace {
constexpr float kBuildingDamage = 300;
constexpr float kCharacterDamage = 100;
}  // namespace

void DeactivateByTime::on_enable() {
    // Delayed calls outlive a hiding: a switch-off left over from an earlier showing would cut this
    // one short, so each showing starts from a clean timer.
    cancel_invoke("DeactivateThis");
    canUpdateState = true;
}

void DeactivateByTime::update() {
    if (!canUpdateState) return;
    canUpdateState = false;
    invoke("DeactivateThis", DeactivateTime);
}

void DeactivateByTime::DeactivateThis() {
    if (_Destroy) scene::destroy(&game_object());
    else game_object().set_active(false);
}

void DeactivateByTime::on_trigger_enter(Collider& other) {
    GameObject& obj = other.game_object();
    if (auto* building = obj.get_component<ExplodObject>()) {
        _ExplodObject = Ref<ExplodObject>(building);
        building->TPSApplyDamage(kBuildingDamage);
    }
    if (obj.compare_tag("Player")) return;
    if (auto* health = obj.get_component<CharacterHealth>()) {
        health->apply_damage(kCharacterDamage);
        // The damage hook has usually counted a base character already (and untagged it); this
        // report only counts one whose hit the kit ignored.
        if (GameManager* gm = GameManager::instance.get()) gm->BasesDestroy(obj.tag(), Ref<GameObject>(&obj));
    }
}

void DeactivateByTime::reflect(TypeBuilder<DeactivateByTime>& t) {
    t.field("DeactivateTime", &DeactivateByTime::DeactivateTime)
        .field("_Destroy", &DeactivateByTime::_Destroy)
        .state("canUpdateState", &DeactivateByTime::canUpdateState)
        .state("_ExplodObject", &DeactivateByTime::_ExplodObject)
        .op("DeactivateThis", &DeactivateByTime::DeactivateThis);
}
GS_REGISTER(DeactivateByTime)

}  // namespace gs
