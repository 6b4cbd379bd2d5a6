// The OpenAL Soft mixer behind the platform's AudioSource.
#include "device/audio/mixer.h"

#include <AL/al.h>
#include <AL/alc.h>
// The browser's OpenAL (Emscripten's, over Web Audio) has no extensions header and no loopback
// device: there the mix is only heard, never captured.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#define GS_AL_LOOPBACK 1
#endif

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace gs::engine {
namespace {

[[maybe_unused]] constexpr Ticks kTicksPerSample = kTicksPerSecond / audio::kSampleRate;
static_assert(kTicksPerSecond % audio::kSampleRate == 0, "a sample is a whole number of ticks");
// Music while the game is paused.
constexpr float kDuckedGain = 0.4f;
constexpr int kVoicesAtFullGain = 4;

ALCdevice* as_device(void* d) { return static_cast<ALCdevice*>(d); }

// The game's axes (x right, y up, z forward) in OpenAL's (z toward the listener).
void al_vector(ALenum what, Vec3 v, ALuint source) { alSource3f(source, what, v.x, v.y, -v.z); }

}  // namespace

AudioMixer::AudioMixer(std::string assets_dir) : assets_dir_(std::move(assets_dir)) {}

AudioMixer::~AudioMixer() { close(); }

bool AudioMixer::open_loopback() {
    if (is_open()) return loopback_;
#ifndef GS_AL_LOOPBACK
    log::error("audio: this OpenAL has no loopback device (ALC_SOFT_loopback)");
    return false;
#else
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        log::error("audio: OpenAL has no loopback device (ALC_SOFT_loopback)");
        return false;
    }
    auto open_device =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_samples_ = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open_device ? open_device(nullptr) : nullptr;
    if (!device || !render_samples_) {
        log::error("audio: the loopback device did not open");
        return false;
    }
    loopback_ = true;
    return open(device);
#endif
}

bool AudioMixer::open_default_device() {
    if (is_open()) return !loopback_;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        log::info("audio: no sound device; the game is silent");
        return false;
    }
    loopback_ = false;
    if (!open(device)) return false;
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    log::info("audio: playing through ", name ? name : "the default device");
    return true;
}

bool AudioMixer::open(void* handle) {
    ALCdevice* device = as_device(handle);
    // However many sources sound at once, OpenAL Soft's limiter keeps the sum under full scale.
#ifdef GS_AL_LOOPBACK
    const ALCint loopback_attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,           ALC_FREQUENCY,   audio::kSampleRate,
                                     ALC_OUTPUT_LIMITER_SOFT,  ALC_TRUE,        0};
    const ALCint device_attrs[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
#else
    const ALCint* loopback_attrs = nullptr;
    const ALCint* device_attrs = nullptr;  // Web Audio's own compressor stands in for the limiter
#endif
    ALCcontext* context = alcCreateContext(device, loopback_ ? loopback_attrs : device_attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        log::error("audio: no OpenAL context on the device");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        loopback_ = false;
        return false;
    }
    device_ = device;
    context_ = context;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    load_clips();
    return true;
}

void AudioMixer::close() {
    if (!is_open()) return;
    for (auto& [source, voice] : voices_) alDeleteSources(1, &voice.source);
    voices_.clear();
    for (auto& [name, buffer] : buffers_) alDeleteBuffers(1, &buffer);
    buffers_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(as_device(device_));
    device_ = context_ = nullptr;
    loopback_ = false;
    clips_.clear();
    rendered_to_ = -1;
}

void AudioMixer::load_clips() {
    const std::string path = assets_dir_ + "/sounds.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::warning("audio: no ", path, ": every clip is silent");
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!audio::render_sounds(text.str(), clips_, error)) {
        log::error("audio: ", path, ": ", error, "; every clip is silent");
        return;
    }
    for (const auto& [name, clip] : clips_) {
        const std::vector<int16_t> pcm = audio::to_pcm16(clip.samples);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     audio::kSampleRate);
        buffers_[name] = buffer;
    }
}

