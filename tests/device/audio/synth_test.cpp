// The synthesizer: the same recipe gives the same samples, recipe faults are named by clip and
// field, and the game's own clips are all there, distinct, and below full scale.
#include "device/audio/synth.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace gs::engine::audio {
namespace {

// Every oscillator, both sweep shapes, every filter with a swept cutoff, a reverb and a pattern.
constexpr const char* kEverything = R"({
  "clips": {
    "all": {
      "duration": 0.5, "reverb": {"mix": 0.3, "room": 0.7, "damp": 0.4},
      "layers": [
        {"osc": "sine", "freq": 220, "freq_to": 110, "envelope": {"attack": 0.01, "decay": 0.1, "sustain": 0.5, "release": 0.1}},
        {"osc": "square", "freq": 330, "duty": 0.3, "start": 0.05, "length": 0.1, "filter": {"type": "lowpass", "cutoff": 2000, "cutoff_to": 400}},
        {"osc": "saw", "freq": 110, "freq_to": 440, "sweep_shape": "fast", "filter": {"type": "highpass", "cutoff": 300}},
        {"osc": "triangle", "freq": 660, "gain": 0.5, "filter": {"type": "bandpass", "cutoff": 700, "resonance": 3}},
        {"osc": "noise", "gain": 0.3, "filter": {"type": "smooth", "cutoff": 900}},
        {"osc": "crackle", "density": 80, "gain": 0.5}
      ]
    },
    "tune": {
      "loop": true, "tempo": 240, "steps_per_beat": 2,
      "tracks": [{"instrument": {"osc": "triangle", "freq": 300}, "notes": "C4 E4 - G4 | . x Bb3 F#5", "repeat": 2},
                 {"instrument": {"osc": "noise", "envelope": {"attack": 0.001, "decay": 0.05, "sustain": 0}}, "notes": "x . x ."}]
    }
  }
})";

// Renders a recipe text for a test that expects it to be valid. The check is non-fatal, so when
// rendering fails the test prints the message from render_sounds and goes on with the map as it
// stands; a later at() on a clip that was not rendered then throws.
std::map<std::string, Clip> render(const std::string& text) {
    std::map<std::string, Clip> clips;
    std::string error;
    EXPECT_TRUE(render_sounds(text, clips, error)) << error;
    return clips;
}

TEST(Synth, TheSameRecipeRendersTheSameSamplesOnEveryMachine) {
    // Two separate renders in one process are compared as exact floats, with no tolerance. This
    // catches state carried over from one render to the next, such as a noise generator that is
    // not started afresh; the pinned hashes below catch differences between builds.
    const auto a = render(kEverything), b = render(kEverything);
    ASSERT_EQ(a.size(), 2u);
    for (const auto& [name, clip] : a) EXPECT_EQ(clip.samples, b.at(name).samples) << name;
    // Pinned: a change here means another machine or build would hear something else. Only a
    // deliberate change to the synthesizer may move these.
    EXPECT_EQ(hash_pcm16(to_pcm16(a.at("all").samples)), 0x275521e35339c9fcull);
    EXPECT_EQ(hash_pcm16(to_pcm16(a.at("tune").samples)), 0x6284652d7ff25a94ull);
    // The length is the duration times the sample rate: 0.5 s at 44100 samples a second is 22050.
    // The reverb adds no tail beyond that.
    EXPECT_EQ(a.at("all").samples.size(), 22050u);
    // Tempo 240 is 4 beats a second, so with 2 steps a beat a step lasts 1/8 s, or 5512.5 samples.
    // The bar sign in the notes is not a step: the first track has 8. The product is taken before
    // the division, giving 88200, because the half sample in a step would be lost otherwise. The
    // shorter second track does not change the length.
    EXPECT_EQ(a.at("tune").samples.size(), 2u * 8 * 44100 / 8);  // twice 8 steps of 1/8 s
}

