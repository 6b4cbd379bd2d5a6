// The window's sound: it opens the default device, says so in one line when there is none and
// goes on silent, opens none with --mute, and what it plays reaches the device (OpenAL Soft's
// wave writer stands in for a sound card).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace gs::testing
