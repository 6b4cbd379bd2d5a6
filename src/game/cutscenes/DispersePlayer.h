#pragma once
// The monster's break-up into particles when it dies and its gathering back on a revive: one
// dispersal configuration, written into the monster's dispersal component and restarted, with a
// fading mode that flips between the two.
#include <string>

#include "game/mission/Roles.h"
#include "kits/dispersal/dispersal.h"
#include "platform/reflect.h"

namespace gs {

class DispersePlayer : public Component, public DispersalRole {
public:
    using FOM = FadingMode;

    Ref<PixelDispersal> disperseScript;
    // Defaults as the kit's own, so an unset value changes nothing.
    float executionInterval = 0.02f;
    Ref<GameObject> effects;
    float maxPartilceMultiplier = 1;
    FOM fadingMode = FOM::outInstantly;
    float fadingDelay = 0;
    float fadingDuration = 1;
    float outInDuration = 1;
    std::string materialSubstitute;  // empty: none
    std::string audioClip;
    static inline Ref<DispersePlayer> instance;
    bool Go = false;

    void start() override;
    void on_destroy() override;
    void update();

    void PlayAction() override;
    void ChangeMode() override;
    void FOMConvert();
    void set_dispersal(Ref<PixelDispersal> dispersal) override { disperseScript = dispersal; }

    static void reflect(TypeBuilder<DispersePlayer>& t);
};

}  // namespace gs
