/*
 * Passes the object's name and the impact's relative speed to the connector, one call per
 * collision while trackBounces is on.
 */
#include "game/services/BounceCounter.h"

#include "platform/log.h"

namespace gs {

void BounceCounter::on_collision_enter(const Collision& collision) {
    if (!trackBounces) return;
    // With no connector the collision is dropped after a warning.
    DataConnector* c = conn.get();
    if (!c) {
        log::warning("BounceCounter: no connector on ", game_object().path());
        return;
    }
    c->SaveDataOnTheCloud(game_object().name(), collision.relativeSpeed);
}

void BounceCounter::reflect(TypeBuilder<BounceCounter>& t) {
    t.field("conn", &BounceCounter::conn).field("trackBounces", &BounceCounter::trackBounces);
}
GS_REGISTER(BounceCounter)

}  // namespace gs
