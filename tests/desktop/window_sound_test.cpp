// The window's sound: it opens the default device, says so in one line when there is none and
// goes on silent, opens none with --mute, and what it plays reaches the device (OpenAL Soft's
// wave writer stands in for a sound card).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "device/audio/synth.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace gs::testing {
namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The menu: its music plays from the start.
constexpr const char* kMenu = "load \"MainMenu\"\nwait 1\nexpect scene == \"MainMenu\"\n";

class WindowSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
        dir.write("menu.scn", kMenu);
    }
    void TearDown() override {
        unsetenv("ALSOFT_CONF");
        unsetenv("ALSOFT_DRIVERS");
    }
    std::string run(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {GIGASTOMP_EXE,        "run",        "--window",      "--fps", "30",
                                         dir.file("menu.scn"), "--data-dir", dir.file("data")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        Spawned game(argv, xvfb.display(), dir.file("out.log"));
        EXPECT_EQ(game.wait(20), 0) << read_file(dir.file("out.log"));
        return read_file(dir.file("out.log"));
    }
    Xvfb xvfb;
    TempDir dir;
};

TEST_F(WindowSound, WithoutASoundDeviceOneLineSaysSoAndTheGameGoesOnSilent) {
    // No backend that can be had: as on a machine without sound.
    setenv("ALSOFT_DRIVERS", "none-here", 1);
    const std::string log = run();
    EXPECT_EQ(count_of(log, "audio: no sound device; the game is silent"), 1u) << log;
    EXPECT_NE(log.find("PASS " + dir.file("menu.scn")), std::string::npos) << log;
}

TEST_F(WindowSound, MuteOpensNoDevice) {
    setenv("ALSOFT_DRIVERS", "wave", 1);
    const std::string log = run({"--mute"});
    EXPECT_EQ(count_of(log, "audio:"), 0u) << log;
    EXPECT_NE(log.find("PASS " + dir.file("menu.scn")), std::string::npos) << log;
}

TEST_F(WindowSound, TheMenuMusicReachesTheDevice) {
    const std::string wav = dir.file("out.wav");
    dir.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wav + "\n");
    setenv("ALSOFT_CONF", dir.file("alsoft.conf").c_str(), 1);
    const std::string log = run();
    EXPECT_EQ(count_of(log, "audio: playing through"), 1u) << log;
    const std::string bytes = read_file(wav);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos) << "no WAV written";
    // Whatever the sample format, silence is all zero bytes: count what is not.
    size_t sounding = 0;
    for (size_t i = data + 8; i < bytes.size(); ++i) sounding += bytes[i] != 0;
    EXPECT_GT(sounding, bytes.size() / 4) << "the music is not in the device's output";
}

// A WAV file as OpenAL Soft's wave writer leaves it: 16-bit samples, their channels mixed to one.
struct Wav {
    int rate = 0;
    std::vector<float> mono;
};

bool read_wav(const std::string& bytes, Wav& out, std::string& why) {
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        why = "not a RIFF WAVE file";
        return false;
    }
    unsigned channels = 0, bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            format = u16(body);
            channels = u16(body + 2);
            out.rate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names its real format in its first GUID's first two bytes.
            if (format == 0xFFFE) format = u16(body + 24);
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels == 0) {
                why = "format " + std::to_string(format) + ", " + std::to_string(bits) + " bits";
                return false;
            }
            // A writer killed before it closed the file leaves the size unset.
            size = std::min(size, bytes.size() - body);
            if (size == 0 || size == 0xFFFFFFFFu) size = bytes.size() - body;
            const size_t frames = size / (2 * channels);
            out.mono.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (unsigned c = 0; c < channels; ++c)
                    sum += static_cast<float>(static_cast<int16_t>(u16(body + 2 * (f * channels + c)))) / 32768.0f;
                out.mono[f] = sum / static_cast<float>(channels);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    why = "no data chunk";
    return false;
}

