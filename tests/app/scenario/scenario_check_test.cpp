// Scripts checked without a game: every malformed line is named with its file and line, before
// anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario/commands.h"
#include "app/scenario/scenario.h"

namespace gs::scenario {
namespace {

// Checks a script given as text and returns the messages, which start with the made-up name
// "t.scn". The verdict goes to ok if the caller passes one; with the default null it is dropped.
std::string check(const std::string& text, bool* ok = nullptr) {
    std::ostringstream out;
    bool r = check_scenario_text("t.scn", text, out);
    if (ok) *ok = r;
    return out.str();
}

TEST(ScenarioCheck, NamesEachMalformedLineWithItsReason) {
    struct Case {
        // A std::string and not a char pointer, because one row holds a zero byte. Its length, 16,
        // is spelled out, and the zero byte is number 14: "expect log " takes 11 bytes, the quote
        // is the 12th and the "a" the 13th. Byte numbers in the messages therefore start at 1 and
        // count from the start of the line.
        std::string line;
        // Just a fragment of the message, often cut before the part that varies.
        const char* reason;
    } cases[] = {
        {"bogus 1", "unknown command bogus"},
        {"wait", "usage: wait SECONDS"},
        {"frames 1 2", "usage: frames N"},
        {"wait soon", "wait takes a number, got soon"},
        {"wait -1", "wait takes a number of seconds >= 0"},
        // beyond int64 ticks, beyond a double
        {"wait 2e10", "out of range"},
        {"wait 1e300", "out of range"},
        {"wait 1e999", "number out of range: 1e999"},
        {"wait-real 0x10", "wait-real takes a number"},
        {"wait nan", "wait takes a number"},
        {"wait-until time >= 1 1e300", "out of range"},
        {"frames 1e300", "frames takes a whole number from 0 to 10000000"},
        {"frames 1.5", "frames takes a whole number"},
        {"frames -1", "frames takes a whole number"},
        {"expect GameManager.TeskText[1e300].text == \"\"", "an index takes a whole number from 0"},
        {"expect GameManager.TeskText[-1].text == \"\"", "an index takes a whole number"},
        {"expect GameManager.TeskText[x].text == \"\"", "bad index [x]"},
        {"dump GameManager.TeskText[0.text", "missing ]"},
        {"expect GameManager..Complete == true", "empty name"},
        {"expect .Complete == true", "has no name before"},
        {"expect GameManager.Complete ~ true", "unknown comparison ~"},
        {"expect GameManager.Complete == [1, 2", "missing ]"},
        {"expect GameManager.Complete == [1, 2]", "a list is [x, y, z] or [r, g, b, a]"},
        {"expect NoSuchType.x == 1", "unknown name NoSuchType"},
        {"expect /GameManager:NoSuchType.x == 1", "unknown component type NoSuchType"},
        {"expect log", "usage: expect"},
        {"expect log \"a\" \"b\"", "usage: expect log"},
        {"expect pref. == 1", "pref needs a name"},
        {"expect audio louder-than -30 dB over 2",
         "usage: expect audio louder-than|quieter-than LEVEL dB over SECONDS s"},
        {"expect audio louder -30 dB over 2 s", "usage: expect audio louder-than|quieter-than"},
        {"expect audio louder-than -30 dBFS over 2 s", "usage: expect audio"},
        {"expect audio quieter-than loud dB over 2 s", "expect audio's level"},
        {"expect audio louder-than -30 dB over 0 s", "more than 0 and at most 3600 seconds"},
        {"expect audio louder-than -30 dB over 4000 s", "more than 0 and at most 3600 seconds"},
        {"set /Canvas//Pause.active false", "empty object"},
        {"click /Canvas/HUD:Button", "click takes an object's path"},
        {"drag /Canvas/HUD:RectTransform 1 2", "drag takes an object's path"},
        {"drag /Canvas/HUD 1", "usage: drag PATH DX DY"},
        {"drag /Canvas/HUD left 2", "drag DX takes a number"},
        {"slider /Canvas/Panel:Slider 1", "slider takes an object's path"},
        {"slider /Canvas/Panel", "usage: slider PATH VALUE"},
        {"slider /Canvas/Panel high", "slider VALUE takes a number"},
        {"call GameManager", "call takes EXPR.OPERATION"},
        {"call GameManager.", "call takes EXPR.OPERATION"},
        {"pref double K 1", "pref type is int, float or string"},
        {"pref int K 3e9", "pref int takes a whole number from -2147483648 to 2147483647"},
        {"pref int K 1.5", "pref int takes a whole number"},
        {"pref float K 1e39", "beyond the range of a float"},
        {"move GameManager 1 2 1e39", "beyond the range of a float"},
        {"axis Vertical fast", "axis takes a number"},
        {"key Jump sideways", "key takes down or up"},
        {"ads video rewardedVideo maybe", "ready|unready"},
        {"ads result maybe", "finished|skipped|failed"},
        {"ads radio rewardedVideo ready", "ad networks"},
        {"clock +soon", "clock +SECONDS"},
        {"clock ++5", "clock +SECONDS"},
        {"clock 2030-13-01", "clock DATE takes"},
        // days the month does not have, which the calendar would carry into the next month
        {"clock 2021-02-29", "clock DATE takes"},
        {"clock 2021-04-31", "clock DATE takes"},
        {"clock 2021-02-30T00:00:00", "clock DATE takes"},
        {"clock 2021-06-01T23:59:60", "clock DATE takes"},
        {"clock 2030-01-01junk", "clock DATE takes"},
        {"dump \"open", "unterminated text"},
        {"dump \"\xff\"", "invalid UTF-8 at byte 7"},
        {"expect log \"\xc0\xaf\"", "invalid UTF-8"},      // an overlong '/'
        {"expect log \"\xed\xa0\x80\"", "invalid UTF-8"},  // a surrogate
        {"expect log \"\xe2\x82\"", "invalid UTF-8"},      // cut short
        {std::string("expect log \"a\0b\"", 16), "a control character (0x00) at byte 14"},
        {"wait\x1b[2J 1", "a control character (0x1B) at byte 5"},
    };
    for (const Case& c : cases) {
        // Starts at true, so the false expected below can only come from the check itself.
        bool ok = true;
        // The comment in front makes the tested line the second one, which shows that lines with
        // nothing to run still count. For "wait" the output must start with "t.scn:2: " and
        // contain "usage: wait SECONDS".
        std::string out = check(std::string("# a comment\n") + c.line + "\n", &ok);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(out.rfind("t.scn:2: ", 0), 0u) << c.line << " -> " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.line << " -> " << out;
    }
}

// Four lines, of which the second and the fourth are bad. The output is compared whole, so
// checking must go on after a fault, keep the order and numbers of the script, and say nothing
// about the two good lines.
TEST(ScenarioCheck, ReportsEveryBadLineNotOnlyTheFirst) {
    bool ok = true;
    std::string out = check("load Gameplay\nbogus\nwait 1\nwait x\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "t.scn:2: unknown command bogus\nt.scn:4: wait takes a number, got x\n");
}

// One script that uses the forms of the language side by side and must pass without a word. When a
// form is added, a line here keeps it accepted.
TEST(ScenarioCheck, AcceptsEveryFormTheLanguageHas) {
    bool ok = false;
    // In the raw string the backslashes reach the parser as written, so \" tests the script's own
    // escape. The text also begins with a newline, which makes its first line blank. The date
    // 2024-02-29 is the counterpart of the refused 2021-02-29: the day exists in a leap year.
    std::string out = check(R"(
pref int Quality 2
pref string "Player Name" "Big \"Rex\""
launch
load Gameplay
frames 0
wait 0.5
wait-real 1e-3
wait-until GameManager.TpsPlayer.position.z >= 29 10
call GameManager.ShowObjectivePanel "show"
call /Monster.Die
click /Canvas/HUD/PauseButton
drag /Canvas/HUDEditor/Copies/Joystick/Image 40 -12.5
slider /Canvas/HUDEditor/Panel/SizeSlider 1.5
set GameManager.TpsPlayer.rotation [0, 90, 0]
set ambient [0.62, 0.7, 0.8, 1]
move GameManager.TpsPlayer 3 0 7
axis Horizontal -1
key Jump down
ads video rewardedVideo ready
ads result skipped
clock +86400
clock -1.5
clock 2030-01-01T12:00:00
clock "2030-01-01"
clock 2024-02-29
clock 2021-12-31T23:59:59
expect GameManager.TeskText[0].text == ""
expect pref."Player Name" == "Big \"Rex\""
expect tagged.baseone > 1
expect /Audio/Music:AudioSource.volume <= 1
expect log "Monster died"
expect no-log "Exception"
expect event "Game Complete"
dump GameManager.PausePanel  # a comment after a line
)",
                            &ok);
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, "");
    // Blank lines, lines of spaces and tabs, and Windows line endings are all accepted. The check
    // runs before ok is read, because && finishes its left side first.
    EXPECT_TRUE(check("#\r\n\r\n   \t\n", &ok).empty() && ok);
    // The mark stands directly before "load", so the command is recognized only if those three
    // bytes are skipped.
    EXPECT_TRUE(check("\xEF\xBB\xBFload Gameplay\n", &ok).empty() && ok);  // a byte-order mark
}

// Checks the form of the .scn files lying directly in tests/scenarios, without running them.
// Subfolders are not searched. The file's real path is passed as the script name, so a failure
// points to the file and line to mend.
TEST(ScenarioCheck, EveryProjectScenarioIsWellFormed) {
    namespace fs = std::filesystem;
    int seen = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(GIGASTOMP_SOURCE_ASSETS).parent_path() / "tests/scenarios")) {
        if (entry.path().extension() != ".scn") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::ostringstream out;
        EXPECT_TRUE(check_scenario_text(entry.path().string(), text.str(), out)) << out.str();
        ++seen;
    }
    // Without this the test would pass on a folder that holds no scenario at all, for example
    // after the files were moved or given another extension.
    EXPECT_GT(seen, 0);
}