void AudioMixer::play(AudioSource& source) {
    if (!is_open()) return;
    const auto buffer = buffers_.find(source.clip);
    if (buffer == buffers_.end()) {
        if (warned_.insert(source.clip).second)
            log::warning("audio: no recipe makes the clip '", source.clip, "' (", source.game_object().path(),
                         "): it plays nothing");
        return;
    }
    auto [it, added] = voices_.try_emplace(&source);
    Voice& voice = it->second;
    if (added) alGenSources(1, &voice.source);
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer->second));
    alSourcei(voice.source, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);
    voice.paused = false;
    follow(source, voice, false);
    alSourcePlay(voice.source);
}

void AudioMixer::stop(AudioSource& source) {
    const auto it = voices_.find(&source);
    if (it == voices_.end()) return;
    alSourceStop(it->second.source);
    it->second.paused = false;
}

void AudioMixer::forget(AudioSource& source) {
    const auto it = voices_.find(&source);
    if (it == voices_.end()) return;
    alDeleteSources(1, &it->second.source);
    voices_.erase(it);
}

void AudioMixer::follow(AudioSource& source, Voice& voice, bool level_paused) {
    const ALuint s = voice.source;
    const bool placed = source.spatialBlend > 0.0f;
    float gain = std::clamp(source.volume, 0.0f, 1.0f);
    if (level_paused && !placed && source.loop) gain *= kDuckedGain;
    alSourcef(s, AL_GAIN, gain);
    alSourcef(s, AL_PITCH, std::clamp(source.pitch, 0.05f, 4.0f));
    alSourcei(s, AL_SOURCE_RELATIVE, placed ? AL_FALSE : AL_TRUE);
    if (placed) {
        al_vector(AL_POSITION, source.game_object().position(), s);
        alSourcef(s, AL_REFERENCE_DISTANCE, std::max(source.minDistance, 0.01f));
        alSourcef(s, AL_MAX_DISTANCE, std::max(source.maxDistance, source.minDistance));
        alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // The level's sounds wait while its time stands still; the interface and music go on.
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (placed && level_paused && state == AL_PLAYING) {
        alSourcePause(s);
        voice.paused = true;
    } else if (voice.paused && !level_paused) {
        if (state == AL_PAUSED) alSourcePlay(s);
        voice.paused = false;
    }
}

void AudioMixer::place_listener() {
    Camera* camera = render::main_camera();
    if (!camera) return;
    const GameObject& o = camera->game_object();
    const Vec3 p = o.position(), f = o.forward(), u = o.up();
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioMixer::on_frame_end(const FrameTimes& times) {
    if (!is_open()) return;
    place_listener();
    const bool level_paused = time::scale() == 0.0f;
    int sounding = 0;
    for (auto& [source, voice] : voices_) {
        follow(*source, voice, level_paused);
        ALint state = 0;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        sounding += state == AL_PLAYING && source->volume > 0.0f;
    }
    // Headroom for a busy moment: past a few sounds at once the whole mix is turned down as their
    // number grows (sounds that do not line up add as the square root of their count), and the
    // limiter catches what is left.
    alListenerf(AL_GAIN, sounding > kVoicesAtFullGain
                             ? 1.0f / std::sqrt(static_cast<float>(sounding) / kVoicesAtFullGain)
                             : 1.0f);
#ifdef GS_AL_LOOPBACK
    if (!loopback_) return;
    // The mix for the real time this frame took, so a test hears what a player would, in step.
    if (rendered_to_ < 0) rendered_to_ = times.real;
    const Ticks samples = (times.real - rendered_to_) / kTicksPerSample;
    if (samples <= 0) return;
    rendered_to_ += samples * kTicksPerSample;
    const size_t at = captured_.size();
    captured_.resize(at + static_cast<size_t>(samples) * 2);
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_samples_)(as_device(device_), captured_.data() + at,
                                                              static_cast<ALCsizei>(samples));
#else
    (void)times;
#endif
}

}  // namespace gs::engine
