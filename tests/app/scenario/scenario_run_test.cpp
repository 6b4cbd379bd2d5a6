// Scripts run in a game: bad input fails its own line, clearly, and never hangs or passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario/scenario.h"
#include "engine/prefs/store.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace gs::scenario {
namespace {

// Keeps the verdict together with the output, so that a failed check can show what the script
// printed.
struct RunResult {
    bool ok;
    std::string out;
};

// Plays a script given as text in a game built from the fixture's options. Tests that look at the
// store afterwards, or prepare it beforehand, pass their own data directory.
RunResult run(const std::string& text, const std::string& data_dir = "") {
    std::ostringstream out;
    bool ok = run_scenario_text("t.scn", text, testing::game_options(data_dir), out);
    return {ok, out.str()};
}

// Expects the run to fail with output that begins with the position of the given line, counted
// from 1. Because the position comes first, the lines before it must not have printed anything.
void expect_fails_at(const RunResult& r, int line, const std::string& reason) {
    EXPECT_FALSE(r.ok);
    std::string where = "t.scn:" + std::to_string(line) + ": ";
    EXPECT_EQ(r.out.rfind(where, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
}

// The first line is fine and would be stored at once if it ran, the third is out of range. The
// whole script has to be checked before its first line takes effect.
TEST(ScenarioRun, AScriptWithAMalformedLineRunsNothing) {
    testing::TempDir data;
    RunResult r = run("pref int Written 1\nload Gameplay\nwait 1e300\n", data.path());
    expect_fails_at(r, 3, "out of range");
    engine::PrefStore store(data.file("prefs.sqlite"));
    EXPECT_FALSE(store.has_key("Written"));
}

// Each script ends in a number too large or too small for what receives it, and that line must
// fail instead of wrapping round or being clipped.
TEST(ScenarioRun, NumbersBeyondWhatTheGameHoldsFailTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        {"load Gameplay\nset GameManager.CurentBasenumber 1e10\n", 2, "CurentBasenumber takes a whole number"},
        {"load Gameplay\nset GameManager.multiply 1e300\n", 2, "beyond the range of a float"},
        {"load Gameplay\nset GameManager.TotalBaseOneObject 3e9\n", 2, "TotalBaseOneObject takes a whole number"},
        {"load Gameplay\nset /GameManager.layer 1e12\n", 2, "layer takes a whole number"},
        {"load Gameplay\ncall GameManager.SetGameQulity 1e10\n", 2, "SetGameQulity's argument takes a whole number"},
        {"set quality 1e10\n", 1, "quality takes a whole number"},
        // more than the engine runs at, which it would silently hold at its limit
        {"set timescale 1e20\n", 1, "timescale takes a number from 0 to 10000, got 1e+20"},
        {"set timescale 10000.5\n", 1, "timescale takes a number from 0 to 10000"},
        {"set timescale 1e39\n", 1, "timescale takes a number from 0 to 10000"},
        {"set timescale -1\n", 1, "timescale takes a number from 0 to 10000"},
        {"set fogstart -1e39\n", 1, "beyond the range of a float"},
        {"load Gameplay\nexpect GameManager.TeskText[4000000000].text == \"\"\n", 2, "an index takes a whole number"},
        // the wall clock stays within the years 1970 to 9999
        {"clock +1e11\nclock +1e11\nclock +1e11\n", 3, "beyond 1970-01-01 .. 9999-12-31"},
        {"clock +9e15\n", 1, "beyond 1970-01-01 .. 9999-12-31"},
        {"clock -1e11\n", 1, "beyond 1970-01-01 .. 9999-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        expect_fails_at(run(c.script), c.line, c.reason);
    }
}

// These lines are well formed, so the fault shows only against the loaded scene: no object at the
// path, an object that is not on the screen, one without a Slider, and a Slider that is inactive.
// Each case has a message of its own.
TEST(ScenarioRun, DragAndSliderNameWhatTheyCannotReach) {
    struct Case {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        {"load Gameplay\ndrag /Canvas/Nowhere 10 0\n", 2, "no object at /Canvas/Nowhere"},
        // Closed, the editor's copies are nowhere on the screen.
        {"load Gameplay\ndrag /Canvas/HUDEditor/Copies/Joystick/Image 10 0\n", 2, "is not on the screen"},
        {"load Gameplay\nslider /Canvas/HUD/AttackButton 1\n", 2, "/Canvas/HUD/AttackButton has no Slider"},
        {"load Gameplay\nslider /Canvas/HUDEditor/Panel/SizeSlider 1\n", 2, "cannot be moved (inactive or disabled)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        expect_fails_at(run(c.script), c.line, c.reason);
    }
}

TEST(ScenarioRun, ClockMovesTheWallClockThatDatesRead) {
    // Sets noon of 2030-01-01, adds a day and takes half a second off, which leaves the clock at
    // 11:59:59.5 on 2030-01-02. An absolute date and steps in both directions must be accepted one
    // after the other in one run.
    RunResult r = run("clock 2030-01-01T12:00:00\nclock +86400\nclock -0.5\n");
    EXPECT_TRUE(r.ok) << r.out;
}

// Each wait here would run forever or for far too long, and has to be given up with a reason. The
// numbers themselves are well formed; it is the time scale or the frame count they lead to that is
// refused.
TEST(ScenarioRun, AWaitThatCannotEndFailsInsteadOfHanging) {
    // For the second row, 100000 seconds at a scale of 0.0001 take 1e9 unscaled seconds, which is
    // more than 10000000 frames even at one frame a second. In the wait-until row the condition
    // can never hold, so the limit of 1e9 seconds alone decides. With a scale of 0 game time
    // stands still, and the message points to wait-real.
    struct Case {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        // a step that rounds to no time at all
        {"set timescale 1e-30\nwait 1\n", 2, "game time did not advance in a frame"},
        // time that crawls: far more frames than any script means
        {"set timescale 0.0001\nwait 100000\n", 2, "the wait would need more than 10000000 frames"},
        {"wait-real 1e9\n", 1, "the wait would need more than 10000000 frames"},
        {"wait-until time < 0 1e9\n", 1, "is more than 10000000 frames"},
        {"set timescale 0\nwait 1\n", 2, "use wait-real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        expect_fails_at(run(c.script), c.line, c.reason);
    }
}

// The mix is measured over what the script has run: a listening that asks for more than that, or
// the wrong side of the level, says what it heard.
TEST(ScenarioRun, AnAudioExpectationTellsWhatWasHeard) {
    // The first two rows expect the opposite of what is played: Music 0 leaves the menu's music
    // sounding, Music and Sounds at 1 make it silent. The "got -" of the first row fixes the sign
    // of the level in dB but not its value, so a change to the mix does not break it. The third
    // row asks for 3 seconds after a wait of 1.
    struct Case {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        {"pref int Music 0\nload MainMenu\nwait 1\nexpect audio quieter-than -60 dB over 1 s\n", 4,
         "expected audio quieter than -60 dB over the last 1 s, got -"},
        {"pref int Music 1\npref int Sounds 1\nload MainMenu\nwait 1\nexpect audio louder-than -60 dB over 1 s\n", 5,
         "expected audio louder than -60 dB over the last 1 s, got silence"},
        {"load MainMenu\nwait 1\nexpect audio louder-than -60 dB over 3 s\n", 3, "s of mix so far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        expect_fails_at(run(c.script), c.line, c.reason);
    }
}

// The limit itself is allowed, while 10000.5 is refused above. Even with a step of 1/1000 second,
// one frame at this scale covers 10 seconds, so a wait of 1 is over at once. The scale is then set
// back and read again, to show that the script goes on normally.
TEST(ScenarioRun, TheLargestTimeScaleEndsAWaitInItsFirstFrame) {
    RunResult r =
        run("set timescale 10000\nexpect timescale == 10000\nwait 1\nset timescale 1\n"
            "expect time >= 1\nexpect timescale == 1\n");
    EXPECT_TRUE(r.ok) << r.out;
}

// The guide's stated longest wait is the runner's: that many seconds are taken, one more is not.
TEST(ScenarioRun, TheGuidesLongestWaitIsTheRunnersLimit) {
    std::ifstream in(std::filesystem::path(GIGASTOMP_SOURCE_ASSETS).parent_path() / "docs/scenarios.md");
    std::stringstream doc;
    doc << in.rdbuf();
    std::string text = doc.str();
    // The sentence may be wrapped anywhere in the guide, and a line break inside it would hide it
    // from the search below.
    for (char& c : text)
        if (c == '\n') c = ' ';
    const std::string said = "SECONDS is at least 0 and at most ";
    const size_t at = text.find(said);
    ASSERT_NE(at, std::string::npos) << "the guide no longer states the limit of wait";
    // Reads the digits that follow the phrase and stops at the first other character. The guide
    // must therefore write the limit without separators: "1,000" would be read as 1.
    const long long most = std::stoll(text.substr(at + said.size()));
    // Both commands share the limit, and it is tested from both sides: the number in the guide
    // must pass and the next whole second must not. Only the check is run, so nothing waits.
    for (const char* command : {"wait", "wait-real"}) {
        std::ostringstream out;
        EXPECT_TRUE(check_scenario_text("t.scn", std::string(command) + " " + std::to_string(most) + "\n", out))
            << command << " " << most << ": " << out.str();
        std::ostringstream beyond;
        EXPECT_FALSE(check_scenario_text("t.scn", std::string(command) + " " + std::to_string(most + 1) + "\n", beyond))
            << command << " " << most + 1;
        // The refusal has to state the same limit as the guide, which ties the guide, the check
        // and its message together. Changing one means changing all three.
        EXPECT_NE(beyond.str().find("out of range (at most " + std::to_string(most) + " s)"), std::string::npos)
            << beyond.str();
    }
}

// Saves a preference from a script and reads it twice: within the same run, then from the file
// through a store of its own. The second half makes saving impossible and expects the line to
// fail.
TEST(ScenarioRun, APrefLineCommitsAtOnceAndFailsWhenTheStoreRefuses) {
    testing::TempDir data;
    EXPECT_TRUE(run("pref float Volume 0.25\nexpect pref.Volume == 0.25\n", data.path()).ok);
    // The fallback of -1 can be told from the stored value, so a missing key fails the check. 0.25
    // is exact in binary, which is why the script can compare it with == as well.
    EXPECT_FLOAT_EQ(engine::PrefStore(data.file("prefs.sqlite")).get_float("Volume", -1), 0.25f);

    // A store file that is a directory cannot be written.
    testing::TempDir broken;
    // The directory takes the very name the store uses for its file, so the store cannot be opened
    // there, whatever rights the user has.
    std::filesystem::create_directories(broken.file("prefs.sqlite"));
    expect_fails_at(run("pref int Music 1\n", broken.path()), 1, "the preference store did not save Music");
}

// Goes through run_scenario, which takes a path and not a text. The message carries the path
// without a line number, since there is no line to blame, and it must be all that is printed.
TEST(ScenarioRun, ADirectoryIsNotAScenario) {
    testing::TempDir dir;
    std::ostringstream out;
    EXPECT_FALSE(run_scenario(dir.path(), testing::game_options(), out));
    EXPECT_EQ(out.str(), dir.path() + ": is a directory, not a scenario file\n");
}

TEST(ScenarioRun, InvalidUtf8IsNamedWithItsLine) {
    expect_fails_at(run("load Gameplay\nset GameManager.Msg.text \"caf\xe9\"\ndump GameManager.Msg\n"), 2,
                    "invalid UTF-8 at byte 30 of the line");
}

TEST(ScenarioRun, AStoredTextThatIsNotUtf8IsShownWithReplacementsInAFailedExpectation) {
    testing::TempDir data;
    {
        // The inner block closes this store before the game opens the same file. The bytes are
        // written directly because a script could not do it: invalid UTF-8 in its text is refused.
        engine::PrefStore store(data.file("prefs.sqlite"));
        // The literal is in two pieces because a hex escape takes in every hex digit after it, and
        // "b" is one.
        store.set_string("K",
                         "a\xff"
                         "b");
        // Stops the test if the value was not saved, since the expectation below would then fail
        // for another reason.
        ASSERT_TRUE(store.commit());
    }
    // The bad byte is shown as EF BF BD, the UTF-8 form of the replacement character U+FFFD, and
    // the letters around it stay. The output is thus valid UTF-8 even when the stored value is
    // not.
    expect_fails_at(run("expect pref.K == \"x\"\n", data.path()), 1,
                    "got \"a\xef\xbf\xbd"
                    "b\"");
}

}  // namespace
}  // namespace gs::scenario
