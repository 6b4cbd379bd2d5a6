/*
 * Switches between a spectator view and control of the player's motor. The key leads to Toggle,
 * which hides the views of other switches, flips its own and then sets the motor's
 * playerControlled to the opposite. There is no separate watching flag: the view's own active
 * state is what is_watching and Toggle read.
 */
#include "game/controls/SpectatorSwitch.h"

#include "kits/character/character.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace gs {

void SpectatorSwitch::update() {
    if (!key.empty() && input::key_down(key)) Toggle();
}

bool SpectatorSwitch::is_watching() const {
    const GameObject* v = view.get();
    return v && v->active_self();
}

// Changes nothing if no player is found or it has no CharacterMotor.
void SpectatorSwitch::hand_back(bool to_player) {
    // A revive replaces the monster: the one tagged "Player" now is the one to hand back to.
    GameObject* p = player.get();
    if (!p) p = scene::find_one_with_tag("Player");
    if (p)
        if (auto* motor = p->get_component<CharacterMotor>()) motor->playerControlled = to_player;
}

void SpectatorSwitch::Toggle() {
    GameObject* v = view.get();
    if (!v) {
        log::warning("SpectatorSwitch on ", game_object().path(), " has no view to show");
        return;
    }
    bool watch = !v->active_self();
    if (watch) {
        // One spectator at a time: the axes cannot steer two.
        for (Component* c : detail::all_active_components(type_of<SpectatorSwitch>())) {
            auto* other = static_cast<SpectatorSwitch*>(c);
            // Only the view is hidden, without handing the axes back, because this switch takes
            // them from its player just below.
            if (other != this && other->is_watching()) other->view->set_active(false);
        }
    }
    v->set_active(watch);
    hand_back(!watch);
    log::info(watch ? "Spectator view: " : "Back to the monster from ", v->name());
}

void SpectatorSwitch::reflect(TypeBuilder<SpectatorSwitch>& t) {
    t.field("key", &SpectatorSwitch::key)
        .field("view", &SpectatorSwitch::view)
        .field("player", &SpectatorSwitch::player)
        .property("watching", &SpectatorSwitch::is_watching)
        .op("Toggle", &SpectatorSwitch::Toggle);
}
GS_REGISTER(SpectatorSwitch)

}  // namespace gs
