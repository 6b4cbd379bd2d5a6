#pragma once
// The audio device: OpenAL Soft mixes the game's audio sources. Closed (a headless run) it opens
// nothing, renders no clip and mixes nothing, so a run keeps its speed and its transcript. Open,
// it renders every clip of assets/sounds.json once, then each frame follows the sources (volume,
// pitch, place) and the listener on the main camera. A source with a spatial blend of 0 (the
// interface, music) sounds the same wherever it is; one above 0 is placed in the level, fades
// with distance and is panned. While the time scale is 0 the level's sounds pause, and the music
// plays on, ducked.
//
// Only the OpenAL 1.1 core and ALC_SOFT_loopback are used: what the browser's OpenAL over Web
// Audio also has.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/audio/synth.h"
#include "engine/core/service.h"
#include "platform/math.h"

namespace gs {
class AudioSource;
}

namespace gs::engine {

class AudioMixer : public Service {
public:
    explicit AudioMixer(std::string assets_dir);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// Opens OpenAL Soft's loopback device: no sound card, the mix is rendered at each frame's
    /// end for the real time the frame took and kept (captured()). False, with an error logged,
    /// when OpenAL cannot.
    bool open_loopback();
    /// Opens the default output device (a window's run). With none (a machine without sound, an
    /// X server of a test's own), one line says so and the game goes on silent.
    bool open_default_device();
    /// Closes whichever device is open; the sources fall silent and the clips are let go.
    void close();
    bool is_open() const { return device_ != nullptr; }
    /// The mix so far, stereo frames interleaved (left, right), at audio::kSampleRate.
    const std::vector<float>& captured() const { return captured_; }
    /// The clips rendered when the mixer opened, by name.
    const std::map<std::string, audio::Clip>& clips() const { return clips_; }

    // What the platform's AudioSource asks.
    void play(AudioSource& source);
    void stop(AudioSource& source);
    void forget(AudioSource& source);
    /// Kept whether or not a device is open, so a setting applied before the window's device
    /// opens (or in a headless run) holds.
    void set_group_volume(const std::string& group, float volume);
    float group_volume(const std::string& group) const;

    void on_frame_end(const FrameTimes& times) override;

private:
    struct Voice {
        unsigned source = 0;                        // the OpenAL source
        bool paused = false;                        // paused with the level's time
        const std::vector<float>* peaks = nullptr;  // of its clip, a block at a time
        const std::string* clip = nullptr;
    };
    bool open(void* device);
    double output_seconds() const;
    void load_clips();
    void follow(AudioSource& source, Voice& voice, bool level_paused);
    void place_listener();
    float expected_peak(const AudioSource& source, const Voice& voice) const;
    void keep_headroom(double seconds);

    std::string assets_dir_;
    void* device_ = nullptr;   // ALCdevice
    void* context_ = nullptr;  // ALCcontext
    bool loopback_ = false;
    void* render_samples_ = nullptr;  // alcRenderSamplesSOFT
    // With GIGASTOMP_SOUND_LOG set, a device's run logs each clip it starts and where in the
    // device's output (a test reading what OpenAL Soft's wave writer wrote needs to know).
    void* device_clock_ = nullptr;  // alcGetInteger64vSOFT, when the device has a clock
    bool log_plays_ = false;
    std::map<std::string, audio::Clip> clips_;
    std::map<std::string, unsigned> buffers_;          // OpenAL buffers by clip name
    std::map<std::string, std::vector<float>> peaks_;  // each clip's loudest sample, block by block
    Vec3 listener_{};
    float listener_gain_ = 1.0f;
    float expected_ = 0.0f;         // how loud the sounds playing were at the last headroom check
    float started_ = 0.0f;          // and what was started since, added up
    Ticks headroom_at_ = -1;        // real time of the last headroom check
    unsigned placed_loops_ = 0;     // placed loops started so far, to start each at its own place
    std::set<std::string> warned_;  // clip names without a recipe, said once each
    std::map<AudioSource*, Voice> voices_;
    std::map<std::string, float, std::less<>> group_volumes_;
    std::vector<float> captured_;
    Ticks rendered_to_ = -1;  // real time the loopback mix has reached
};

}  // namespace gs::engine
