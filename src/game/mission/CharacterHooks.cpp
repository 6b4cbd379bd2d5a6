// What the game adds to the character kit: base characters are counted when hit, the monster's
// death runs its sequence, and melee blows reach buildings.
#include "game/mission/ExplodObject.h"
#include "game/mission/GameManager.h"
#include "game/mission/Roles.h"
#include "game/mission/SoundCues.h"
#include "kits/character/character.h"
#include "platform/scene.h"

namespace gs {

namespace {

// The monster's death sequence, owned by its health component.
Routine SomeWait() {
    co_await seconds(2);
    if (auto* d = roles::dispersal.get()) d->PlayAction();
    co_await seconds(2);
    if (GameManager* gm = GameManager::instance.get()) gm->GameFail();
    if (auto* d = roles::dispersal.get()) d->ChangeMode();
}

void on_damage(CharacterHealth& health, float, bool died) {
    GameObject& o = health.game_object();
    if (died && health.motor && o.compare_tag("Player")) health.start_routine(SomeWait());
    const std::string tag = o.tag();
    if (tag == "baseone" || tag == "basetwo" || tag == "basethree") {
        if (GameManager* gm = GameManager::instance.get()) gm->BasesDestroy(tag, Ref<GameObject>(&o));
        scene::destroy(&o, 4);
    }
}

void on_contact(MeleeWeapon& weapon, Collider& other) {
    // The blow lands on something solid that can take it (not a zone's or a pickup's volume).
    GameObject& struck = other.game_object();
    if (!other.isTrigger && (struck.get_component<ExplodObject>() || struck.get_component<CharacterHealth>()))
        play_sound_of(weapon.game_object());
    if (auto* building = other.game_object().get_component<ExplodObject>()) {
        weapon.Explod_Object = Ref<Component>(building);
        building->TPSApplyDamage(weapon.damage);
    }
}

const bool registered = [] {
    CharacterHealth::add_damage_hook(on_damage);
    MeleeWeapon::add_contact_hook(on_contact);
    return true;
}();

}  // namespace
}  // namespace gs
