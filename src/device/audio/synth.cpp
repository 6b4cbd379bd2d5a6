// The synthesizer's recipes and rendering. See synth.h for why only plain arithmetic is used here.
#include "device/audio/synth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "engine/core/json_reader.h"
#include "platform/log.h"
#include "platform/random.h"

namespace gs::engine::audio {
namespace {

using nlohmann::json;

// Rendering works in double from the oscillators to the finished mix; render_clip narrows to float
// in its last loop, after scaling, so rounding doesn't build up as layers, filters and reverb are
// added.
constexpr double kRate = kSampleRate;
constexpr double kMaxSeconds = 60.0;

// Raised by Where::fail and by the top-level checks, and caught in parse_recipes, which turns it
// into an error string. A reader below can therefore give up at any depth without passing a status
// back.
struct RecipeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- reading recipes ------------------------------------------------------------------------

// Where in the file a value is: the clip and the path of fields to it.
class Where {
public:
    // Every reader passes one of these down beside the JSON value. field and index return extended
    // copies, so the caller's own place is unchanged and can be extended again for the next field.
    // A missing pitch in a first layer reads: clip 'hit', layers[0].freq: missing.
    Where(std::string clip, std::string path) : clip_(std::move(clip)), path_(std::move(path)) {}
    Where field(std::string_view key) const {
        return {clip_, path_.empty() ? std::string(key) : path_ + "." + std::string(key)};
    }
    Where index(size_t i) const { return {clip_, path_ + "[" + std::to_string(i) + "]"}; }
    // Marked noreturn because callers rely on it: choice ends in a call to it with no return
    // statement, and the readers use an iterator right after the check that would have failed.
    [[noreturn]] void fail(std::string_view what) const {
        throw RecipeError("clip '" + clip_ + "'" + (path_.empty() ? "" : ", " + path_) + ": " + std::string(what));
    }

private:
    std::string clip_, path_;
};

// Run first by each object reader, so a misspelt optional field is reported instead of quietly
// leaving its default in force. A field added to a reader has to be added to its list here too, or
// recipes using it are refused.
void check_keys(const json& object, const Where& where, std::initializer_list<const char*> known) {
    if (!object.is_object()) where.fail("must be an object");
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) == known.end()) {
            std::string names;
            for (const char* k : known) names += std::string(names.empty() ? "" : ", ") + k;
            where.field(key).fail("unknown field (known: " + names + ")");
        }
    }
}

// The fallback is returned without a range check, and callers use that: -1 for a length or 0 for
// freq_to lies outside what a recipe may write, so it marks the field as not given.
double number(const json& object, const char* key, const Where& where, double min, double max, double fallback,
              bool required = false) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) where.field(key).fail("missing");
        return fallback;
    }
    if (!it->is_number()) where.field(key).fail("must be a number");
    const double v = it->get<double>();
    // Written as a negated "inside the range" so that a NaN, which fails both comparisons, is
    // refused as well.
    if (!(v >= min && v <= max))
        where.field(key).fail("must be from " + log::num(min) + " to " + log::num(max) + " (got " + log::num(v) + ")");
    return v;
}

// The names and values come in as one list, which serves both the lookup and the list of valid
// names in the error text. The match is exact, including case.
template <class E>
E choice(const json& object, const char* key, const Where& where,
         std::initializer_list<std::pair<const char*, E>> names, E fallback, bool required = false) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) where.field(key).fail("missing");
        return fallback;
    }
    std::string list;
    for (const auto& [name, value] : names) list += std::string(list.empty() ? "" : ", ") + name;
    if (!it->is_string()) where.field(key).fail("must be one of " + list);
    const std::string& s = it->get_ref<const std::string&>();
    for (const auto& [name, value] : names)
        if (s == name) return value;
    where.field(key).fail("unknown '" + s + "' (one of " + list + ")");
}

