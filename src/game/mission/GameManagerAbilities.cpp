// The monster's two charged abilities, the stomp and the blast, and their power-bar refills.
#include "game/mission/GameManager.h"
#include "game/mission/SoundCues.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace gs {

namespace {
constexpr float kStompDelay = 0.7f;  // seconds between the press and the stomp effect
constexpr float kRefillStep = 0.0009f;
constexpr float kRefillWait = 0.01f;  // seconds before each step

void set_interactable(const Ref<GameObject>& button, bool on) {
    if (auto* b = button->get_component<Button>()) b->interactable = on;
    else log::warning("Ability button ", button->path(), " has no Button");
}

// The spawn point belongs to the monster, so a revive that replaces the monster takes it along.
GameObject* spawn_point(Ref<GameObject>& point) {
    if (!point) point = Ref<GameObject>(scene::find_one_with_tag("position"));
    return point.get();
}
}  // namespace

void GameManager::PlayStompEffcet(Ref<GameObject> name) {
    set_interactable(name, false);
    // The roll is heard at once, from where the stomp will land.
    if (GameObject* at = spawn_point(EffectSpwnPostion)) play_sound_of(*at);
    // The roll is only the look of it; without an animator the stomp and its refill still run, so
    // the button is not left disabled.
    if (Animator* animator = PlayerAnimator.get()) animator->set_trigger("Roll");
    else log::warning("PlayStompEffcet: no monster animator to roll");
    start_routine(EffectSpwn(name));
}

Routine GameManager::EffectSpwn(Ref<GameObject> name) {
    FillStompPower->fillAmount = 0;
    co_await seconds(kStompDelay);
    // The monster may have been replaced during the wait (a revive), taking the old point with it.
    GameObject* at = spawn_point(EffectSpwnPostion);
    GameObject* effect = StompEffect.get();
    if (at && effect) {
        scene::instantiate(*effect, at->position(), at->rotation());
        // The stomp lands: the ground shakes.
        if (ThirdPersonCamera* cam = ThirdPerson_Camera.get()) cam->shake(0.8f, 0.7f);
    } else
        log::warning("Stomp effect not spawned: ",
                     effect ? "no object tagged \"position\"" : "no StompEffect template");
    start_routine(refill(FillStompPower, name));
}

void GameManager::PlayVorrelEffcet(Ref<GameObject> name) {
    VorrelEffcet->set_active(true);
    if (ThirdPersonCamera* cam = ThirdPerson_Camera.get()) cam->shake(1.0f, 0.9f);
    set_interactable(name, false);
    start_routine(FillPower(name));
}

Routine GameManager::FillPower(Ref<GameObject> name) {
    FillVorrelPower->fillAmount = 0;
    return refill(FillVorrelPower, std::move(name));
}

Routine GameManager::refill(Ref<Image> bar, Ref<GameObject> button) {
    // Counted in float as the bar shows it: the level first passes 1 after 1112 steps.
    float power = 0;
    while (power <= 1) {
        co_await seconds(kRefillWait);
        power += kRefillStep;
        bar->fillAmount = power;
    }
    power = 1;
    bar->fillAmount = power;
    set_interactable(button, true);
    // Charged again: a button with a sound says so.
    if (GameObject* b = button.get()) play_sound_of(*b);
}

void GameManager::reflect_abilities(TypeBuilder<GameManager>& t) {
    t.op("PlayStompEffcet", &GameManager::PlayStompEffcet).op("PlayVorrelEffcet", &GameManager::PlayVorrelEffcet);
}

}  // namespace gs