TEST(Synth, OurSineMatchesTheTrueSine) {
    // The argument is in turns, so 1.0 is a whole cycle. The loop runs from about -4.01 to 4.01
    // turns and so covers negative phases and several wraps. As 997 is prime, the steps fall on
    // 997 different phases of the cycle instead of a few round fractions such as quarter turns,
    // where a poor approximation could happen to be exact.
    double worst = 0.0;
    for (int i = -4000; i <= 4000; ++i) {
        const double t = i / 997.0;
        worst = std::max(worst, std::abs(sin_turns(t) - std::sin(2.0 * M_PI * t)));
    }
    EXPECT_LT(worst, 1e-9);
}

// Zero crossings a second, upward ones only: a pure tone's frequency.
double rising_crossings_per_second(const std::vector<float>& s, size_t from, size_t to) {
    // A crossing is a sample below zero followed by one at or above it, so a wave that lands
    // exactly on zero counts once. The loop starts at from + 1 because it looks back one sample.
    // The range must not be empty and must end within the samples. One crossing more or less
    // shifts the result by 1 Hz over a second and by 2 Hz over half a second, which is what the
    // callers' tolerances allow for.
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return n * static_cast<double>(kSampleRate) / static_cast<double>(to - from);
}

TEST(Synth, NotesAndOscillatorsSoundAtTheirPitch) {
    // At tempo 60 with one step a beat, a step lasts one second, so the three notes of "a4" fill
    // the windows 0 to 44100, 44100 to 88200 and 88200 to 132300. The instrument has no freq of
    // its own: the note names give the pitch.
    const auto clips = render(R"({"clips": {
        "a4": {"tempo": 60, "steps_per_beat": 1, "tracks": [{"instrument": {"osc": "sine"}, "notes": "A4 C5 A2", "gate": 1}]},
        "saw": {"duration": 1, "layers": [{"osc": "saw", "freq": 300}]},
        "sweep": {"duration": 1, "layers": [{"osc": "sine", "freq": 200, "freq_to": 600}]}}})");
    const auto& a = clips.at("a4").samples;
    EXPECT_NEAR(rising_crossings_per_second(a, 0, 44100), 440.0, 2.0);
    // C5 is three semitones above A4: 440 * 2^(3/12) = 523.25. A2 in the next window is two
    // octaves below A4: 440 / 4 = 110.
    EXPECT_NEAR(rising_crossings_per_second(a, 44100, 88200), 523.25, 2.0);
    EXPECT_NEAR(rising_crossings_per_second(a, 88200, 132300), 110.0, 2.0);
    EXPECT_NEAR(rising_crossings_per_second(clips.at("saw").samples, 0, 44100), 300.0, 2.0);
    // A linear sweep from 200 to 600 Hz: 300 Hz in the first half on average, 500 in the second.
    const auto& sweep = clips.at("sweep").samples;
    // The sweep passes 400 Hz at half time, so the first half averages (200 + 400) / 2 = 300 Hz.
    // That is 150 crossings in 22050 samples, and 150 * 44100 / 22050 = 300.
    EXPECT_NEAR(rising_crossings_per_second(sweep, 0, 22050), 300.0, 4.0);
    EXPECT_NEAR(rising_crossings_per_second(sweep, 22050, 44100), 500.0, 4.0);
}

TEST(Synth, AClipReachesItsPeakAndAOneShotEndsInSilence) {
    // The gain of 4 would take the square wave far past full scale. That the result still peaks at
    // 0.6 shows that "peak" sets the level of the finished clip, whatever the gains of its layers.
    const auto clips = render(R"({"clips": {"boom": {"duration": 0.5, "peak": 0.6, "layers": [
        {"osc": "square", "freq": 100, "gain": 4, "envelope": {"attack": 0.01, "release": 0.1}}]}}})");
    const auto& s = clips.at("boom").samples;
    float peak = 0.0f;
    for (float x : s) peak = std::max(peak, std::abs(x));
    EXPECT_NEAR(peak, 0.6f, 1e-6f);
    // The attack rises from nothing, so the first sample is exactly zero and the clip starts
    // without a click. The release runs out at the clip's end, where the last sample need only be
    // close to zero.
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_LT(std::abs(s.back()), 1e-3f);
}