// The same 64-bit FNV-1a as the samples' hash: a layer's noise is seeded by its clip's name and
// place unless the recipe names a seed.
uint64_t fnv1a(std::string_view text, uint64_t h = 0xcbf29ce484222325ull) {
    // The bytes are taken as unsigned: where char is signed, a byte above 127 would otherwise be
    // sign-extended and change the high bits of the hash, giving another seed for the same name.
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Passing the struct's own member as the fallback keeps the default that Envelope declares, so the
// defaults are not repeated here. read_reverb and parts of the other readers do the same.
Envelope read_envelope(const json& j, const Where& where) {
    check_keys(j, where, {"attack", "decay", "sustain", "release"});
    Envelope e;
    e.attack = number(j, "attack", where, 0.0, 10.0, e.attack);
    e.decay = number(j, "decay", where, 0.0, 10.0, e.decay);
    e.sustain = number(j, "sustain", where, 0.0, 1.0, e.sustain);
    e.release = number(j, "release", where, 0.0, 10.0, e.release);
    return e;
}

Filter read_filter(const json& j, const Where& where) {
    check_keys(j, where, {"type", "cutoff", "cutoff_to", "resonance"});
    Filter f;
    // The type is required once a filter is written, and "none" is not among the names, so
    // FilterKind::None arises only from leaving the filter out of the layer.
    f.kind = choice<FilterKind>(j, "type", where,
                                {{"smooth", FilterKind::Smooth},
                                 {"lowpass", FilterKind::LowPass},
                                 {"highpass", FilterKind::HighPass},
                                 {"bandpass", FilterKind::BandPass}},
                                FilterKind::None, true);
    f.cutoff = number(j, "cutoff", where, 10.0, 20000.0, 0.0, true);
    // 0 stands for no sweep; render_layer moves the cutoff only when this is above 0.
    f.cutoff_to = number(j, "cutoff_to", where, 10.0, 20000.0, 0.0);
    f.resonance = number(j, "resonance", where, 0.1, 20.0, f.resonance);
    return f;
}

// Noise and crackle draw from the random generator and never look at the phase, so they need no
// pitch.
bool tonal(Wave w) { return w != Wave::Noise && w != Wave::Crackle; }

// `freq_required`: false for a pattern's instrument, whose notes give the pitch.
Layer read_layer(const json& j, const Where& where, bool freq_required, uint64_t seed) {
    check_keys(j, where,
               {"osc", "freq", "freq_to", "sweep", "sweep_shape", "start", "length", "gain", "duty", "density", "seed",
                "envelope", "filter"});
    Layer l;
    l.wave = choice<Wave>(j, "osc", where,
                          {{"sine", Wave::Sine},
                           {"square", Wave::Square},
                           {"saw", Wave::Saw},
                           {"triangle", Wave::Triangle},
                           {"noise", Wave::Noise},
                           {"crackle", Wave::Crackle}},
                          Wave::Sine, true);
    l.freq = number(j, "freq", where, 1.0, 20000.0, 0.0, freq_required && tonal(l.wave));
    l.freq_to = number(j, "freq_to", where, 1.0, 20000.0, 0.0);
    // For tonal waves the line that reads freq has already failed, so this catches noise and
    // crackle. An instrument may give freq_to alone, since its notes supply the starting pitch.
    if (l.freq_to > 0 && l.freq == 0 && freq_required) where.field("freq").fail("missing (freq_to sweeps from it)");
    l.sweep = number(j, "sweep", where, 0.0, kMaxSeconds, 0.0);
    l.sweep_shape = choice<SweepShape>(j, "sweep_shape", where,
                                       {{"linear", SweepShape::Linear}, {"fast", SweepShape::Fast}}, l.sweep_shape);
    l.start = number(j, "start", where, 0.0, kMaxSeconds, 0.0);
    l.length = number(j, "length", where, 0.0, kMaxSeconds, -1.0);
    l.gain = number(j, "gain", where, 0.0, 4.0, 1.0);
    l.duty = number(j, "duty", where, 0.05, 0.95, 0.5);
    l.density = number(j, "density", where, 0.5, 2000.0, 30.0);
    // The derived seed is cut to 32 bits, the same range a recipe may write. Such a number fits a
    // double exactly, so the trip through number() loses nothing.
    l.seed =
        static_cast<uint64_t>(number(j, "seed", where, 0.0, 4294967295.0, static_cast<double>(seed & 0xffffffffu)));
    if (const auto it = j.find("envelope"); it != j.end()) l.envelope = read_envelope(*it, where.field("envelope"));
    if (const auto it = j.find("filter"); it != j.end()) l.filter = read_filter(*it, where.field("filter"));
    return l;
}

Reverb read_reverb(const json& j, const Where& where) {
    check_keys(j, where, {"mix", "room", "damp"});
    Reverb r;
    r.mix = number(j, "mix", where, 0.0, 1.0, r.mix);
    r.room = number(j, "room", where, 0.0, 0.95, r.room);
    r.damp = number(j, "damp", where, 0.0, 1.0, r.damp);
    return r;
}

// Equal temperament from A4 = 440 Hz, as ratios written out so no pow() is involved.
constexpr std::array<double, 12> kSemitone = {
    1.0,
    1.0594630943592953,
    1.122462048309373,
    1.189207115002721,
    1.2599210498948732,
    1.3348398541700344,
    1.4142135623730951,
    1.4983070768766815,
    1.5874010519681994,
    1.681792830507429,
    1.7817974362806785,
    1.8877486253633868,
};

// A note name ("C4", "F#3", "Bb2") to its frequency; 0 when it is not one.
double note_frequency(std::string_view name) {
    // Semitones above C, indexed by letter from A. For C4 that gives 0 - 9 = -9 from A4; one step
    // of the loop below makes it 3 with f = 220, and 220 * 1.1892 is about 261.63 Hz. Cb4 gives
    // -10 and so lands on B3.
    static constexpr int kFromC[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0.0;
    int semitone = kFromC[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#') ++semitone, ++at;
    else if (name[at] == 'b') --semitone, ++at;
    // The length is tested first, which keeps name[at] in bounds for a name such as "C#" that
    // stops before its octave. Octaves run from 0 to 8 with one digit, and nothing may follow it.
    // Returning 0 is unambiguous because no note has that frequency.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return 0.0;
    const int octave = name[at] - '0';
    // Semitones from A4, then whole octaves by halving or doubling (exact).
    int from_a4 = (octave - 4) * 12 + semitone - 9;
    double f = 440.0;
    while (from_a4 < 0) from_a4 += 12, f *= 0.5;
    while (from_a4 >= 12) from_a4 -= 12, f *= 2.0;
    return f * kSemitone[static_cast<size_t>(from_a4)];
}

// The result holds views into the caller's text, so that string must outlive them; read_track
// passes the string inside the JSON value it was given. A bar mark counts as a blank, so "C4|E4"
// is two steps and the mark itself takes no time.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '|')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '|') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// A pattern's track becomes one layer per note: "C4" plays that note, "x" the instrument's own
// pitch (drums), "-" holds the note before, "." rests. Bars may be marked with "|".
double read_track(const json& j, const Where& where, double step_seconds, ClipRecipe& clip, uint64_t seed) {
    check_keys(j, where, {"instrument", "notes", "gate", "gain", "repeat"});
    const auto inst_it = j.find("instrument");
    if (inst_it == j.end()) where.field("instrument").fail("missing");
    const Layer instrument = read_layer(*inst_it, where.field("instrument"), false, seed);
    // Both are overwritten for every note below, so a value given here would have no effect; it is
    // refused instead. A length counts as given from 0 up, since -1 means absent.
    if (instrument.start != 0 || instrument.length >= 0)
        where.field("instrument").fail("start and length come from the notes");
    const auto notes_it = j.find("notes");
    if (notes_it == j.end()) where.field("notes").fail("missing");
    if (!notes_it->is_string()) where.field("notes").fail("must be a string of notes");
    const double gate = number(j, "gate", where, 0.05, 1.0, 0.9);
    const double gain = number(j, "gain", where, 0.0, 4.0, 1.0);
    const int repeat = static_cast<int>(number(j, "repeat", where, 1.0, 64.0, 1.0));
    const auto tokens = words(notes_it->get_ref<const std::string&>());
    if (tokens.empty()) where.field("notes").fail("holds no step");
    // All steps are checked before any layer is made, and the error counts steps from 1, leaving
    // out bar marks.
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string_view w = tokens[t];
        if (w == "." || w == "-" || w == "x") continue;
        if (note_frequency(w) == 0.0)
            where.field("notes").fail("step " + std::to_string(t + 1) + ": '" + std::string(w) +
                                      "' is no note (C4, F#3, Bb2; x, - or .)");
    }
    // An "x" keeps the instrument's own pitch, and for a tonal wave without one the phase would
    // stand still.
    if (tonal(instrument.wave) && instrument.freq == 0.0 &&
        std::find(tokens.begin(), tokens.end(), std::string_view("x")) != tokens.end())
        where.field("instrument").field("freq").fail("missing (the notes hold an 'x')");
    // The base offset makes step numbers run on through the repeats, so both the start time and
    // the noise seed of a note differ from one repeat to the next.
    for (int r = 0; r < repeat; ++r) {
        const size_t base = static_cast<size_t>(r) * tokens.size();
        for (size_t t = 0; t < tokens.size(); ++t) {
            const std::string_view w = tokens[t];
            if (w == "." || w == "-") continue;
            // Counts the "-" steps that follow. At 0.125 s a step and a gate of 0.9, "C4 -" holds
            // 2 * 0.125 * 0.9 = 0.225 s before its release. The hold ends with the token list, so
            // a "-" opening a repeat doesn't extend the last note of the one before; a "-" after a
            // rest is silent too.
            size_t held = 1;
            while (t + held < tokens.size() && tokens[t + held] == "-") ++held;
            Layer note = instrument;
            note.gain = instrument.gain * gain;
            note.start = static_cast<double>(base + t) * step_seconds;
            note.length = static_cast<double>(held) * step_seconds * gate;
            if (w != "x") {
                const double f = note_frequency(w);
                // The sweep keeps its interval when the note moves it: an instrument falling from
                // 200 to 100 Hz, played at 440, falls to 220. Without an instrument freq there is
                // no ratio to keep, and freq_to stays a fixed target in Hz.
                if (instrument.freq_to > 0 && instrument.freq > 0)
                    note.freq_to = instrument.freq_to * (f / instrument.freq);
                note.freq = f;
            }
            // Each note draws its own noise, the same on every run.
            note.seed = instrument.seed + 7919 * (base + t);
            clip.layers.push_back(note);
        }
    }
    // The time is counted in whole steps, rests included and releases left out, so that tracks of
    // equal step counts stay aligned and a loop comes round on the beat.
    return static_cast<double>(tokens.size() * static_cast<size_t>(repeat)) * step_seconds;
}

// Layers are read before tracks, and the order matters: the recipe's own layers take the first
// places in clip.layers, which the start check at the end relies on to name the right index.
ClipRecipe read_clip(const std::string& name, const json& j) {
    const Where where(name, "");
    check_keys(j, where, {"duration", "peak", "loop", "layers", "reverb", "tempo", "steps_per_beat", "tracks"});
    ClipRecipe clip;
    clip.name = name;
    clip.peak = number(j, "peak", where, 0.01, 0.95, clip.peak);
    if (const auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) where.field("loop").fail("must be true or false");
        clip.loop = it->get<bool>();
    }
    // Noise follows from the clip's name and the layer's or track's place in its list. Renaming a
    // clip or inserting a layer before others therefore changes the noise of layers that name no
    // seed.
    const uint64_t seed = fnv1a(name);
    const auto layers = j.find("layers");
    const auto tracks = j.find("tracks");
    if (layers == j.end() && tracks == j.end()) where.field("layers").fail("missing (or tracks, for music)");
    if (layers != j.end()) {
        if (!layers->is_array() || layers->empty()) where.field("layers").fail("must be a list of layers");
        for (size_t i = 0; i < layers->size(); ++i)
            clip.layers.push_back(read_layer((*layers)[i], where.field("layers").index(i), true, seed + i));
    }
    double pattern_seconds = 0.0;
    if (tracks != j.end()) {
        const double tempo = number(j, "tempo", where, 20.0, 400.0, 0.0, true);
        const double steps_per_beat = number(j, "steps_per_beat", where, 1.0, 16.0, 4.0);
        // Seconds per beat divided by steps per beat: a tempo of 120 with 4 steps gives 60 / 120 /
        // 4 = 0.125 s.
        const double step_seconds = 60.0 / tempo / steps_per_beat;
        if (!tracks->is_array() || tracks->empty()) where.field("tracks").fail("must be a list of tracks");
        for (size_t i = 0; i < tracks->size(); ++i) {
            const double s =
                read_track((*tracks)[i], where.field("tracks").index(i), step_seconds, clip, seed + 1000 * i);
            // Tracks may differ in length; the longest sets the clip's default duration, and a
            // shorter one is silent once its notes run out.
            pattern_seconds = std::max(pattern_seconds, s);
        }
        // Needed here because pattern_seconds becomes the fallback for duration, and number()
        // doesn't check fallbacks.
        if (pattern_seconds > kMaxSeconds) where.field("tracks").fail("last longer than 60 s");
    } else if (j.contains("tempo") || j.contains("steps_per_beat")) {
        where.field(j.contains("tempo") ? "tempo" : "steps_per_beat").fail("only music (tracks) has a tempo");
    }
    // Without tracks there is nothing to derive a length from, so the duration must be written.
    // With tracks a written one overrides the pattern's length.
    clip.duration = number(j, "duration", where, 0.01, kMaxSeconds, pattern_seconds, tracks == j.end());
    if (const auto it = j.find("reverb"); it != j.end()) clip.reverb = read_reverb(*it, where.field("reverb"));
    // Covers the layers written in the recipe and stops before the ones made from notes, which
    // have no entry in "layers" to point at.
    for (size_t i = 0; i < clip.layers.size() && layers != j.end() && i < layers->size(); ++i)
        if (clip.layers[i].start >= clip.duration)
            where.field("layers").index(i).field("start").fail("at or after the clip's end (" +
                                                               log::num(clip.duration) + " s)");
    return clip;
}

// ---- rendering ------------------------------------------------------------------------------

size_t samples_for(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

// Decays and releases fall along (1 - u)^3 rather than a straight line: close to the
// exponential fall of a struck or plucked thing, so a short sound dies away instead of stopping.
double falling(double u) {
    const double r = 1.0 - u;
    return r * r * r;
}

// t runs from the layer's start and held is when the release begins. With a sustain of 0.4,
// halfway through the decay the level is 0.4 + 0.6 * 0.125 = 0.475. A zero attack or decay fails
// its comparison, so neither division can meet a zero.
double envelope_at(const Envelope& e, double t, double held) {
    auto level_while_held = [&](double u) {
        if (u < e.attack) return u / e.attack;
        u -= e.attack;
        if (u < e.decay) return e.sustain + (1.0 - e.sustain) * falling(u / e.decay);
        return e.sustain;
    };
    if (t < held) return level_while_held(t);
    if (e.release <= 0.0) return 0.0;
    const double u = t - held;
    if (u >= e.release) return 0.0;
    // The release falls from the level actually reached, not from the sustain, so a note let go
    // during its attack doesn't jump. With an attack of 0.1 and held at 0.05 it starts from 0.5;
    // halfway through the release it is at 0.5 * 0.125 = 0.0625.
    return level_while_held(held) * falling(u / e.release);
}

// The RBJ cookbook's biquads, and a one-pole smoother; coefficients from our sine.
class FilterState {
public:
    explicit FilterState(const Filter& f) : f_(f) { set_cutoff(f.cutoff); }
    // Changes the coefficients and leaves the stored samples alone, which lets render_layer move
    // the cutoff while sound is passing through without restarting the filter.
    void set_cutoff(double cutoff) {
        // Keeps the cutoff below half the sample rate, where sin_turns(fc / kRate) would reach 0
        // and the coefficients would break down.
        const double fc = std::min(cutoff, 0.45 * kRate);
        if (f_.kind == FilterKind::Smooth) {
            const double w = 6.283185307179586 * fc / kRate;
            // w / (1 + w) stays between 0 and 1 for any positive cutoff, so the smoother
            // approaches its input without overshooting.
            a_ = w / (1.0 + w);
            return;
        }
        // A quarter turn ahead of the sine is the cosine, so both come from sin_turns and no
        // library function enters the result.
        const double c = sin_turns(fc / kRate + 0.25), s = sin_turns(fc / kRate);
        const double alpha = s / (2.0 * f_.resonance);
        const double a0 = 1.0 + alpha;
        switch (f_.kind) {
            case FilterKind::LowPass: b0_ = (1.0 - c) * 0.5, b1_ = 1.0 - c, b2_ = b0_; break;
            case FilterKind::HighPass: b0_ = (1.0 + c) * 0.5, b1_ = -(1.0 + c), b2_ = b0_; break;
            case FilterKind::BandPass: b0_ = alpha, b1_ = 0.0, b2_ = -alpha; break;
            default: b0_ = 1.0, b1_ = 0.0, b2_ = 0.0; break;
        }
        b0_ /= a0, b1_ /= a0, b2_ /= a0;
        a1_ = -2.0 * c / a0, a2_ = (1.0 - alpha) / a0;
    }
    double process(double x) {
        if (f_.kind == FilterKind::None) return x;
        if (f_.kind == FilterKind::Smooth) return y1_ = y1_ + a_ * (x - y1_);
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

private:
    Filter f_;
    double a_ = 1.0, b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    // The last two inputs and outputs of the biquad. Smooth uses y1_ alone, as its running value.
    // They start at 0, as if silence came before.
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

// Of a 64-bit draw the top 53 bits are kept, as many as a double holds exactly; scaling by 2^-52
// and subtracting 1 gives values from -1 up to, but not including, 1.
double noise_sample(random::Generator& g) { return static_cast<double>(g.bits() >> 11) * 0x1.0p-52 - 1.0; }

// Adds one layer into the shared mix, so the caller must pass a zeroed buffer and may call it once
// per layer. Generator, filter and phase are local, so a layer sounds the same whatever is
// rendered beside it.
void render_layer(const Layer& l, double clip_seconds, std::vector<double>& out) {
    // A layer without a length fills the clip and leaves room for its release: in a 1 s clip,
    // starting at 0.2 with a release of 0.3, it is held for 0.5 s.
    const double held = l.length >= 0.0 ? l.length : std::max(0.0, clip_seconds - l.start - l.envelope.release);
    const size_t first = samples_for(l.start);
    // Cuts the layer at the end of the buffer. The inner min turns a start beyond the end into a
    // count of 0; the unsigned subtraction would wrap otherwise.
    const size_t count = std::min(out.size() - std::min(first, out.size()), samples_for(held + l.envelope.release));
    // A sweep of 0 means "over the held time". The floor of one sample keeps the division by it
    // below defined for a layer held for no time, and span has the same floor.
    const double sweep = l.sweep > 0.0 ? l.sweep : std::max(held, 1.0 / kRate);
    random::Generator g(l.seed ^ 0x5eedull);
    FilterState filter(l.filter);
    const bool sweeps_cutoff = l.filter.kind != FilterKind::None && l.filter.cutoff_to > 0.0;
    const double span = std::max(held + l.envelope.release, 1.0 / kRate);
    double phase = 0.0, pop = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double f = l.freq;
        if (l.freq_to > 0.0) {
            double u = std::min(t / sweep, 1.0);
            // Fast covers most of the way early. Halfway through, u goes from 0.5 to 0.75, so a
            // sweep from 400 to 200 Hz is at 250 Hz where a linear one is at 300.
            if (l.sweep_shape == SweepShape::Fast) u = 1.0 - (1.0 - u) * (1.0 - u);
            f = l.freq + (l.freq_to - l.freq) * u;
        }
        // New coefficients cost up to two sines, so they are computed once per 32 samples. The
        // cutoff moves in a straight line over the whole layer, release included, whatever sweep
        // and sweep_shape say about the pitch.
        if (sweeps_cutoff && i % 32 == 0)
            filter.set_cutoff(l.filter.cutoff + (l.filter.cutoff_to - l.filter.cutoff) * std::min(t / span, 1.0));
        double x = 0.0;
        // The shapes expect a phase from 0 up to, but not including, 1. A square with a duty of
        // 0.25 gives 1.5 for a quarter of the cycle and -0.5 for the rest, which averages 0; going
        // beyond 1 is fine, as render_clip scales the finished mix.
        switch (l.wave) {
            case Wave::Sine: x = sin_turns(phase); break;
            // Centred on zero whatever its duty: a narrow pulse would otherwise carry a steady offset
            // (seen as a shifted waveform), which wastes headroom and thumps where it starts and stops.
            case Wave::Square: x = (phase < l.duty ? 1.0 : -1.0) + (1.0 - 2.0 * l.duty); break;
            case Wave::Saw: x = 2.0 * phase - 1.0; break;
            case Wave::Triangle: x = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
            case Wave::Noise: x = noise_sample(g); break;
            // The chance per sample is density / kRate, so density is the average number of pops a
            // second. A pop halves in about 99 samples. The number and order of draws decide the
            // whole sequence, so an extra draw here would change every crackle clip.
            case Wave::Crackle:
                // Sparse pops, each a short decaying burst of noise.
                if (static_cast<double>(g.bits() >> 11) * 0x1.0p-53 < l.density / kRate)
                    pop = 0.4 + 0.6 * (static_cast<double>(g.bits() >> 11) * 0x1.0p-53);
                x = pop * noise_sample(g);
                pop *= 0.993;
                break;
        }
        // Phase is added up step by step rather than computed as f * t, so the wave stays unbroken
        // while f sweeps. The wrap is a loop because a swept target scaled to a note can exceed
        // the sample rate, making one step longer than a turn.
        phase += f / kRate;
        while (phase >= 1.0) phase -= 1.0;
        // The filter runs on the raw wave and the envelope is applied after it, so the filter's
        // ringing fades with the note too.
        out[first + i] += l.gain * envelope_at(l.envelope, t, held) * filter.process(x);
    }
}

// Four damped combs in parallel, then two all-passes (the classic Schroeder shape), mono.
void apply_reverb(const Reverb& r, std::vector<double>& s) {
    // Leaves the buffer untouched, which also spares a dry clip the delay lines.
    if (r.mix <= 0.0) return;
    static constexpr size_t kCombs[4] = {1116, 1188, 1277, 1356};
    static constexpr size_t kPasses[2] = {556, 441};
    std::vector<std::vector<double>> comb(4), pass(2);
    for (size_t c = 0; c < 4; ++c) comb[c].assign(kCombs[c], 0.0);
    for (size_t p = 0; p < 2; ++p) pass[p].assign(kPasses[p], 0.0);
    size_t ci[4] = {0, 0, 0, 0}, pi[2] = {0, 0};
    double low[4] = {0, 0, 0, 0};
    for (double& x : s) {
        double wet = 0.0;
        for (size_t c = 0; c < 4; ++c) {
            // Each delay line is a ring: the slot about to be overwritten holds the value written
            // one full length ago. low smooths what is fed back, so echoes grow duller as they
            // repeat, and room, at most 0.95, makes them die out. The input is quartered because
            // four combs are summed.
            const double out = comb[c][ci[c]];
            low[c] = out * (1.0 - r.damp) + low[c] * r.damp;
            comb[c][ci[c]] = x * 0.25 + low[c] * r.room;
            if (++ci[c] == kCombs[c]) ci[c] = 0;
            wet += out;
        }
        for (size_t p = 0; p < 2; ++p) {
            const double held = pass[p][pi[p]];
            pass[p][pi[p]] = wet + held * 0.5;
            wet = held - wet * 0.5;
            if (++pi[p] == kPasses[p]) pi[p] = 0;
        }
        x = x * (1.0 - r.mix) + wet * r.mix;
    }
}

}  // namespace

// Takes its argument in turns, so 0.25 gives 1. Dropping the whole part first keeps the
// polynomial's argument small for any t that fits an int64_t, and negative values are moved up by
// one turn.
double sin_turns(double t) {
    t -= static_cast<double>(static_cast<int64_t>(t));
    if (t < 0.0) t += 1.0;
    // To [-1/4, 1/4] turns by the wave's symmetries, then an odd Taylor polynomial to x^13.
    double y = t < 0.5 ? t : t - 1.0;
    // Reflects about the peak, where the sine has the same value on both sides: 0.4 turns becomes
    // 0.1. This holds x within a quarter turn of 0, where the polynomial is accurate.
    if (y > 0.25) y = 0.5 - y;
    else if (y < -0.25) y = -0.5 - y;
    const double x = 6.283185307179586 * y, x2 = x * x;
    return x * (1.0 +
                x2 * (-1.0 / 6 +
                      x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 +
                                                                                       x2 * (1.0 / 6227020800.0)))))));
}