// Inputs at the edges of the tokenizer and the expression parser: each is refused with its line.
TEST(ScenarioCheck, OddBytesAreRefusedWithTheirLine) {
    // The first input gives its length because a plain literal would end at the first zero byte
    // and become an empty script, which is well formed. None of the inputs ends in a newline, so
    // they also show that an unfinished last line is checked and numbered.
    const std::string inputs[] = {
        std::string("\0\0\0", 3),
        "\"",
        "\\",
        "[",
        "]",
        "]]]] [[[[",
        "expect [\"",
        "set \"\\",
        "expect a[",
        "expect a[]",
        "expect /:",
        "expect pref.\"",
        "call .",
        "call /.x",
        "clock +",
        "clock -",
        "clock \"\"",
        "wait .",
        "wait -.e1",
        "expect \"a\"b == 1",
    };
    for (const std::string& in : inputs) {
        std::ostringstream out;
        EXPECT_FALSE(check_scenario_text("t.scn", in, out)) << in;
        EXPECT_EQ(out.str().rfind("t.scn:1: ", 0), 0u) << in << " -> " << out.str();
    }
}

// A new command is one row in the table and one paragraph with an example in the guide.
TEST(ScenarioCommands, EveryCommandHasItsParagraphAndEveryExampleIsWellFormed) {
    // The guide is found relative to the source assets folder: one level up, then
    // docs/scenarios.md. Moving either one breaks this path.
    std::ifstream in(std::filesystem::path(GIGASTOMP_SOURCE_ASSETS).parent_path() / "docs/scenarios.md");
    std::stringstream doc;
    doc << in.rdbuf();
    // A file that cannot be opened leaves the text empty. Stopping here gives one clear failure
    // instead of one for every command.
    ASSERT_FALSE(doc.str().empty());
    // A paragraph is recognized by its opening, two asterisks and a backquote followed by the
    // command's name. The closing marks are not part of the search, so the arguments may follow
    // inside the same code span.
    for (const Command& c : commands())
        EXPECT_NE(doc.str().find("**`" + std::string(c.name)), std::string::npos) << c.name;
    // Every example (a fenced block without a language) is a well-formed script.
    std::istringstream lines(doc.str());
    std::string line, block;
    // At most one of the two flags is set at a time: in_example inside a fence without a language,
    // in_other inside a fence with one. With both false the line is ordinary text.
    bool in_example = false, in_other = false;
    int examples = 0;
    while (std::getline(lines, line)) {
        // A line that is no fence is collected inside an example and skipped elsewhere.
        if (line.rfind("```", 0) != 0) {
            if (in_example) block += line + "\n";
            continue;
        }
        // The closing fence looks just like the opening of an example, so an open block must be
        // tested for first. In the other order the end of a block would be taken for the start of
        // the next, and the prose between would be checked as a script.
        if (in_example) {
            std::ostringstream out;
            EXPECT_TRUE(check_scenario_text("docs/scenarios.md example", block, out)) << block << out.str();
            ++examples;
            in_example = false;
        } else if (in_other) {
            in_other = false;
        } else if (line == "```") {
            // The opening line must be exactly three backquotes. Anything after them, such as the
            // name of a language, sends the block to the branch below, and its content is never
            // checked as a script.
            in_example = true;
            block.clear();
        } else {
            in_other = true;
        }
    }
    // The count also guards the loop above: if the fences in the guide were written differently
    // and no example was recognized, nothing would be checked and this would fail.
    EXPECT_GE(examples, static_cast<int>(commands().size()));  // one at least for each command
}

}  // namespace
}  // namespace gs::scenario
