#pragma once
// A key that hands the input axes from the monster to a spectator view and back.
#include <string>

#include "platform/reflect.h"

namespace gs {

/// Pressing `key` shows `view` (a spectator rig with its own camera) and takes the axes from
/// `player`'s motor; pressing it again gives them back. Showing one view hides any other.
class SpectatorSwitch : public Component {
public:
    std::string key;
    Ref<GameObject> view;
    Ref<GameObject> player;

    void update();
    void Toggle();
    bool is_watching() const;
    static void reflect(TypeBuilder<SpectatorSwitch>& t);

private:
    void hand_back(bool to_player);
};

}  // namespace gs