// All or nothing: recipes collect in a local list and out is replaced once every clip has been
// read. The first fault ends the reading, and error then holds its place and reason. An empty
// "clips" object succeeds with no recipes.
bool parse_recipes(std::string_view text, std::vector<ClipRecipe>& out, std::string& error) {
    json root;
    ::gs::json::ParseError parse_error;
    if (!read_json(text, JsonComments::Allowed, root, parse_error)) {
        error = parse_error.message;
        return false;
    }
    try {
        // The order of the tests matters: root is known to be an object holding "clips" before it
        // is indexed, since indexing a non-const JSON object with a missing key would insert it.
        if (!root.is_object() || !root.contains("clips") || !root["clips"].is_object())
            throw RecipeError("the top level must be an object with \"clips\": {name: recipe, ...}");
        for (const auto& [key, value] : root.items())
            if (key != "clips") throw RecipeError("unknown top-level field '" + key + "' (known: clips)");
        std::vector<ClipRecipe> recipes;
        for (const auto& [name, recipe] : root["clips"].items()) recipes.push_back(read_clip(name, recipe));
        out = std::move(recipes);
        return true;
    } catch (const RecipeError& e) {
        error = e.what();
        return false;
    }
}

// Mixes the layers, adds reverb, folds a loop's tail, then scales. The reverb comes before the
// fold so that its echoes also carry over the seam. out is written only on success.
bool render_clip(const ClipRecipe& recipe, Clip& out, std::string& error) {
    const size_t n = std::max<size_t>(1, samples_for(recipe.duration));
    // A loop renders its notes' tails past the end and folds them back onto its start.
    double tail = 0.0;
    if (recipe.loop) {
        for (const Layer& l : recipe.layers) {
            // How far the layer sounds past the loop's end. In a 2 s loop, a note at 1.9 held for
            // 0.2 with a release of 0.3 ends at 2.4, a tail of 0.4 s.
            const double held = l.length >= 0.0 ? l.length : recipe.duration - l.start;
            tail = std::max(tail, l.start + held + l.envelope.release - recipe.duration);
        }
        // One more second for the echoes. The tail is then capped at the loop's length, so the
        // fold below wraps round once and i - n stays within the first n samples.
        if (recipe.reverb.mix > 0.0) tail += 1.0;
        tail = std::min(tail, recipe.duration);
    }
    std::vector<double> mix(n + samples_for(std::max(tail, 0.0)), 0.0);
    for (const Layer& l : recipe.layers) render_layer(l, recipe.loop ? recipe.duration + tail : recipe.duration, mix);
    apply_reverb(recipe.reverb, mix);
    for (size_t i = n; i < mix.size(); ++i) mix[i - n] += mix[i];
    mix.resize(n);
    double peak = 0.0;
    for (double x : mix) peak = std::max(peak, x < 0.0 ? -x : x);
    // Stops before the division by peak, which would blow up a silent mix.
    if (peak < 1e-9) {
        error = "clip '" + recipe.name + "': renders silence (every layer's gain or envelope is 0)";
        return false;
    }
    // Brings the loudest sample to the recipe's peak: a mix reaching 2.0 with a peak of 0.5 is
    // multiplied by 0.25. Layer gains therefore set the balance within a clip and not its
    // loudness; doubling all of them changes nothing.
    const double scale = recipe.peak / peak;
    Clip clip;
    clip.name = recipe.name;
    clip.loop = recipe.loop;
    clip.samples.resize(n);
    for (size_t i = 0; i < n; ++i) clip.samples[i] = static_cast<float>(mix[i] * scale);
    out = std::move(clip);
    return true;
}

