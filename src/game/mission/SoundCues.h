#pragma once
// Sounds of the level that no behaviour of the mission plays itself: they watch what a kit does
// (a character walking, a soldier firing, a character hurt) and play the audio source on their
// own object. Each is scene data on the object that makes the sound, so the kits stay silent and
// know nothing of clips.
#include "platform/audio.h"
#include "platform/math.h"
#include "platform/reflect.h"

namespace gs {

/// A footstep each `stride` metres the object walks along the ground.
class Footsteps : public Component {
public:
    float stride = 4;

    void start() override;
    void update();
    static void reflect(TypeBuilder<Footsteps>& t);

private:
    Vec3 last_{};
    float walked_ = 0;
};

/// A shot each time the soldier on this object fires.
class GunfireSound : public Component {
public:
    void update();
    static void reflect(TypeBuilder<GunfireSound>& t);

private:
    int heard_ = 0;
};

/// Placed on a child of a character: heard each time the character takes damage and lives.
class HurtSound : public Component {
public:
    static void reflect(TypeBuilder<HurtSound>& t);
};

/// Plays the first audio source on `obj`; false when it has none.
bool play_sound_of(GameObject& obj);

}  // namespace gs