TEST(Synth, APulseOfAnyDutyIsCentredOnZero) {
    // 441 Hz: exactly 100 samples a cycle, so a second holds whole cycles only.
    for (double duty : {0.05, 0.15, 0.25, 0.3, 0.5, 0.8, 0.95}) {
        // Names the duty in a failure message, since the checks inside the loop do not print it
        // themselves.
        SCOPED_TRACE(duty);
        const std::string recipe =
            R"({"clips": {"pulse": {"duration": 1, "peak": 0.5, "layers": [{"osc": "square", "freq": 441, "duty": )" +
            std::to_string(duty) + R"(, "envelope": {"attack": 0, "release": 0}}]}}})";
        const auto clips = render(recipe);
        const auto& s = clips.at("pulse").samples;
        // A pulse that is high for a quarter of the time and swings evenly between +0.5 and -0.5
        // would average -0.25, a constant offset that uses up headroom and clicks at the start and
        // end. The mean over whole cycles shows whether that offset was taken out.
        double sum = 0.0;
        // Both start at the opposite extreme, so the first sample replaces them. For a centred
        // pulse high for a quarter of the cycle, the levels stand as 3 to -1: scaled to a peak of
        // 0.5 they are 0.5 and -0.167. The swing is then 0.667, which is 0.5 plus the nearer
        // level's distance from zero, and that is the sum checked below.
        float high = -1.0f, low = 1.0f;
        for (float x : s) {
            sum += x;
            high = std::max(high, x);
            low = std::min(low, x);
        }
        EXPECT_LT(std::abs(sum / static_cast<double>(s.size())), 1e-3);
        // Still a pulse swinging between its two levels, the farther one at the peak.
        EXPECT_NEAR(high - low, 0.5f + std::min(high, -low), 1e-3f);
    }
}

