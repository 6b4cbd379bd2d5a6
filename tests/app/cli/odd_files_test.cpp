// The executable where a person names a FIFO, a device, a folder, a loop of links or nothing at
// all in place of a file: each ends at once with one error naming the path, and exit code 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

namespace fs = std::filesystem;

Ran run_program(std::vector<std::string> args, const std::string& log, int seconds = 20) {
    return testing::run_program(GIGASTOMP_EXE, std::move(args), log, seconds);
}

TEST(OddFiles, EachPlaceRefusesWhatIsNoRegularFileAtOnceNamingIt) {
    TempDir dir;
    const std::string fifo = dir.file("FIFO.scn"), loop = dir.file("loop"), folder = dir.file("folder");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("loop", loop);
    fs::create_directory(folder);
    dir.write("ok.scn", "load MainMenu\n");
    const std::string ok = dir.file("ok.scn"), data = dir.file("data");
    // A data dir whose config password is a FIFO: the service would wait on it at its start.
    fs::create_directories(dir.file("pw-data"));
    ASSERT_EQ(::mkfifo(dir.file("pw-data/config-password").c_str(), 0600), 0);
    // A spreadsheet with a FIFO for a worksheet.
    fs::create_directories(dir.file("sheet"));
    dir.write("sheet/Config.csv", "a,b\r\n");
    ASSERT_EQ(::mkfifo(dir.file("sheet/Stats.csv").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"run", fifo, "--data-dir", data}, fifo + ": is a FIFO (named pipe), not a scenario file"},
        {{"run", "/dev/zero", "--data-dir", data}, "/dev/zero: is a device, not a scenario file"},
        {{"run", folder, "--data-dir", data}, folder + ": is a directory, not a scenario file"},
        {{"run", loop, "--data-dir", data}, loop + ": a loop of symbolic links"},
        {{"run", dir.file("missing.scn"), "--data-dir", data}, "missing.scn: no such file or directory"},
        {{"run", ok, "--log", fifo, "--data-dir", data}, "cannot open the log file " + fifo + ": is a FIFO"},
        {{"run", ok, "--log", "/dev/zero", "--data-dir", data}, "/dev/zero: is a device"},
        {{"run", ok, "--log", loop, "--data-dir", data}, loop + ": a loop of symbolic links"},
        {{"run", ok, "--data-dir", loop}, loop + ": a loop of symbolic links"},
        {{"run", ok, "--data-dir", ok}, ok + ": is a regular file, not a directory (--data-dir)"},
        {{"autoplay", "--data-dir", loop}, loop + ": a loop of symbolic links"},
        {{"autoplay", "--data-dir", fifo}, fifo + ": is a FIFO (named pipe), not a directory (--data-dir)"},
        {{"config-server", "--sheet", dir.file("sheet"), "--data-dir", dir.file("pw-data")},
         "config-password: is a FIFO (named pipe), not a regular file"},
        {{"config-server", "--sheet", dir.file("sheet"), "--password-file", loop}, loop + ": a loop of symbolic links"},
        {{"config-server", "--sheet", loop, "--password-file", ok}, loop + ": a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        Ran r = run_program(c.args, dir.file("out.log"));
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.code, 1) << shown << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << shown << "\n" << r.out;
        EXPECT_EQ(r.out.find("filesystem_error"), std::string::npos) << r.out;
    }
    // The worksheet FIFO, once the password is given.
    ::setenv("GIGASTOMP_CONFIG_PASSWORD", "pw", 1);
    Ran sheet = run_program({"config-server", "--sheet", dir.file("sheet")}, dir.file("out.log"));
    ::unsetenv("GIGASTOMP_CONFIG_PASSWORD");
    EXPECT_EQ(sheet.code, 1) << sheet.out;
    EXPECT_NE(sheet.out.find("Stats.csv: is a FIFO (named pipe), not a worksheet"), std::string::npos) << sheet.out;
}

// Events the disk refuses are reported as they fail, and the summary says how many never got out.
TEST(AutoplaySummary, SaysEventsWereLostWhenTheirFileCannotBeWritten) {
    TempDir dir;
    fs::create_directories(dir.file("data/analytics.jsonl"));  // a folder where the file goes
    Ran r = run_program({"autoplay", "--data-dir", dir.file("data")}, dir.file("out.log"), 120);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("error: Analytics events not written to " + dir.file("data/analytics.jsonl") +
                         ": is a directory, not a regular file"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  events lost: 3 not written to analytics.jsonl\n"), std::string::npos) << r.out;

    TempDir fine;
    Ran good = run_program({"autoplay", "--data-dir", fine.path()}, fine.file("out.log"), 120);
    EXPECT_EQ(good.code, 0) << good.out;
    EXPECT_EQ(good.out.find("events lost"), std::string::npos) << good.out;
}

}  // namespace
}  // namespace gs::testing
