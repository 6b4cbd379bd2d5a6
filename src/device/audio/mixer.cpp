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
#include <cstdlib>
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
// The mix is turned down when the sounds playing would together go past this part of full
// scale, and let back up by this much a frame once they fall away.
constexpr float kHeadroom = 0.7f;
constexpr double kRecoveryPerSecond = 3.0;              // about 10 dB a second
constexpr size_t kPeakBlock = audio::kSampleRate / 20;  // 50 ms
// Voices of one clip this close in their clips sound as one, their samples adding up.
constexpr ALint kInStep = audio::kSampleRate / 100;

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
    const char* wanted = std::getenv("GIGASTOMP_SOUND_LOG");
    log_plays_ = wanted && *wanted && std::string(wanted) != "0";
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        device_clock_ = reinterpret_cast<void*>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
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
    peaks_.clear();
    listener_gain_ = 1.0f;
    expected_ = started_ = 0.0f;
    headroom_at_ = -1;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(as_device(device_));
    device_ = context_ = nullptr;
    device_clock_ = nullptr;
    log_plays_ = false;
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
        std::vector<float>& peaks = peaks_[name];
        for (size_t at = 0; at < clip.samples.size(); at += kPeakBlock) {
            float peak = 0.0f;
            for (size_t i = at; i < std::min(at + kPeakBlock, clip.samples.size()); ++i)
                peak = std::max(peak, std::fabs(clip.samples[i]));
            peaks.push_back(peak);
        }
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
    voice.peaks = &peaks_[buffer->first];
    voice.clip = &buffer->first;
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer->second));
    alSourcei(voice.source, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);
    voice.paused = false;
    follow(source, voice, false);
    if (source.loop && source.spatialBlend > 0.0f) {
        // Fires lit together would otherwise crackle in lockstep, one fire made loud rather than
        // many; each starts somewhere else along its loop (a golden-ratio walk, the same every run).
        const size_t frames = clips_.at(buffer->first).samples.size();
        const double along = std::fmod(0.6180339887498949 * ++placed_loops_, 1.0);
        alSourcei(voice.source, AL_SAMPLE_OFFSET, static_cast<ALint>(along * static_cast<double>(frames)));
    }
    alSourcePlay(voice.source);
    // A device mixes on its own thread and may not wait for the frame's end: a loud start (a base
    // falling) turns the mix down at once.
    started_ += expected_peak(source, voice);
    if ((expected_ + started_) * listener_gain_ > kHeadroom) keep_headroom(0.0);
    if (log_plays_)
        log::info("audio: '", source.clip, "' starts at ", log::num(std::round(output_seconds() * 1000) / 1000),
                  " s of the output (", source.game_object().path(), ")");
}

double AudioMixer::output_seconds() const {
#ifndef GS_AL_LOOPBACK
    return -1;  // the browser's OpenAL has no device clock either
#else
    if (!device_clock_) return -1;
    ALCint64SOFT nanoseconds = 0;
    reinterpret_cast<LPALCGETINTEGER64VSOFT>(device_clock_)(as_device(device_), ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return static_cast<double>(nanoseconds) * 1e-9;
#endif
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

void AudioMixer::set_group_volume(const std::string& group, float volume) {
    group_volumes_[group] = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float AudioMixer::group_volume(const std::string& group) const {
    const auto it = group_volumes_.find(group);
    return it == group_volumes_.end() ? 1.0f : it->second;
}

void AudioMixer::follow(AudioSource& source, Voice& voice, bool level_paused) {
    const ALuint s = voice.source;
    const bool placed = source.spatialBlend > 0.0f;
    float gain = std::clamp(source.volume, 0.0f, 1.0f) * group_volume(source.group);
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
    listener_ = p;
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

// How loud a voice will be over the next few blocks of its clip, as it reaches the listener.
float AudioMixer::expected_peak(const AudioSource& source, const Voice& voice) const {
    ALint state = 0, offset = 0;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING || !voice.peaks || voice.peaks->empty()) return 0.0f;
    alGetSourcei(voice.source, AL_SAMPLE_OFFSET, &offset);
    const std::vector<float>& peaks = *voice.peaks;
    const size_t block = static_cast<size_t>(std::max(offset, 0)) / kPeakBlock;
    float peak = 0.0f;
    for (size_t i = block; i < block + 3 && (source.loop || i < peaks.size()); ++i)
        peak = std::max(peak, peaks[i % peaks.size()]);
    ALfloat gain = 0.0f;
    alGetSourcef(voice.source, AL_GAIN, &gain);
    if (source.spatialBlend > 0.0f) {
        const float near = std::max(source.minDistance, 0.01f);
        const float d =
            std::clamp(distance(source.game_object().position(), listener_), near, std::max(source.maxDistance, near));
        gain *= near / d;  // OpenAL's inverse distance, clamped, at a roll-off of 1
    }
    return gain * peak;
}

// Headroom for a busy moment. Voices of one clip at the same place in it (started together: the
// buildings of a base falling at once) add up sample for sample; other sounds do not line up, and
// add as the square root of the sum of their squares. When that would pass kHeadroom the whole mix
// is turned down at once, and let back up over the next second or so as the sounds fade, so it
// neither clips nor pumps; the limiter catches what an estimate misses.
void AudioMixer::keep_headroom(double seconds) {
    std::map<std::pair<const std::string*, ALint>, float> in_step;
    for (auto& [source, voice] : voices_) {
        const float peak = expected_peak(*source, voice);
        if (peak <= 0.0f) continue;
        ALint offset = 0;
        alGetSourcei(voice.source, AL_SAMPLE_OFFSET, &offset);
        in_step[{voice.clip, offset / kInStep}] += peak;
    }
    float squares = 0.0f;
    for (const auto& [clip, peak] : in_step) squares += peak * peak;
    const float expected = std::sqrt(squares);
    expected_ = expected;
    started_ = 0.0f;
    const float wanted = expected > kHeadroom ? kHeadroom / expected : 1.0f;
    const auto recovery = static_cast<float>(std::pow(kRecoveryPerSecond, std::max(seconds, 0.0)));
    listener_gain_ = wanted < listener_gain_ ? wanted : std::min(wanted, listener_gain_ * recovery);
    alListenerf(AL_GAIN, listener_gain_);
}

void AudioMixer::on_frame_end(const FrameTimes& times) {
    if (!is_open()) return;
    place_listener();
    const bool level_paused = time::scale() == 0.0f;
    for (auto& [source, voice] : voices_) follow(*source, voice, level_paused);
    keep_headroom(headroom_at_ < 0 ? 0.0 : to_seconds(times.real - headroom_at_));
    headroom_at_ = times.real;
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
