#pragma once
// A health pickup: highlights itself while the monster is near and, while the monster stands in
// it, offers the pickup button.
#include "game/mission/Roles.h"
#include "platform/physics.h"
#include "platform/reflect.h"

namespace gs {

class HealthPicker : public Component, public PickupRole {
public:
    Ref<GameObject> TpsPlayer;
    Ref<GameObject> particle;
    float Health = 0;
    float Distance = 0;
    /// The registered pickup: the last one whose scene start ran.
    static inline Ref<HealthPicker> instance;

    void start() override;
    void on_destroy() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void set_player(Ref<GameObject> player) override { TpsPlayer = player; }
    static void reflect(TypeBuilder<HealthPicker>& t);

private:
    Routine GetDistance();
    void _GetDistance();
};

}  // namespace gs
