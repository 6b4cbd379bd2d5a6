#include "game/mission/RedZone.h"

#include "game/mission/GameManager.h"
#include "game/mission/SoundCues.h"
#include "kits/character/character.h"

namespace gs {

void RedZone::on_trigger_enter(Collider& other) {
    GameObject& obj = other.game_object();
    // Only leaving resets the zone, so a monster revived inside it does not enter it twice.
    if (!obj.compare_tag("Player") || isTriggered) return;
    isTriggered = true;
    play_sound_of(game_object());  // the zone's warning
    if (auto* health = obj.get_component<CharacterHealth>()) health->regenerationRate = _Regeneration;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    gm->ShowMsg(msg, game_object().name());
    gm->CurentBasenumber = baseNumber;
    // A base whose vegetation is showing has been restored already.
    bool offer = (baseNumber == 1 && gm->BaseOne && !gm->base1Tree->active_in_hierarchy()) ||
                 (baseNumber == 2 && gm->BaseTwo && !gm->base2Tree->active_in_hierarchy()) ||
                 (baseNumber == 3 && gm->BaseThree && !gm->base3Tree->active_in_hierarchy());
    if (offer) gm->healButton->set_active(true);
}

void RedZone::on_trigger_exit(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    isTriggered = false;
    if (GameManager* gm = GameManager::instance.get()) gm->healButton->set_active(false);
}

void RedZone::reflect(TypeBuilder<RedZone>& t) {
    t.field("msg", &RedZone::msg)
        .field("_Regeneration", &RedZone::_Regeneration)
        .field("baseNumber", &RedZone::baseNumber)
        .state("isTriggered", &RedZone::isTriggered);
}
GS_REGISTER(RedZone)

}  // namespace gs
