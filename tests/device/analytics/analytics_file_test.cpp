// Analytics lines reach the file with the end-of-frame commit: a killed game keeps every event of
// the frames it finished, and a run appends to what earlier runs wrote.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/analytics/analytics.h"
#include "device/clock/wall_clock.h"
#include "platform/analytics.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

std::vector<nlohmann::json> lines_of(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::vector<std::string> names(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(l.at("name").get<std::string>());
    return out;
}

TEST(AnalyticsFile, AKilledGameKeepsTheEventsOfEveryFrameItFinished) {
    TempDir data;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        {
            engine::Engine e(quiet_options(data.path()));
            analytics::send_event("MainMenu");
            e.run_frame();
            analytics::send_event("Game Fail");
            analytics::send_event("Game Complete");
            e.run_frame();
            analytics::send_event("In an unfinished frame");
            char c = 'x';
            if (write(ready[1], &c, 1) != 1) _exit(3);
            pause();  // killed here, with the last event still in memory
        }
        _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(names(lines_of(data.file("analytics.jsonl"))),
              (std::vector<std::string>{"MainMenu", "Game Fail", "Game Complete"}));
}

TEST(AnalyticsFile, EachRunAppendsItsLinesUnderItsOwnSessionWithTheWallClockTime) {
    TempDir data;
    std::string first_session;
    for (int64_t start : {1'700'000'000'000, 1'800'000'000'000}) {
        engine::Engine e(quiet_options(data.path()));
        e.get<gs::engine::WallClock>().use_virtual(start);
        analytics::send_event(start == 1'700'000'000'000 ? "MainMenu" : "4_Rates");
        e.run_frame();
        if (first_session.empty()) first_session = e.get<gs::engine::Analytics>().session_id();
        else EXPECT_NE(e.get<gs::engine::Analytics>().session_id(), first_session);
    }
    auto lines = lines_of(data.file("analytics.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              (nlohmann::json{{"name", "MainMenu"}, {"time", 1'700'000'000'000}, {"session", first_session}}));
    EXPECT_EQ(lines[1].at("name"), "4_Rates");
    EXPECT_EQ(lines[1].at("time"), 1'800'000'000'000);
    EXPECT_NE(lines[1].at("session"), first_session);
}

TEST(AnalyticsFile, EventsThatCannotBeWrittenAreReportedOnceAndWrittenWhenTheFileCanBe) {
    TempDir data;
    engine::LogCapture log;
    engine::Engine e(quiet_options(data.path()));
    std::filesystem::create_directories(data.file("analytics.jsonl"));  // a directory in the file's place
    analytics::send_event("Add_Miss_ShowAdd");
    e.run_frames(3);
    analytics::send_event("Add_Miss_Pause");
    e.run_frames(3);
    EXPECT_EQ(log.count("Analytics events not written to"), 1u);
    std::filesystem::remove(data.file("analytics.jsonl"));
    e.run_frames(1);
    EXPECT_EQ(names(lines_of(data.file("analytics.jsonl"))),
              (std::vector<std::string>{"Add_Miss_ShowAdd", "Add_Miss_Pause"}));
}

}  // namespace
}  // namespace gs::testing