TEST(Synth, RecipeFaultsNameTheClipAndTheField) {
    // One faulty recipe and the text its message must contain. Layers and tracks are counted from
    // 0 in the field path, while the steps of a note string are counted from 1, so 'H4' in "C4 H4"
    // is step 2.
    struct Case {
        const char* what;
        const char* text;
        const char* error;  // a part of the message
    } cases[] = {
        {"unknown oscillator", R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "sin", "freq": 1}]}}})",
         "clip 'zap', layers[0].osc: unknown 'sin' (one of sine, square, saw, triangle, noise, crackle)"},
        {"no oscillator", R"({"clips": {"zap": {"duration": 1, "layers": [{"freq": 100}]}}})",
         "clip 'zap', layers[0].osc: missing"},
        {"a tone without its pitch",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise"}, {"osc": "saw"}]}}})",
         "clip 'zap', layers[1].freq: missing"},
        {"a negative attack",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "envelope": {"attack": -1}}]}}})",
         "clip 'zap', layers[0].envelope.attack: must be from 0 to 10 (got -1)"},
        {"a sustain above 1",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "envelope": {"sustain": 2}}]}}})",
         "clip 'zap', layers[0].envelope.sustain: must be from 0 to 1 (got 2)"},
        {"an envelope that is no object",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "envelope": 3}]}}})",
         "clip 'zap', layers[0].envelope: must be an object"},
        {"a misspelt field", R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "gian": 1}]}}})",
         "clip 'zap', layers[0].gian: unknown field"},
        {"no duration", R"({"clips": {"zap": {"layers": [{"osc": "noise"}]}}})", "clip 'zap', duration: missing"},
        {"no layers", R"({"clips": {"zap": {"duration": 1}}})", "clip 'zap', layers: missing (or tracks, for music)"},
        {"a filter without a cutoff",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "filter": {"type": "lowpass"}}]}}})",
         "clip 'zap', layers[0].filter.cutoff: missing"},
        {"an unknown filter",
         R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "filter": {"type": "comb", "cutoff": 9}}]}}})",
         "clip 'zap', layers[0].filter.type: unknown 'comb'"},
        {"a layer after the end", R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "start": 2}]}}})",
         "clip 'zap', layers[0].start: at or after the clip's end (1 s)"},
        {"a wrong note",
         R"({"clips": {"tune": {"tempo": 90, "tracks": [{"instrument": {"osc": "sine"}, "notes": "C4 H4"}]}}})",
         "clip 'tune', tracks[0].notes: step 2: 'H4' is no note"},
        {"a pitched hit without a pitch",
         R"({"clips": {"tune": {"tempo": 90, "tracks": [{"instrument": {"osc": "sine"}, "notes": "x"}]}}})",
         "clip 'tune', tracks[0].instrument.freq: missing (the notes hold an 'x')"},
        {"music without a tempo",
         R"({"clips": {"tune": {"tracks": [{"instrument": {"osc": "sine"}, "notes": "C4"}]}}})",
         "clip 'tune', tempo: missing"},
        {"a track without notes", R"({"clips": {"tune": {"tempo": 90, "tracks": [{"instrument": {"osc": "sine"}}]}}})",
         "clip 'tune', tracks[0].notes: missing"},
        {"a peak at full scale", R"({"clips": {"zap": {"duration": 1, "peak": 1, "layers": [{"osc": "noise"}]}}})",
         "clip 'zap', peak: must be from 0.01 to 0.95 (got 1)"},
        {"silence", R"({"clips": {"zap": {"duration": 1, "layers": [{"osc": "noise", "gain": 0}]}}})",
         "clip 'zap': renders silence"},
        {"no clips", R"({"sounds": {}})", "the top level must be an object with \"clips\""},
        {"not JSON", R"({"clips": {"zap": )", "line 1"},
    };
    for (const Case& c : cases) {
        // The map starts with an unrelated clip to show that a failed render leaves the caller's
        // clips alone. Clearing the map first would leave 0 entries, and adding the faulty clip
        // would leave 2.
        std::map<std::string, Clip> clips = {{"kept", Clip{}}};
        std::string error;
        EXPECT_FALSE(render_sounds(c.text, clips, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(clips.size(), 1u) << c.what << ": what was there is kept";
    }
}

// ---- the game's own clips ----

const std::map<std::string, Clip>& game_clips() {
    // Rendered at the first call and then shared by the tests below, because synthesizing the
    // whole set again for each would be slow. The reference stays valid for the rest of the run,
    // and callers can't change the clips.
    static const std::map<std::string, Clip> clips = render(gs::testing::read_file(GIGASTOMP_SOUNDS_FILE));
    return clips;
}

TEST(GameSounds, EveryClipTheScenesNameAndEveryListedSoundHasARecipe) {
    // The scenes' clips (the menu, the level, the cutscenes and the dispersal effect), then the
    // sounds of play, the interface and the music.
    const char* names[] = {
        "click",          "menu_music",   "music",      "cutscene",  "pickup",       "disperse",      "gather",
        "footstep",       "swing",        "hit",        "stomp",     "blast_charge", "blast_release", "gunfire",
        "bullet_hit",     "building_hit", "collapse",   "explosion", "fire_crackle", "heal",          "restore",
        "danger_warning", "popup",        "chest_open", "revive",    "victory"};
    // A non-fatal check, so one run lists all the names that lack a recipe. It works one way: a
    // recipe whose name is not listed here passes.
    for (const char* n : names) EXPECT_TRUE(game_clips().count(n)) << n;
}

TEST(GameSounds, NoClipReachesFullScaleAndLoopsHaveNoSeam) {
    for (const auto& [name, clip] : game_clips()) {
        // step becomes the largest jump between neighbouring samples inside the clip, the measure
        // for the loop seam below.
        float peak = 0.0f, step = 0.0f;
        for (size_t i = 0; i < clip.samples.size(); ++i) {
            peak = std::max(peak, std::abs(clip.samples[i]));
            if (i) step = std::max(step, std::abs(clip.samples[i] - clip.samples[i - 1]));
        }
        EXPECT_GT(peak, 0.1f) << name;
        // Recipes may ask for a peak of at most 0.95, so this bound leaves a little room for
        // rounding.
        EXPECT_LT(peak, 0.96f) << name;
        // 32767 is the largest 16-bit sample, so a sample there or at the negative end may have
        // been clipped. This one is an ASSERT because a clipped clip could otherwise print
        // thousands of failures.
        for (int16_t s : to_pcm16(clip.samples)) ASSERT_LT(std::abs(static_cast<int>(s)), 32767) << name;
        // A loop goes from its last sample straight to its first, so that jump must be no larger
        // than one the clip already makes within itself. With a largest inner step of 0.05, going
        // from 0.02 to -0.04 would be heard as a seam. A one-shot has no next sample and must have
        // faded out instead.
        if (clip.loop) EXPECT_LE(std::abs(clip.samples.back() - clip.samples.front()), step) << name;
        else EXPECT_LT(std::abs(clip.samples.back()), 0.01f) << name << " ends abruptly";
    }
}

// What a listener tells clips apart by: how loudness moves in time (10 ms windows, scaled to the
// loudest) and how bright the sound is (zero crossings a second).
struct Features {
    std::vector<double> loudness;
    double brightness = 0.0;
};

Features features(const std::vector<float>& s) {
    Features f;
    // 44100 / 100 = 441 samples, which is 10 ms.
    constexpr size_t kWindow = kSampleRate / 100;
    double top = 0.0;
    for (size_t at = 0; at < s.size(); at += kWindow) {
        double sum = 0.0;
        // The last window may be short: 1000 samples give windows of 441, 441 and 118. The mean
        // below divides by the window's real length, so a short one is not taken for a quieter
        // one.
        const size_t end = std::min(s.size(), at + kWindow);
        for (size_t i = at; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
        f.loudness.push_back(std::sqrt(sum / static_cast<double>(end - at)));
        top = std::max(top, f.loudness.back());
    }
    // Dividing by the loudest window removes overall volume, so two clips that differ in level
    // alone count as alike. The divisor is not zero, because a recipe that renders silence is
    // refused.
    for (double& l : f.loudness) l /= top;
    f.brightness = rising_crossings_per_second(s, 0, s.size());
    return f;
}

TEST(GameSounds, EveryTwoClipsSoundDifferent) {
    std::vector<std::pair<std::string, Features>> all;
    for (const auto& [name, clip] : game_clips()) all.emplace_back(name, features(clip.samples));
    for (size_t a = 0; a < all.size(); ++a) {
        // Starting at a + 1 compares each pair once and never a clip with itself.
        for (size_t b = a + 1; b < all.size(); ++b) {
            const Features &x = all[a].second, &y = all[b].second;
            // The longer clip sets the count, and windows past the shorter one's end are taken as
            // silence, so a difference in length counts too. Two evenly loud clips of 50 and 100
            // windows differ by 1 in the last 50, giving a shape of 50 / 100 = 0.5.
            const size_t n = std::max(x.loudness.size(), y.loudness.size());
            double shape = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double p = i < x.loudness.size() ? x.loudness[i] : 0.0;
                const double q = i < y.loudness.size() ? y.loudness[i] : 0.0;
                shape += std::abs(p - q);
            }
            shape /= static_cast<double>(n);
            // The difference is relative to the brighter clip: 400 against 500 crossings a second
            // gives 100 / 500 = 0.2, enough to pass. The floor of 1.0 prevents a division by zero
            // when neither clip crosses zero.
            const double brightness =
                std::abs(x.brightness - y.brightness) / std::max({x.brightness, y.brightness, 1.0});
            EXPECT_TRUE(shape > 0.08 || brightness > 0.15)
                << all[a].first << " and " << all[b].first << " sound alike: loudness differs by " << shape
                << ", brightness by " << brightness;
        }
    }
}

}  // namespace
}  // namespace gs::engine::audio
