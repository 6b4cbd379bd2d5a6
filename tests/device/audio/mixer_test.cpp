// The mixer as a listener hears it: OpenAL Soft's loopback device renders the mix in step with the
// frames, and the tests measure what comes out, channel by channel.
#include "device/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

constexpr const char* kSounds = R"({"clips": {
  // A steady tone that starts at once, long enough to measure.
  "tone": {"duration": 2, "layers": [{"osc": "sine", "freq": 440, "envelope": {"attack": 0.001, "release": 0.01}}]},
  "hum": {"duration": 1, "loop": true, "layers": [{"osc": "triangle", "freq": 110, "envelope": {"attack": 0, "release": 0}}]},
  "hiss": {"duration": 1, "loop": true, "peak": 0.3, "layers": [{"osc": "noise", "envelope": {"attack": 0, "release": 0}}]}
}})";

struct Loudness {
    double left = 0.0, right = 0.0, peak = 0.0;
    double both() const { return (left + right) * 0.5; }
};

class MixerTest : public AssetsTest {
protected:
    std::string sounds = kSounds;
    void SetUp() override {
        assets.write("sounds.json", sounds);
        start();
        ASSERT_TRUE(mixer().open_loopback());
        // The listener: the main camera at the origin, looking along +z (x to its right).
        GameObject* camera = scene::create("Camera");
        camera->set_tag("MainCamera");
        camera->add_component<Camera>();
        frames(1);
    }
    engine::AudioMixer& mixer() { return engine::service<engine::AudioMixer>(); }
    AudioSource* source(const char* clip, Vec3 at, float blend, bool loop = false) {
        GameObject* o = scene::create(clip);
        o->set_position(at);
        auto* s = o->add_component<AudioSource>();
        s->clip = clip;
        s->spatialBlend = blend;
        s->loop = loop;
        return s;
    }
    // Stereo frames rendered so far.
    size_t now() const { return engine::service<engine::AudioMixer>().captured().size() / 2; }
    // What was heard from frame `from` on (a settling 20 ms left out, for a steady level).
    Loudness heard_since(size_t from) const {
        const auto& c = engine::service<engine::AudioMixer>().captured();
        Loudness l;
        size_t n = 0;
        for (size_t i = (from + 882) * 2; i + 1 < c.size(); i += 2, ++n) {
            l.left += c[i] * c[i];
            l.right += c[i + 1] * c[i + 1];
            l.peak = std::max({l.peak, static_cast<double>(std::abs(c[i])), static_cast<double>(std::abs(c[i + 1]))});
        }
        if (n) l.left = std::sqrt(l.left / n), l.right = std::sqrt(l.right / n);
        return l;
    }
    Loudness play_and_listen(AudioSource* s, int frame_count = 20) {
        const size_t from = now();
        s->play();
        frames(frame_count);
        const Loudness l = heard_since(from);
        s->stop();
        frames(2);
        return l;
    }
};

TEST_F(MixerTest, APlayedClipIsHeardWithin50Milliseconds) {
    AudioSource* s = source("tone", {0, 0, 0}, 0.0f);
    frames(3);
    const size_t from = now();
    EXPECT_EQ(heard_since(from).peak, 0.0);
    s->play();
    frames(6);  // 100 ms at 60 frames a second
    const auto& c = mixer().captured();
    size_t first = c.size();
    for (size_t i = from * 2; i < c.size(); ++i)
        if (std::abs(c[i]) > 0.01f) {
            first = i / 2;
            break;
        }
    ASSERT_LT(first, c.size() / 2) << "nothing was heard";
    EXPECT_LT(static_cast<double>(first - from) / engine::audio::kSampleRate, 0.050);
    // The clip's own peak, centred: both sides alike.
    const Loudness l = heard_since(from);
    EXPECT_NEAR(l.left, l.right, 0.01 * l.left);
}

TEST_F(MixerTest, ANearSourceIsLouderThanAFarOneAndEachSideHearsItsOwn) {
    const Loudness near = play_and_listen(source("tone", {0, 0, 2}, 1.0f));
    const Loudness far = play_and_listen(source("tone", {0, 0, 40}, 1.0f));
    EXPECT_GT(near.both(), 4.0 * far.both()) << "near " << near.both() << ", far " << far.both();
    EXPECT_GT(far.both(), 0.0);
    const Loudness left = play_and_listen(source("tone", {-5, 0, 1}, 1.0f));
    const Loudness right = play_and_listen(source("tone", {5, 0, 1}, 1.0f));
    EXPECT_GT(left.left, 1.5 * left.right);
    EXPECT_GT(right.right, 1.5 * right.left);
    // The listener turned round (looking along -z): what was on its left is now on its right.
    render::main_camera()->game_object().set_rotation(Quat::euler({0, 180, 0}));
    const Loudness turned = play_and_listen(source("tone", {-5, 0, 1}, 1.0f));
    EXPECT_GT(turned.right, 1.5 * turned.left);
}

TEST_F(MixerTest, VolumeScalesTheSourceAndZeroIsSilence) {
    AudioSource* s = source("tone", {0, 0, 0}, 0.0f);
    const Loudness full = play_and_listen(s);
    s->volume = 0.5f;
    const Loudness half = play_and_listen(s);
    s->volume = 0.0f;
    const Loudness none = play_and_listen(s);
    EXPECT_GT(full.both(), 0.1);
    EXPECT_NEAR(half.both(), 0.5 * full.both(), 0.05 * full.both());
    EXPECT_EQ(none.peak, 0.0);
    // A volume changed while it plays is heard at once (the menu's switches do that).
    s->volume = 1.0f;
    s->play();
    frames(5);
    s->volume = 0.0f;
    frames(3);
    const size_t from = now();
    frames(10);
    EXPECT_EQ(heard_since(from).peak, 0.0);
}

