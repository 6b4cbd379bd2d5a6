#pragma once
// A base's danger zone: entering it sets the monster's regeneration, types the zone's message,
// brings in the base's objects and offers the heal button for a done base not yet restored.
#include <string>

#include "platform/physics.h"
#include "platform/reflect.h"

namespace gs {

class RedZone : public Component {
public:
    std::string msg;
    float _Regeneration = 0;
    int baseNumber = 0;

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void reflect(TypeBuilder<RedZone>& t);

private:
    bool isTriggered = false;
};

}  // namespace gs
