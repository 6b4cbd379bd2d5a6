#pragma once
// The synthesizer: every sound of the game is rendered at start from recipes (assets/sounds.json),
// so the repository holds no recorded audio. A clip is a sum of layers (an oscillator or noise,
// shaped by an envelope, swept in pitch, filtered), then a small reverb, then scaled to its peak.
// Music is the same layers placed by note patterns. Rendering uses only additions,
// multiplications, divisions and our own sine and noise, in a fixed order, so a recipe gives the
// same samples on every machine (the file is built without contracting multiply-adds).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gs::engine::audio {

inline constexpr int kSampleRate = 44100;

enum class Wave { Sine, Square, Saw, Triangle, Noise, Crackle };
enum class FilterKind { None, Smooth, LowPass, HighPass, BandPass };
enum class SweepShape { Linear, Fast };

/// Attack, decay and release in seconds; sustain a level from 0 to 1. The note is held for the
/// layer's length, then released.
struct Envelope {
    double attack = 0.002;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.02;
};

struct Filter {
    FilterKind kind = FilterKind::None;
    double cutoff = 1000.0;     // Hz
    double cutoff_to = 0.0;     // Hz at the end of the layer; 0: no sweep
    double resonance = 0.7071;  // Q of the biquads
};

struct Layer {
    Wave wave = Wave::Sine;
    double freq = 0.0;     // Hz (noise and crackle: unused)
    double freq_to = 0.0;  // Hz at the end of the sweep; 0: no sweep
    double sweep = 0.0;    // seconds the sweep takes; 0: the whole length
    SweepShape sweep_shape = SweepShape::Linear;
    double start = 0.0;    // seconds into the clip
    double length = -1.0;  // seconds held before the release; negative: to the clip's end
    double gain = 1.0;
    double duty = 0.5;      // square: the part of a cycle that is high
    double density = 30.0;  // crackle: pops per second
    uint64_t seed = 0;      // noise and crackle
    Envelope envelope;
    Filter filter;
};

struct Reverb {
    double mix = 0.0;   // 0 dry .. 1 wet
    double room = 0.5;  // 0 .. 0.95: how long the tail rings
    double damp = 0.3;  // 0 .. 1: how quickly the tail loses its highs
};

struct ClipRecipe {
    std::string name;
    double duration = 0.0;  // seconds (music: from its pattern)
    double peak = 0.7;      // the loudest sample, as a part of full scale
    bool loop = false;      // a loop's tail wraps to its start, so it repeats without a seam
    std::vector<Layer> layers;
    Reverb reverb;
};

/// A rendered clip: mono samples at kSampleRate, every one within (-1, 1).
struct Clip {
    std::string name;
    bool loop = false;
    std::vector<float> samples;
};

/// Reads the recipes of a sounds file. False, with `error` naming the clip and the field ("clip
/// 'stomp', layers[1].envelope.attack: ..."), when the text is not valid JSON or a recipe is wrong;
/// `out` is then left as it was.
bool parse_recipes(std::string_view text, std::vector<ClipRecipe>& out, std::string& error);

/// Renders one recipe. False, with `error` naming the clip, only when the recipe renders silence.
bool render_clip(const ClipRecipe& recipe, Clip& out, std::string& error);

/// Parses and renders every recipe of a sounds file, by name.
bool render_sounds(std::string_view text, std::map<std::string, Clip>& out, std::string& error);

/// 16-bit samples, rounded to nearest.
std::vector<int16_t> to_pcm16(const std::vector<float>& samples);

/// FNV-1a over the 16-bit samples: what a test pins to hold the output the same everywhere.
uint64_t hash_pcm16(const std::vector<int16_t>& samples);

/// sin(2 pi t), t in turns, from our own polynomial (libm's sin may differ in the last bit).
double sin_turns(double t);

}  // namespace gs::engine::audio