// Parses every recipe before rendering any, and one clip that fails leaves out as it was. error
// comes from whichever step failed.
bool render_sounds(std::string_view text, std::map<std::string, Clip>& out, std::string& error) {
    std::vector<ClipRecipe> recipes;
    if (!parse_recipes(text, recipes, error)) return false;
    std::map<std::string, Clip> clips;
    for (const ClipRecipe& r : recipes) {
        Clip c;
        if (!render_clip(r, c, error)) return false;
        clips.emplace(r.name, std::move(c));
    }
    out = std::move(clips);
    return true;
}

std::vector<int16_t> to_pcm16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Scaling by 32767 keeps both ends symmetric, so -1 becomes -32767 and the lowest 16-bit
        // value isn't used. The clamp keeps the cast in range.
        const double v = std::clamp(static_cast<double>(samples[i]), -1.0, 1.0) * 32767.0;
        // Casts cut toward zero, so half is added to the magnitude and the sign put back: 0.5
        // gives 16383.5 and becomes 16384, and -0.5 becomes -16384.
        out[i] = static_cast<int16_t>(v < 0.0 ? -static_cast<int32_t>(-v + 0.5) : static_cast<int32_t>(v + 0.5));
    }
    return out;
}

uint64_t hash_pcm16(const std::vector<int16_t>& samples) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        // Takes the low byte and then the high one by arithmetic rather than from memory, so the
        // hash doesn't depend on the machine's byte order.
        h = (h ^ (u & 0xffu)) * 0x100000001b3ull;
        h = (h ^ (u >> 8)) * 0x100000001b3ull;
    }
    return h;
}

}  // namespace gs::engine::audio
