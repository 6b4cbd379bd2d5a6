#pragma once
// An ability's effect object: it damages what it touches and switches itself off a fixed time
// after each showing.
#include "game/mission/ExplodObject.h"
#include "platform/physics.h"
#include "platform/reflect.h"

namespace gs {

class DeactivateByTime : public Component {
public:
    float DeactivateTime = 3;
    bool _Destroy = false;

    void on_enable() override;
    void update();
    void on_trigger_enter(Collider& other) override;
    static void reflect(TypeBuilder<DeactivateByTime>& t);

private:
    void DeactivateThis();

    bool canUpdateState = false;
    Ref<ExplodObject> _ExplodObject;
};

}  // namespace gs
