#pragma once
// Audio sources.
#include "platform/reflect.h"

namespace gs {

class AudioSource : public Component {
public:
    /// 0..1.
    float volume = 1.0f;
    /// Playback speed and pitch together: 1 as recorded, 2 an octave up.
    float pitch = 1.0f;
    /// 0: heard the same wherever it is (the interface, music); above 0: placed at its object in
    /// the level, fading with distance from the main camera and panned.
    float spatialBlend = 0.0f;
    /// A placed source is at full volume within minDistance (metres) and fades no more past
    /// maxDistance.
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    bool playOnAwake = false;
    bool loop = false;
    std::string clip;
    /// The volume group the source is heard in ("effects" or "music"): the group's volume
    /// (audio::set_group_volume) scales every source of it, on top of the source's own.
    std::string group = "effects";

    ~AudioSource() override;
    void play();
    void stop();
    bool is_playing() const { return playing_; }
    /// How many times play() was called (for tests and the bot's transcript).
    int play_count() const { return play_count_; }
    /// With playOnAwake, each enabling plays the clip (also a later switch-on of the source).
    void on_enable() override;
    /// A switched-off source falls silent.
    void on_disable() override;
    static void reflect(TypeBuilder<AudioSource>& t);

private:
    bool playing_ = false;
    int play_count_ = 0;
};

namespace audio {
/// Scales every source of a group ("effects", "music"), 0..1; a group never set is at 1. The
/// game's sound and music settings set them, so a sound placed in the level follows the setting
/// without a reference from the settings' code.
void set_group_volume(const std::string& group, float volume);
float group_volume(const std::string& group);
}  // namespace audio

}  // namespace gs
