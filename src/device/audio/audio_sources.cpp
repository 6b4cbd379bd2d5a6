// Audio sources. The headless build plays nothing; it keeps what was asked so tests can read it.
#include "platform/audio.h"

namespace gs {

void AudioSource::play() {
    playing_ = true;
    ++play_count_;
}
void AudioSource::stop() { playing_ = false; }
void AudioSource::on_enable() {
    if (playOnAwake) play();
}
void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("volume", &AudioSource::volume)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("loop", &AudioSource::loop)
        .field("clip", &AudioSource::clip)
        .property("isPlaying", &AudioSource::is_playing)
        .property("playCount", &AudioSource::play_count)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
}
GS_REGISTER(AudioSource)

}  // namespace gs
