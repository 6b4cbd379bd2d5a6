// Analytics lines reach the file with the end-of-frame commit: a killed game keeps every event of
// the frames it finished, and a run appends to what earlier runs wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The tests send analytics events through a real engine, run frames to commit them, and read the
// file back from a temporary directory. They cover a killed process, several runs, a path that
// cannot be written, a torn last line and a disk that fills up. Tests that need to kill the
// process or limit its file size do so in a forked child, so the test runner is not affected.
// Parsing here throws on a line that is not whole JSON, so tests that expect a fragment read raw
// lines instead.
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
    // The pipe tells the parent when the child has finished its two frames and sent the third
    // event. Killing it on a timer could hit any earlier point.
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
            // Leaves by _exit, as the child must not run the test runner's own exit code, which it
            // inherited from the parent.
            if (write(ready[1], &c, 1) != 1) _exit(3);
            pause();  // killed here, with the last event still in memory
        }
        _exit(0);
    }
    // The parent gives up its copy of the write end, so if the child dies early the read below
    // sees end of file instead of waiting forever.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // SIGKILL cannot be caught, so no destructor runs in the child and nothing can be flushed on
    // the way out.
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
    // The engine lives inside the loop body, so the first run is fully shut down before the second
    // opens the same data directory.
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
    // Compares the whole object, so an added or missing field fails as well as a wrong value.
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
    // Six frames fail to write and two events are waiting, yet there is one report: it is not
    // repeated per frame or per event.
    EXPECT_EQ(log.count("Analytics events not written to"), 1u);
    std::filesystem::remove(data.file("analytics.jsonl"));
    // Both events were kept in memory, and one frame after the path is free they are written in
    // the order they were sent.
    e.run_frames(1);
    EXPECT_EQ(names(lines_of(data.file("analytics.jsonl"))),
              (std::vector<std::string>{"Add_Miss_ShowAdd", "Add_Miss_Pause"}));
}

TEST(AnalyticsFile, ALineCutShortIsEndedBeforeTheNextEvent) {
    TempDir data;
    // The second line has no newline at its end, as when a write was cut off. Appending straight
    // after it would join the new event to the fragment and spoil both.
    data.write("analytics.jsonl", "{\"name\":\"MainMenu\",\"time\":1}\n{\"name\":\"Game Co");
    {
        engine::Engine e(quiet_options(data.path()));
        analytics::send_event("4_Rates");
        e.run_frame();
    }
    std::ifstream in(data.file("analytics.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "{\"name\":\"Game Co");
    EXPECT_EQ(nlohmann::json::parse(lines[2]).at("name"), "4_Rates");
}

TEST(AnalyticsFile, AFifoInTheFilesPlaceIsReportedAndNeverWaitedOn) {
    // Both cases are needed: opening a FIFO for writing waits when nobody reads it, but succeeds
    // when somebody does, and the event must not vanish into it then either.
    for (bool with_reader : {false, true}) {
        TempDir data;
        ASSERT_EQ(mkfifo(data.file("analytics.jsonl").c_str(), 0600), 0);
        // Non-blocking, because opening the read end would otherwise wait for a writer.
        int reader = with_reader ? ::open(data.file("analytics.jsonl").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        engine::LogCapture log;
        engine::Engine e(quiet_options(data.path()));
        analytics::send_event("MainMenu");
        e.run_frames(2);  // would block here on a FIFO opened for writing
        EXPECT_EQ(log.count("analytics.jsonl: is a FIFO (named pipe), not a regular file"), 1u) << with_reader;
        EXPECT_EQ(e.get<gs::engine::Analytics>().unwritten(), 1u);
        if (reader >= 0) ::close(reader);
    }
}

// A full disk, as a file size limit shows it: the write that crosses it is cut short mid-line.
TEST(AnalyticsFile, AFullDiskLeavesNoLineGluedToAnotherAndTheEventsAreWrittenLater) {
    TempDir data;
    data.write("analytics.jsonl", "");
    // The size limit applies to the whole process, so it is set in a child where it cannot affect
    // other tests.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        {
            engine::LogCapture log;
            engine::Engine e(quiet_options(data.path()));
            analytics::send_event("MainMenu");
            e.run_frame();  // about 80 bytes
            // Only the soft limit is lowered. The hard one stays unlimited, so the child may raise
            // the soft limit again later.
            rlimit r{120, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &r);
            // The default action of this signal ends the process. Ignored, it lets the write
            // return an error, as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            analytics::send_event("Game Complete");
            e.run_frame();  // crosses the limit: a part of the line goes out
            e.run_frame();  // and nothing more
            // Each failed check sets its own bit, so the exit status names them together: 5 means
            // that the first and the third failed.
            if (e.get<gs::engine::Analytics>().unwritten() != 1) code |= 1;
            if (log.count("Analytics events not written to") != 1) code |= 2;
            r.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &r);  // room again
            // With room again, this frame ends the fragment with a newline and writes the event
            // afresh as a whole line.
            e.run_frame();
            if (e.get<gs::engine::Analytics>().unwritten() != 0) code |= 4;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(data.file("analytics.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("name"), "MainMenu");
    // The file stopped at exactly 120 bytes: the first line, its newline and the fragment. If the
    // first line has 79 characters, the fragment has 120 - 79 - 1 = 40.
    EXPECT_EQ(lines[1].size(), 120 - lines[0].size() - 1) << "the part the disk took: " << lines[1];
    EXPECT_FALSE(nlohmann::json::accept(lines[1]));
    EXPECT_EQ(nlohmann::json::parse(lines[2]).at("name"), "Game Complete");
}

}  // namespace
}  // namespace gs::testing