TEST_F(MixerTest, StopDisableAndDestroySilenceASource) {
    AudioSource* s = source("hum", {0, 0, 0}, 0.0f, true);
    s->play();
    frames(5);
    s->stop();
    frames(2);
    size_t from = now();
    frames(10);
    EXPECT_EQ(heard_since(from).peak, 0.0) << "stopped";
    s->play();
    frames(5);
    s->set_enabled(false);
    frames(2);
    from = now();
    frames(10);
    EXPECT_EQ(heard_since(from).peak, 0.0) << "disabled";
    s->set_enabled(true);
    s->play();
    frames(5);
    scene::destroy(&s->game_object());
    frames(3);
    from = now();
    frames(10);
    EXPECT_EQ(heard_since(from).peak, 0.0) << "destroyed";
}

TEST_F(MixerTest, WhileTimeStandsStillTheLevelPausesAndTheMusicPlaysOnDucked) {
    AudioSource* music = source("hum", {0, 0, 0}, 0.0f, true);
    AudioSource* level = source("tone", {0, 0, 1}, 1.0f, true);
    size_t from = now();
    level->play();
    frames(10);
    const Loudness level_alone = heard_since(from);
    level->stop();
    frames(2);
    from = now();
    music->play();
    frames(10);
    const Loudness music_alone = heard_since(from);
    level->play();
    time::set_scale(0.0f);
    frames(3);
    from = now();
    frames(20);
    const Loudness paused = heard_since(from);
    EXPECT_GT(paused.both(), 0.2 * music_alone.both()) << "the music plays on";
    EXPECT_LT(paused.both(), 0.7 * music_alone.both()) << "ducked";
    music->stop();
    frames(3);
    from = now();
    frames(10);
    EXPECT_EQ(heard_since(from).peak, 0.0) << "the level's sound waits";
    time::set_scale(1.0f);
    frames(3);
    from = now();
    frames(10);
    EXPECT_NEAR(heard_since(from).both(), level_alone.both(), 0.1 * level_alone.both()) << "and goes on";
}

TEST_F(MixerTest, PlacedLoopsLitTogetherDoNotPlayInLockstep) {
    // One fire, then two more lit in the same frame at the same place: in step, three would sound
    // three times as loud as one (a single fire made louder); each from its own place in the loop,
    // they add as noises do, by the square root of their number.
    const Loudness one = play_and_listen(source("hiss", {0, 0, 1}, 1.0f, true), 30);
    AudioSource* a = source("hiss", {0, 0, 1}, 1.0f, true);
    AudioSource* b = source("hiss", {0, 0, 1}, 1.0f, true);
    AudioSource* c = source("hiss", {0, 0, 1}, 1.0f, true);
    const size_t from = now();
    a->play();
    b->play();
    c->play();
    frames(30);
    const double three = heard_since(from).both() / one.both();
    EXPECT_GT(three, 1.4) << "three fires are louder than one";
    EXPECT_LT(three, 2.2) << "they crackle in lockstep";
}

TEST_F(MixerTest, AClipNoRecipeMakesWarnsOnceByNameAndPlaysNothing) {
    AudioSource* s = source("roar", {0, 0, 0}, 0.0f);
    const size_t from = now();
    s->play();
    s->play();
    frames(10);
    EXPECT_EQ(log.count("no recipe makes the clip 'roar'"), 1u);
    EXPECT_EQ(heard_since(from).peak, 0.0);
    EXPECT_EQ(s->play_count(), 2);
}

// A busy fight: every clip of the game at once, each from its own place around the listener, and
// the mix stays under full scale.
std::string game_sounds() {
    std::ifstream in(GIGASTOMP_SOUNDS_FILE, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class BusyFight : public MixerTest {
protected:
    BusyFight() { sounds = game_sounds(); }
};

TEST_F(BusyFight, EveryClipOfTheGameAtOnceStaysUnderFullScale) {
    const auto& clips = mixer().clips();
    ASSERT_GT(clips.size(), 20u);
    int i = 0;
    for (const auto& [name, clip] : clips) {
        // Twice each, the placed ones at arm's length, so nothing fades them.
        for (int twice = 0; twice < 2; ++twice, ++i) {
            AudioSource* s =
                source(name.c_str(), {static_cast<float>(i % 5 - 2), 0, 0.5f + i % 3}, i % 4 ? 1.0f : 0.0f);
            s->loop = clip.loop;
            s->play();
        }
    }
    const size_t from = now();
    frames(60);
    const Loudness l = heard_since(from);
    EXPECT_GT(l.peak, 0.3);
    EXPECT_LT(l.peak, 1.0);
}

using HeadlessMixer = EngineTest;

TEST_F(HeadlessMixer, ARunWithoutADeviceOpensNothingAndMixesNothing) {
    auto& mixer = engine::service<engine::AudioMixer>();
    GameObject* o = scene::create("Music");
    auto* s = o->add_component<AudioSource>();
    s->clip = "no-such-clip";
    s->play();
    frames(5);
    EXPECT_FALSE(mixer.is_open());
    EXPECT_TRUE(mixer.captured().empty());
    EXPECT_TRUE(mixer.clips().empty());
    EXPECT_EQ(log.count("audio"), 0u);
    EXPECT_TRUE(s->is_playing());
    EXPECT_EQ(s->play_count(), 1);
}

}  // namespace
}  // namespace gs::testing
