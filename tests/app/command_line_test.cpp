// The command line as a table of commands: each command's own --help, the usage errors that name
// the fault and where to look, and options in either form on either side of the arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

namespace fs = std::filesystem;

// The code starts at -1, which is none of the statuses 0, 1 and 2 that the tests expect, so a
// Result that was never filled cannot pass for a finished run.
struct Result {
    int code = -1;
    std::string out, err;
};

// Runs the command line inside the test process and takes what it prints by swapping the buffers
// behind std::cout and std::cerr for two local string streams. Text reaches the Result only if it
// goes through those two streams. Nothing else is reset between calls, so whatever a command
// leaves on disk is there for the next one.
Result run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    auto* old_err = std::cerr.rdbuf(err.rdbuf());
    int code = run_command_line(args);
    // The old buffers go back before the function returns, because the string streams die with it
    // and std::cout and std::cerr would be left pointing at freed buffers.
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {code, out.str(), err.str()};
}

// A plain, case-sensitive search. An empty part is found in any text, so a table that uses "" to
// mean that nothing was printed has to compare for equality instead.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds the label that SCOPED_TRACE prints when a row fails, for example "autoplay --fps=".
// Arguments are not quoted, so an empty one, or one with a space in it, cannot be told apart in
// the label.
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

// Runs each row and expects status 0 with nothing on stderr: asking for help is a success wherever
// --help or -h stands, even after an unknown command, which gets the general usage here and status
// 2 without the flag.
TEST(CommandLine, HelpIsTheNamedCommandsOwnWhereverItStands) {
    struct Case {
        std::vector<std::string> args;
        // Texts that must be in the help and texts that must not. The second list is what proves
        // that a command shows its own options and not the whole program's.
        std::vector<std::string> shows, hides;
    };
    // A leading newline and two spaces tie a text to the start of a row in the listing. So "\n
    // --fps" says that autoplay's help gives --fps no row of its own, while a mention of it inside
    // another line would still be allowed.
    const Case cases[] = {
        {{"--help"},
         {"usage: gigastomp COMMAND", "\n  play ", "\n  autoplay ", "\n  run ", "\n  prefs ", "\n  config-server ",
          "--data-dir DIR", "--installed-packages LIST", "--version"},
         {"--sheet", "--die", "--window", "W A S D"}},
        {{"autoplay", "--help"},
         {"usage: gigastomp autoplay [--die]", "--pictures DIR", "--reject-consent", "common options: --data-dir DIR"},
         {"--sheet", "--window", "\n  --fps"}},
        // Before the command, and after an option's value that must not be taken for the command.
        {{"-h", "--seed", "3", "config-server"},
         {"usage: gigastomp config-server --sheet DIR", "--password-file FILE", "$GIGASTOMP_CONFIG_PASSWORD"},
         {"--die", "--pictures"}},
        {{"prefs", "set", "int", "k", "--help"},
         {"usage: gigastomp prefs list", "\n       gigastomp prefs set int|float|string KEY VALUE"},
         {"--sheet", "\n  --die"}},
        {{"play", "--window", "--help"},
         {"usage: gigastomp play [--window|--headless]", "W A S D", "--die"},
         {"--sheet"}},
        {{"bogus", "--help"}, {"usage: gigastomp COMMAND"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string& s : c.shows) EXPECT_TRUE(has(r.out, s)) << s << " in\n" << r.out;
        for (const std::string& s : c.hides) EXPECT_FALSE(has(r.out, s)) << s << " in\n" << r.out;
        // The width limit is 100 bytes a line, the newline not counted, and it holds for the help
        // of every row above. A longer option description has to be wrapped.
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    }
}

// Checks where the printed version comes from: the project settings found without --assets, the
// settings of the folder --assets names, or GIGASTOMP_VERSION when that folder has none. The last
// rows cover how faults elsewhere on the line and in the settings are treated.
TEST(CommandLine, VersionIsTheExecutablesNameAndTheProjectSettingsVersion) {
    // This project's own settings say 1.0.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"play", "--version"}}) {
        // Stdout is compared whole, so the version line must be the entire output, with or without
        // a command beside the flag.
        Result r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "gigastomp 1.0\n");
    }
    testing::TempDir dir;
    // Two projects that differ in the type of their version: the string "2.7.1" is printed as it
    // stands, while the bare number 3 makes the settings unreadable and the run ends with status
    // 1.
    dir.write("other/project.json", R"({"identifier": "org.example.other", "version": "2.7.1"})");
    dir.write("bad/project.json", R"({"identifier": "org.example.bad", "version": 3})");
    // The folder exists but is empty, so its row tests a missing project.json and not a missing
    // folder.
    fs::create_directories(dir.file("none"));
    struct Case {
        std::vector<std::string> args;
        int code;
        // out is the whole of stdout. err is a fragment to look for, and an empty one means that
        // stderr must be empty.
        std::string out, err;
    };
    const Case cases[] = {
        // The version of the project the assets belong to, wherever --assets stands.
        {{"--version", "--assets", dir.file("other")}, 0, "gigastomp 2.7.1\n", ""},
        {{"--assets=" + dir.file("other"), "autoplay", "--version"}, 0, "gigastomp 2.7.1\n", ""},
        // Settings that name no version: the build's own.
        {{"--version", "--assets", dir.file("none")}, 0, std::string("gigastomp ") + GIGASTOMP_VERSION + "\n", ""},
        // A fault in another option does not hide the version.
        {{"--version", "--fps", "0"}, 0, "gigastomp 1.0\n", ""},
        // Settings that cannot be read are a failure, named.
        {{"--version", "--assets", dir.file("bad")}, 1, "", "project.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The empty case needs its own comparison, since has() finds "" in any text and would let
        // an unexpected message through.
        if (c.err.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_TRUE(has(r.err, c.err)) << r.err;
    }
}

// Each row is a faulty command line that must give status 2, nothing on stdout and exactly two
// lines on stderr: the reason, then the pointer to the help that covers it.
TEST(CommandLine, AUsageErrorExitsTwoWithTheReasonAndAPointerToTheRightHelp) {
    struct Case {
        std::vector<std::string> args;
        // says is a fragment of the reason, while hint is the complete second line without its
        // newline.
        std::string says, hint;
    };
    // The general pointer is for lines where no known command was found. Once there is one, its
    // own help is named, even if the bad option came first, as in "--fps=0 autoplay". The row
    // "bogus --fps 0" shows the order: the unknown command is reported and the bad number is not.
    const std::string program = "Try 'gigastomp --help'";
    auto of = [](const std::string& command) { return "Try 'gigastomp " + command + " --help'"; };
    // Some rows sit right at an edge: port 65536 is one above the highest allowed. The newline
    // after "--no-such-option" in its expected text shows that the "=1" given with it is not
    // repeated.
    const Case cases[] = {
        {{}, "no command: give one of play, autoplay, run, prefs or config-server", program},
        {{"bogus", "--fps", "0"}, "unknown command bogus", program},
        {{"prefs", "list", "--die"}, "--die is an option of play and autoplay", of("prefs")},
        {{"run", "x.scn", "--reject-consent"}, "--reject-consent is an option of play and autoplay", of("run")},
        {{"autoplay", "--window=yes"}, "--window is an option of play and run", of("autoplay")},
        {{"autoplay", "--sheet"}, "--sheet is an option of config-server", of("autoplay")},
        {{"play", "--headless=yes"}, "--headless takes no value", of("play")},
        {{"autoplay", "--no-such-option=1"}, "unknown option --no-such-option\n", of("autoplay")},
        {{"--fps=0", "autoplay"}, "--fps takes a number from 1 to 1000", of("autoplay")},
        // An empty value after '=' is a value, and not one --fps takes.
        {{"autoplay", "--fps="}, "--fps takes a number from 1 to 1000", of("autoplay")},
        {{"autoplay", "--seed"}, "--seed needs a value", of("autoplay")},
        {{"config-server", "--sheet", "s", "--port", "abc"}, "--port takes 0 to 65535", of("config-server")},
        {{"config-server", "--port=65536", "--sheet=s"}, "--port takes 0 to 65535", of("config-server")},
        {{"config-server", "--port", "0"}, "--sheet DIR is needed", of("config-server")},
        {{"config-server", "--sheet", "s", "extra"}, "config-server takes options only", of("config-server")},
        {{"config-server", "--sheet", "s", "--password=hunter2"},
         "never given on the command line",
         of("config-server")},
        {{"play", "now"}, "play takes no arguments", of("play")},
        // The command line's fault is found before the machine's.
        {{"run", "--assets", "/no/such/assets"}, "run needs at least one scenario file", of("run")},
        {{"prefs", "get"}, "prefs list | prefs get KEY | prefs set TYPE KEY VALUE", of("prefs")},
        {{"prefs", "set", "bool", "k", "1"}, "prefs set takes int, float or string", of("prefs")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 can match at the very start and nowhere else, so this tests for a
        // prefix.
        EXPECT_EQ(r.err.rfind("gigastomp: ", 0), 0u) << r.err;
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        // The reason and the pointer, not the whole usage; and no secret repeated back.
        EXPECT_TRUE(r.err.ends_with("\n" + c.hint + "\n")) << r.err;
        // Two newlines, together with the ending checked above, leave room for one line of reason
        // and no more.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_FALSE(has(r.err, "hunter2")) << r.err;
    }
}

// A picture folder that cannot be one is refused before the run, and nothing is played or written.
TEST(CommandLine, PicturesIntoWhatIsNoFolderAreRefusedBeforeTheRun) {
    // The folder holds an ordinary file and nothing else, and the rows offer that file, or a path
    // beneath it, as the place for pictures.
    testing::TempDir dir;
    const std::string file = dir.file("a-file");
    { std::ofstream(file) << "kept"; }
    // The messages for the file itself and for a path beneath it differ in the case of "not".
    // has() is case sensitive, so both spellings have to stay as they are.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"autoplay", "--pictures", file}, "--pictures " + file + ": not a directory"},
        {{"autoplay", "--pictures=" + file + "/inside"}, "--pictures " + file + "/inside: Not a directory"},
        {{"play", "--headless", "--pictures", file}, "--pictures " + file + ": not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args = c.args;
        // The data directory is pointed into the temporary folder. A run that started after all
        // would write there, and the check for "data" at the end would find it.
        args.insert(args.end(), {"--data-dir", dir.file("data")});
        Result r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        // The pointer is built from the first argument, so a new row must begin with its command.
        EXPECT_TRUE(has(r.err, "Try 'gigastomp " + c.args[0] + " --help'")) << r.err;
    }
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
    // The refusal has to come before the data directory is created, not just before the first
    // frame.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data"))) << "nothing ran";
}

// The runs share one data directory and build on each other: the first two store a value each, and
// the later ones read them back from disk. Their order matters, and --data-dir moves from the end
// to the front to the middle.
TEST(CommandLine, OptionsTakeEitherFormBeforeBetweenOrAfterTheArguments) {
    testing::TempDir dir;
    const std::string data = dir.file("data");
    // A negative number is an argument, and so is a word with '=' in it.
    EXPECT_EQ(run({"prefs", "set", "int", "Lives", "-5", "--data-dir=" + data}).code, 0);
    EXPECT_EQ(run({"--data-dir", data, "prefs", "set", "string", "Name", "a=b"}).code, 0);
    Result listed = run({"prefs", "--data-dir", data, "list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, "Lives int -5\n")) << listed.out;
    EXPECT_TRUE(has(listed.out, "Name string a=b\n")) << listed.out;
    EXPECT_EQ(run({"prefs", "get", "Lives", "--data-dir=" + data}).out, "int -5\n");
}

// Runs one script at two frame rates. At 30 frames a second its 30 frames last 30/30 = 1 second
// and the expectation in it holds, whichever way the option is written.
TEST(CommandLine, FpsInEitherFormSetsTheFixedStep) {
    testing::TempDir dir;
    // 30 frames are a second at 30 frames a second, half of one at the default 60.
    dir.write("second.scn", "frames 30\nexpect time == 1\n");
    const std::string script = dir.file("second.scn");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", script, "--fps=30"}, {"--fps", "30", "run", script}}) {
        Result r = run(args);
        EXPECT_EQ(r.code, 0) << joined(args) << "\n" << r.out << r.err;
    }
    // The counter-check without --fps: 30 frames at 60 a second make 0.5 seconds, so the same
    // script fails. The status is 1, for a script that failed, and not the 2 of a usage error.
    Result r = run({"run", script});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "got 0.5")) << r.out;
}

}  // namespace
}  // namespace gs::cli
