#pragma once
// Audio sources.
#include "platform/reflect.h"

namespace gs {

class AudioSource : public Component {
public:
    /// 0..1.
    float volume = 1.0f;
    bool playOnAwake = false;
    bool loop = false;
    std::string clip;

    void play();
    void stop();
    bool is_playing() const { return playing_; }
    /// How many times play() was called (for tests and the bot's transcript).
    int play_count() const { return play_count_; }
    /// With playOnAwake, each enabling plays the clip (also a later switch-on of the source).
    void on_enable() override;
    static void reflect(TypeBuilder<AudioSource>& t);

private:
    bool playing_ = false;
    int play_count_ = 0;
};

}  // namespace gs
