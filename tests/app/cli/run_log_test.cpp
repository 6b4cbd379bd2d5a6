// The log a person's game keeps of each run: where it goes (the user's state folder), one file a
// run with the last few kept, which commands keep one, and --log-level over what is written.
#include "app/cli/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets (or, given nullopt, unsets) an environment variable for the scope, then puts it back.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RunLog, TheFolderIsTheStateHomesThenTheHomesThenNone) {
    struct Case {
        std::optional<std::string> state, home;
        std::string dir;
    };
    const Case cases[] = {
        {"/x/state", "/x/home", "/x/state/gigastomp"},
        {std::nullopt, "/x/home", "/x/home/.local/state/gigastomp"},
        {"", "/x/home", "/x/home/.local/state/gigastomp"},  // empty is unset
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EnvVar state("XDG_STATE_HOME", c.state), home("HOME", c.home);
        EXPECT_EQ(run_log_dir(), c.dir);
    }
}

TEST(RunLog, EachRunHasAFileOfItsOwnAndOnlyTheLastFewAreKept) {
    testing::TempDir tmp;
    const std::string dir = tmp.file("state/gigastomp");
    // Older runs, written out of order, and files that are no run's log.
    for (const char* name : {"gigastomp-20240101-000000-000.log", "gigastomp-20230101-000000-000.log",
                             "gigastomp-20250101-000000-000.log", "gigastomp-20240601-120000-500.log",
                             "gigastomp-20220101-000000-000.log", "gigastomp-20250601-000000-000.log"})
        tmp.write("state/gigastomp/" + std::string(name), name);
    tmp.write("state/gigastomp/notes.txt", "mine");
    tmp.write("state/gigastomp/gigastomp-00000000-000000-000.log/inside", "a folder, not a log");

    std::string error;
    const std::string first = start_run_log(dir, kKeptRunLogs, &error);
    ASSERT_FALSE(first.empty()) << error;
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir));
    EXPECT_EQ(gs::testing::read_file(first), "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{
                                 "gigastomp-00000000-000000-000.log",
                                 "gigastomp-20240101-000000-000.log",
                                 "gigastomp-20240601-120000-500.log",
                                 "gigastomp-20250101-000000-000.log",
                                 "gigastomp-20250601-000000-000.log",
                                 fs::path(first).filename().string(),
                                 "notes.txt",
                             }));
    // Runs one after the other, even within one millisecond, each get a new file; the oldest go.
    std::vector<std::string> made{first};
    for (int i = 0; i < 6; ++i) {
        made.push_back(start_run_log(dir, kKeptRunLogs, &error));
        ASSERT_FALSE(made.back().empty()) << error;
    }
    std::vector<std::string> distinct = made;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "two runs shared a file";
    // The files left are exactly the last runs made (in the order made), and notes.txt.
    std::vector<std::string> kept = names_in(dir);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const std::string& n) { return !fs::is_regular_file(fs::path(dir) / n); }),
               kept.end());
    std::vector<std::string> expected{"notes.txt"};
    for (size_t i = made.size() - kKeptRunLogs; i < made.size(); ++i)
        expected.push_back(fs::path(made[i]).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

TEST(RunLog, AFolderThatCannotBeMadeIsNamed) {
    testing::TempDir tmp;
    tmp.write("state", "a file where the folder would go");
    std::string error;
    EXPECT_EQ(start_run_log(tmp.file("state/gigastomp"), kKeptRunLogs, &error), "");
    EXPECT_NE(error.find(tmp.file("state/gigastomp")), std::string::npos) << error;
}

// The commands run here in-process; the state folder is the test's own.
class RunLogOfCommands : public ::testing::Test {
protected:
    testing::TempDir tmp;
    EnvVar state{"XDG_STATE_HOME", tmp.file("state")};
    EnvVar home{"HOME", tmp.file("home")};
    EnvVar display{"DISPLAY", std::nullopt};
    EnvVar wayland{"WAYLAND_DISPLAY", std::nullopt};
    std::string logs() const { return tmp.file("state/gigastomp"); }
};

TEST_F(RunLogOfCommands, OnlyAPersonsGameKeepsOne) {
    tmp.write("one.scn", "frames 2\n");
    struct Case {
        std::vector<std::string> args;
        bool keeps;
    };
    const Case cases[] = {
        {{"run", tmp.file("one.scn")}, false},
        {{"prefs", "list", "--data-dir", tmp.file("data")}, false},
        {{"autoplay", "--data-dir", tmp.file("bot")}, false},
        {{"play", "--window", "--data-dir", tmp.file("data")}, false},  // no display: no run
        {{"play", "--bogus"}, false},
        {{"play", "--headless", "--data-dir", tmp.file("data")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        run_command_line(c.args);
        EXPECT_EQ(fs::exists(logs()), c.keeps);
    }
    std::vector<std::string> runs = names_in(logs());
    ASSERT_EQ(runs.size(), 1u);
    const std::string text = gs::testing::read_file(logs() + "/" + runs[0]);
    EXPECT_NE(text.find("Autoplay: "), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(tmp.file("home/.local/state")));
}

TEST_F(RunLogOfCommands, LogLevelLeavesOutTheLinesBelowIt) {
    // A warning (a chest time that is no number), an info line (the chest's new date) and an error
    // (a scene that is not there), all in one script.
    const std::string data = tmp.file("data");
    // Each run mends the stored time: it is spoilt again before each.
    auto spoil = [&] {
        ASSERT_EQ(run_command_line({"prefs", "set", "string", "UnlockChestTime", "garbage", "--data-dir", data}), 0);
    };
    tmp.write("levels.scn", "load MainMenu\nframes 2\nload NoSuchScene\n");
    const std::regex info(R"(\] \d\d/\d\d/\d{4} )");
    const std::string warning = "warning: ChestByTime", error = "error: Scene 'NoSuchScene'";
    struct Case {
        std::vector<std::string> level;
        bool before_the_command;
        bool info, warning;
    };
    const Case cases[] = {
        {{}, false, true, true},
        {{"--log-level", "info"}, false, true, true},
        {{"--log-level=warning"}, false, false, true},
        {{"--log-level", "error"}, false, false, false},
        {{"--log-level=error"}, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = tmp.file("log-" + std::to_string(++n));
        std::vector<std::string> args = {"run", tmp.file("levels.scn"), "--data-dir", data, "--log", file};
        args.insert(c.before_the_command ? args.begin() : args.end(), c.level.begin(), c.level.end());
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        spoil();
        EXPECT_EQ(run_command_line(args), 1);  // the missing scene fails its line
        const std::string text = gs::testing::read_file(file);
        EXPECT_EQ(std::regex_search(text, info), c.info) << text;
        EXPECT_EQ(text.find(warning) != std::string::npos, c.warning) << text;
        EXPECT_NE(text.find(error), std::string::npos) << text;
    }
    // A level for this command line only: the next one writes every line again.
    const std::string file = tmp.file("log-after");
    spoil();
    run_command_line({"run", tmp.file("levels.scn"), "--data-dir", data, "--log", file});
    EXPECT_TRUE(std::regex_search(gs::testing::read_file(file), info));
}

TEST(LogLevel, AnythingButTheThreeLevelsIsAUsageError) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"run", "x.scn", "--log-level", "debug"},
                                                 {"--log-level=", "prefs", "list"},
                                                 {"autoplay", "--log-level=Error"},
                                                 {"autoplay", "--log-level"}}) {
        EXPECT_EQ(run_command_line(args), 2) << args.back();
    }
}

}  // namespace
}  // namespace gs::cli
