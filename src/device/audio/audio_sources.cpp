// Audio sources. What was asked is kept for tests and transcripts whether or not a device mixes
// it; a headless run has no open mixer, so nothing is heard.
#include "device/audio/mixer.h"
#include "platform/audio.h"

namespace gs {

// The mixer keys its voices by this object's address and visits them at each frame's end, so the
// entry must go before the object does.
AudioSource::~AudioSource() {
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->forget(*this);
}
// Playing again while already playing adds to the count, but the mixer restarts the source's one
// voice instead of layering a second.
void AudioSource::play() {
    playing_ = true;
    ++play_count_;
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->play(*this);
}
void AudioSource::stop() {
    playing_ = false;
    // The mixer silences the voice but keeps it for the next play; the destructor is what gives it
    // up.
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->stop(*this);
}
void AudioSource::on_enable() {
    // Goes through play(), so an automatic start is counted too.
    if (playOnAwake) play();
}
void AudioSource::on_disable() {
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->stop(*this);
}
void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("loop", &AudioSource::loop)
        .field("clip", &AudioSource::clip)
        .field("group", &AudioSource::group)
        .property("isPlaying", &AudioSource::is_playing)
        .property("playCount", &AudioSource::play_count)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
}
GS_REGISTER(AudioSource)

namespace audio {
// Without a mixer the value is dropped. With one it is clamped to 0..1, so 1.5 reads back as 1.
void set_group_volume(const std::string& group, float volume) {
    if (auto* mixer = engine::service_or_null<engine::AudioMixer>()) mixer->set_group_volume(group, volume);
}
float group_volume(const std::string& group) {
    auto* mixer = engine::service_or_null<engine::AudioMixer>();
    // Full volume, the same answer the mixer gives for a group that was never set.
    return mixer ? mixer->group_volume(group) : 1.0f;
}
}  // namespace audio

}  // namespace gs