// How much of the output at `at` (and up to `search` seconds later) is the clip's opening
// `length` seconds: the normalised correlation at the best lag, 1 when nothing else plays, and
// near 0 where the clip is not.
double clip_presence(const Wav& wav, const std::vector<float>& clip, double at, double length, double search) {
    const size_t n = std::min(clip.size(), static_cast<size_t>(length * wav.rate));
    double clip_energy = 0;
    for (size_t i = 0; i < n; ++i) clip_energy += static_cast<double>(clip[i]) * clip[i];
    double best = 0;
    const long first = std::lround((at - 0.05) * wav.rate), last = std::lround((at + search) * wav.rate);
    for (long lag = std::max(first, 0L); lag <= last && static_cast<size_t>(lag) + n <= wav.mono.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = wav.mono[static_cast<size_t>(lag) + i];
            dot += x * clip[i];
            energy += x * x;
        }
        if (energy > 0) best = std::max(best, std::fabs(dot) / std::sqrt(energy * clip_energy));
    }
    return best;
}

// A short session played in the window: the opening, a stomp, the base's soldiers firing, the blast
// bringing the base down. OpenAL Soft's wave writer stands in for the sound card; the game logs each
// clip it starts with where that is in the device's output.
constexpr const char* kSession = R"(load Gameplay
wait-until GameManager.PlayControl.active == true 60
click /Canvas/HUD/StompButton
wait 1.5
move GameManager.TpsPlayer 0 0 46
wait 2.5
move GameManager.TpsPlayer 0 0 66
frames 2
click /Canvas/HUD/VorrelButton
wait 2
)";

TEST(WindowSoundEndToEnd, APlayedSessionLeavesTheStompAnExplosionGunfireAndTheMusicInTheOutputWhereTheLogSays) {
    Xvfb xvfb;
    if (!xvfb.running()) GTEST_SKIP() << xvfb.problem();
    TempDir dir;
    dir.write("session.scn", kSession);
    const std::string wav_path = dir.file("out.wav");
    dir.write("alsoft.conf",
              "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
              "[wave]\nfile = " +
                  wav_path + "\n");
    setenv("ALSOFT_CONF", dir.file("alsoft.conf").c_str(), 1);
    setenv("GIGASTOMP_SOUND_LOG", "1", 1);
    int rc = 0;
    {
        Spawned game(
            {GIGASTOMP_EXE, "run", "--window", "--fps", "30", dir.file("session.scn"), "--data-dir", dir.file("data")},
            xvfb.display(), dir.file("out.log"));
        rc = game.wait(100);
    }
    unsetenv("ALSOFT_CONF");
    unsetenv("GIGASTOMP_SOUND_LOG");
    const std::string log = read_file(dir.file("out.log"));
    ASSERT_EQ(rc, 0) << log;

    // Where the log says each clip first started.
    std::map<std::string, double> started;
    const std::regex line(R"(audio: '([a-z_]+)' starts at ([0-9.]+) s of the output)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        started.try_emplace((*it)[1].str(), std::stod((*it)[2].str()));

    Wav wav;
    std::string why;
    ASSERT_TRUE(read_wav(read_file(wav_path), wav, why)) << why;
    ASSERT_EQ(wav.rate, engine::audio::kSampleRate);
    std::map<std::string, engine::audio::Clip> clips;
    ASSERT_TRUE(
        engine::audio::render_sounds(read_file(std::string(getenv("GIGASTOMP_ASSETS")) + "/sounds.json"), clips, why))
        << why;

    // What a player heard: each clip where the log put it, and not a second before it (the music
    // plays from the start, so it is looked for only where it began).
    struct Heard {
        const char* clip;
        double length;  // seconds of the clip compared
        bool before;    // whether a second earlier is checked to be without it
    };
    for (const Heard& h : {Heard{"music", 2.0, false}, Heard{"stomp", 0.3, true}, Heard{"gunfire", 0.12, true},
                           Heard{"explosion", 0.4, true}}) {
        SCOPED_TRACE(h.clip);
        ASSERT_TRUE(started.count(h.clip)) << "the log names no '" << h.clip << "'\n" << log;
        const double at = started[h.clip];
        ASSERT_LT(at * wav.rate, static_cast<double>(wav.mono.size())) << "the output ends before it";
        const double there = clip_presence(wav, clips.at(h.clip).samples, at, h.length, 0.25);
        EXPECT_GT(there, 0.3) << "at " << at << " s";
        if (h.before) {
            const double earlier = clip_presence(wav, clips.at(h.clip).samples, at - 1.0, h.length, 0.25);
            EXPECT_LT(earlier, 0.5 * there) << "a second before " << at << " s";
        }
    }
}

}  // namespace
}  // namespace gs::testing
