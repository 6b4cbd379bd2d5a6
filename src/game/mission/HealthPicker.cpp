/*
 * Runs a health pickup along two paths. A routine started with the component switches the
 * highlight by distance, while the trigger callbacks hand the pickup to the GameManager and show
 * or hide its button. Touching the pickup heals nothing by itself: the object and its amount wait
 * in the manager until AddHealth runs.
 */
#include "game/mission/HealthPicker.h"

#include "game/mission/GameManager.h"
#include "platform/scene.h"

namespace gs {

namespace {
constexpr float kCheckInterval = 2;  // seconds between highlight checks
}

void HealthPicker::start() {
    instance = Ref<HealthPicker>(this);
    roles::pickup.claim(*this);
    start_routine(GetDistance());
}

void HealthPicker::on_destroy() {
    roles::pickup.release(*this);
    // A pickup started later may have taken over the handle, so it is cleared only if it still
    // points here.
    if (instance.get() == this) instance = {};
}

Routine HealthPicker::GetDistance() {
    // The highlight only needs to be roughly right, so it is checked every few seconds rather than
    // every frame.
    for (;;) {
        _GetDistance();
        co_await seconds(kCheckInterval);
    }
}

void HealthPicker::_GetDistance() {
    GameObject* player = TpsPlayer.get();
    // With no player the highlight stays as it was last set.
    if (!player) return;
    float d = distance(game_object().position(), player->position());
    // The comparison is strict, so a Distance of 0 keeps the highlight off.
    particle->set_active(d < Distance);
}

void HealthPicker::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    gm->FindHealth(Ref<GameObject>(&game_object()), Health);
    gm->PickUPButton->set_active(true);
}

void HealthPicker::on_trigger_exit(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    if (GameManager* gm = GameManager::instance.get()) gm->PickUPButton->set_active(false);
}

void HealthPicker::reflect(TypeBuilder<HealthPicker>& t) {
    t.field("TpsPlayer", &HealthPicker::TpsPlayer)
        .field("particle", &HealthPicker::particle)
        .field("Health", &HealthPicker::Health)
        .field("Distance", &HealthPicker::Distance)
        .static_field("instance", &HealthPicker::instance);
}
GS_REGISTER(HealthPicker)

}  // namespace gs
