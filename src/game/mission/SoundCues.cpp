/*
 * Turns movement, shots and damage into sound by playing the audio source on the object concerned.
 * Footsteps and GunfireSound compare the current state with what their previous update saw.
 * HurtSound is only a marker, found under a hurt character by a damage hook that is installed
 * during static initialisation.
 */
#include "game/mission/SoundCues.h"

#include <cmath>

#include "kits/character/character.h"
#include "platform/scene.h"

namespace gs {

bool play_sound_of(GameObject& obj) {
    auto* source = obj.get_component<AudioSource>();
    if (!source) return false;
    source->play();
    return true;
}

void Footsteps::start() { last_ = game_object().position(); }

void Footsteps::update() {
    const Vec3 here = game_object().position();
    // Along the ground only: a jump or a fall is not a step, nor is a revive's or a test's move
    // across the level.
    const float step = std::hypot(here.x - last_.x, here.z - last_.z);
    last_ = here;
    // last_ has already moved to the new place, so a jump across the level is dropped whole and
    // the next step is measured from there.
    if (step > stride) return;
    walked_ += step;
    if (walked_ < stride) return;
    // Keeps the remainder so the rhythm does not drift: with a stride of 4, a walk of 4.3 leaves
    // 0.3.
    walked_ = std::fmod(walked_, stride);
    play_sound_of(game_object());
}

void Footsteps::reflect(TypeBuilder<Footsteps>& t) { t.field("stride", &Footsteps::stride); }
GS_REGISTER(Footsteps)

void GunfireSound::update() {
    const auto* soldier = game_object().get_component<SoldierAI>();
    if (!soldier) return;
    const int fired = soldier->shots_fired();
    if (fired > heard_) play_sound_of(game_object());
    // Also follows the count downwards, so shots are still heard after it restarts from zero.
    heard_ = fired;
}

void GunfireSound::reflect(TypeBuilder<GunfireSound>&) {}
GS_REGISTER(GunfireSound)

void HurtSound::reflect(TypeBuilder<HurtSound>&) {}
GS_REGISTER(HurtSound)

namespace {

void on_damage(CharacterHealth& health, float amount, bool died) {
    if (died || amount <= 0) return;
    for (HurtSound* hurt : health.game_object().get_components_in_children<HurtSound>()) {
        play_sound_of(hurt->game_object());
        return;
    }
}

const bool registered = [] {
    CharacterHealth::add_damage_hook(on_damage);
    return true;
}();

}  // namespace
}  // namespace gs
