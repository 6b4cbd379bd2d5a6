#pragma once
// Hands every collision of its object to the connector's statistics upload (switched off there).
#include "game/services/DataConnector.h"
#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

class BounceCounter : public Component {
public:
    Ref<DataConnector> conn;
    bool trackBounces = true;

    void on_collision_enter(const Collision& collision) override;

    static void reflect(TypeBuilder<BounceCounter>& t);
};

}  // namespace gs
