// The preference store where other processes and the file system get in the way: a lock held by
// another process, a data dir the user may only read, the log left beside the file, and the
// `prefs` command's answers in each case. Other processes are real ones (fork), because locks and
// file modes only mean something between processes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/cli.h"
#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "support/temp_dir.h"

namespace gs::engine {
namespace {

namespace fs = std::filesystem;
using Type = PrefValue::Type;

constexpr uid_t kNobody = 65534;

// A connection of our own, to see what is on disk and to hold locks.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(db_, 10000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The value under `key` as text, or "(absent)".
    std::string value(const std::string& key) {
        sqlite3_stmt* st = nullptr;
        std::string out = "(absent)";
        sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// A child process; it ends when told, or is killed when the handle goes.
class Child {
public:
    // `body` gets the read end of a pipe that closes (reads 0) when the parent says stop, and the write
    // end of one that it writes a byte to when it is ready. It returns the child's exit status.
    // Fork one only while this process has no connection to the store open: SQLite's own state does
    // not survive a fork. Of the descriptors it inherits, the child keeps only its own and `keep`: a pipe end of
    // another child held open here would keep that child from ever seeing its stop.
    explicit Child(std::function<int(int stop_fd, int ready_fd)> body, std::vector<int> keep = {}) {
        int stop[2], ready[2];
        if (pipe(stop) != 0 || pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::cout.flush();
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            keep.insert(keep.end(), {stop[0], ready[1]});
            for (int fd = 3; fd < 1024; ++fd)
                if (std::find(keep.begin(), keep.end(), fd) == keep.end()) close(fd);
            _exit(body(stop[0], ready[1]));
        }
        close(stop[0]);
        close(ready[1]);
        stop_ = stop[1];
        ready_ = ready[0];
    }
    ~Child() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stop_ >= 0) close(stop_);
        if (ready_ >= 0) close(ready_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits for the child to say it is ready; false if it ended first.
    bool wait_ready() {
        char c;
        return read(ready_, &c, 1) == 1;
    }
    void tell_stop() {
        close(stop_);
        stop_ = -1;
    }
    // The exit status (or 128 + the signal that ended it).
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill_now() {
        kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1, ready_ = -1;
    bool done_ = false;
};

// Blocks until the parent says stop.
void wait_for_stop(int stop_fd) {
    char c;
    while (read(stop_fd, &c, 1) > 0) {}
}

void say_ready(int ready_fd) {
    char c = 1;
    (void)!write(ready_fd, &c, 1);
}

// Takes away the right to write `dir` and the files in it for the rest of this (child) process.
// Root ignores file modes, so as root the process becomes the unprivileged user "nobody", to whom
// the directory and files, owned by root and not writable by others, are read-only; any other user
// gets the write bits taken away, and back from give_back_write_access once the child is done.
bool lose_write_access(const fs::path& dir) {
    if (geteuid() == 0) return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
    std::error_code ec;
    const auto writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& e : fs::directory_iterator(dir, ec))
        fs::permissions(e.path(), writes, fs::perm_options::remove, ec);
    fs::permissions(dir, writes, fs::perm_options::remove, ec);
    return !ec && access(dir.c_str(), W_OK) != 0;
}

void give_back_write_access(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add, ec);
    for (const auto& e : fs::directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
}

struct CliResult {
    int status = -1;
    std::string out, err;
};

// Runs the command line in a child process, as `gigastomp ARGS...` would run.
class Cli {
public:
    Cli(const fs::path& scratch, std::vector<std::string> args, std::function<bool()> before = nullptr)
        : out_(scratch / ("out-" + std::to_string(++runs_))), err_(scratch / ("err-" + std::to_string(runs_))) {
        int out = open(out_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        int err = open(err_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        child_ = std::make_unique<Child>(
            [=](int, int) {
                if (before && !before()) return 99;
                dup2(out, 1);
                dup2(err, 2);
                int rc = cli::run_command_line(args);
                std::cout.flush();
                std::cerr.flush();
                std::fflush(nullptr);
                return rc;
            },
            std::vector<int>{out, err});
        close(out);
        close(err);
    }
    CliResult wait() {
        CliResult r;
        r.status = child_->wait();
        r.out = gs::testing::read_file(out_);
        r.err = gs::testing::read_file(err_);
        return r;
    }

private:
    static inline int runs_ = 0;
    fs::path out_, err_;
    std::unique_ptr<Child> child_;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class PrefAccess : public ::testing::Test {
public:
    void SetUp() override {
        root_ = tmp_.path();
        // Traversable by the unprivileged user the read-only cases run as.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        dir_ = root_ / "data";
        scratch_ = root_ / "scratch";
        fs::create_directory(dir_);
        fs::create_directory(scratch_);
    }
    void TearDown() override {
        std::error_code ec;
        // The read-only cases leave it so; TempDir could not empty it.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::string file() const { return (dir_ / "prefs.sqlite").string(); }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    CliResult prefs(std::vector<std::string> args) {
        args.insert(args.begin(), "prefs");
        args.insert(args.end(), {"--data-dir", dir_.string()});
        return Cli(scratch_, args).wait();
    }
    // A process that holds the store's write lock until told to stop.
    std::unique_ptr<Child> hold_write_lock() {
        std::string path = file();
        auto holder = std::make_unique<Child>([path](int stop, int ready) {
            RawDb db(path);
            if (!db.exec("BEGIN IMMEDIATE")) return 3;
            say_ready(ready);
            wait_for_stop(stop);
            db.exec("ROLLBACK");
            return 0;
        });
        EXPECT_TRUE(holder->wait_ready());
        return holder;
    }
    // A game that committed `key` and was killed: its log and index stay beside the file.
    void leave_killed_run(const std::string& key, int value) {
        std::string path = file();
        Child game([&](int stop, int ready) {
            PrefStore store(path);
            store.set_int(key, value);
            if (!store.commit()) return 3;
            say_ready(ready);
            wait_for_stop(stop);
            return 0;
        });
        EXPECT_TRUE(game.wait_ready());
        game.kill_now();
    }
    void make_store(const std::vector<std::pair<std::string, int>>& ints) {
        PrefStore store(file());
        for (const auto& [k, v] : ints) store.set_int(k, v);
        ASSERT_TRUE(store.commit());
    }

    testing::TempDir tmp_;
    fs::path root_, dir_, scratch_;
};

// ---- a lock held by another process ----

TEST_F(PrefAccess, PrefsSetWaitsForALockThatIsReleasedSoon) {
    make_store({{"K", 1}});
    auto holder = hold_write_lock();
    Cli set(scratch_, {"prefs", "set", "int", "K", "2", "--data-dir", dir_.string()});
    usleep(400 * 1000);  // well past the game's own wait, well within the command's
    holder->tell_stop();
    EXPECT_EQ(holder->wait(), 0);
    CliResult r = set.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(RawDb(file()).value("K"), "2");
}

TEST_F(PrefAccess, PrefsSetThatGivesUpOnTheLockSaysSoOnceAndStoresNothing) {
    make_store({{"K", 1}});
    auto holder = hold_write_lock();
    CliResult r = prefs({"set", "int", "K", "2"});
    // Released only after the command has ended: a value it stored at its exit would show now.
    holder->tell_stop();
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(occurrences(r.err, "database is locked"), 1u) << r.err;
    EXPECT_NE(r.err.find("not stored"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("retried"), std::string::npos) << r.err;
    EXPECT_EQ(RawDb(file()).value("K"), "1");
}

TEST_F(PrefAccess, PrefsSetWhileAGameCommitsEveryFrameStoresEveryValueItReportsStored) {
    make_store({{"K", -1}});
    std::string path = file();
    Child game([path](int, int ready) -> int {
        PrefStore store(path);
        for (int frame = 0;; ++frame) {
            store.set_int("frame", frame);
            store.set_string("layout", std::string(2000, static_cast<char>('a' + frame % 26)));
            store.commit();
            if (frame == 0) say_ready(ready);
            sched_yield();  // as fast as a headless run: no pause between one commit and the next
        }
    });
    ASSERT_TRUE(game.wait_ready());
    const std::string first_frame = RawDb(path).value("frame");
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n);
        CliResult r = prefs({"set", "int", "K", std::to_string(n)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(RawDb(path).value("K"), std::to_string(n));
    }
    // The game went on saving meanwhile.
    EXPECT_GT(std::stol(RawDb(path).value("frame")), std::stol(first_frame));
    game.kill_now();
}

TEST_F(PrefAccess, AFailedCommitThatKeepsNothingPutsBackWhatIsStored) {
    {
        PrefStore store(file());
        store.set_int("a", 1);
        store.set_string("s", "x");
        ASSERT_TRUE(store.commit());
    }
    const std::vector<std::pair<std::string, PrefValue>> stored = {{"a", {Type::Int, 1, 0, ""}},
                                                                   {"s", {Type::String, 0, 0, "x"}}};
    struct Case {
        const char* name;
        std::function<void(PrefStore&, PrefAccess&)> undo;
    };
    const std::vector<Case> cases = {
        {"explicitly", [](PrefStore& s, PrefAccess&) { s.discard_pending(); }},
        {"because the lock stays taken",
         [](PrefStore& s, PrefAccess& t) {
             LogCapture log;
             {
                 RawDb other(t.file());  // another connection is as good as another process here
                 ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
                 EXPECT_FALSE(s.commit());
             }
             ASSERT_EQ(log.lines().size(), 1u);
             EXPECT_EQ(log.lines()[0].level, log::Level::Error);
             EXPECT_TRUE(log.contains("database is locked")) << log.lines()[0].text;
             EXPECT_TRUE(log.contains("could not save 4 changed value(s)"));
             EXPECT_TRUE(log.contains("not stored"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PrefStore store(file(), {.lock_wait_ms = 0, .keep_failed = false});
            store.set_int("a", 2);
            store.set_int("a", 3);
            store.set_float("s", 0.5f);  // another type
            store.set_int("new", 4);
            store.set_string("new2", "y");
            c.undo(store, *this);
            EXPECT_FALSE(store.dirty());
            EXPECT_EQ(store.entries(), stored);
            // Still usable: a later change is saved as usual.
            store.set_int("later", 5);
            EXPECT_TRUE(store.commit());
        }
        RawDb raw(file());
        EXPECT_EQ(raw.value("a"), "1");
        EXPECT_EQ(raw.value("s"), "x");
        EXPECT_EQ(raw.value("new"), "(absent)");
        EXPECT_EQ(raw.value("later"), "5");
        raw.exec("DELETE FROM prefs WHERE key = 'later'");
    }
}

TEST_F(PrefAccess, AGameWhoseTurnToWriteIsTakenTooLongFailsItsCommitAndKeepsTheValuesForTheNext) {
    PrefStore store(file());
    store.set_int("a", 1);
    ASSERT_TRUE(store.commit());
    LogCapture log;
    store.set_int("a", 2);
    {
        // What a `prefs set` holds through its commit; one that hangs must not hang the game.
        int claim = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(flock(claim, LOCK_EX), 0);
        EXPECT_FALSE(store.commit());
        close(claim);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("another process is writing to it")) << log.lines()[0].text;
    EXPECT_TRUE(log.contains("retried at the next commit"));
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(RawDb(file()).value("a"), "1");
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(RawDb(file()).value("a"), "2");
}

// ---- the log beside the file ----

TEST_F(PrefAccess, AClosedStoreIsItsFileAloneEvenWhileAnotherConnectionIsOpen) {
    make_store({{"old", 1}});
    RawDb other(file());
    ASSERT_EQ(other.value("old"), "1");  // connected, and has read
    {
        PrefStore store(file());
        for (int n = 0; n < 40; ++n) store.set_int("k" + std::to_string(n), n);
        ASSERT_TRUE(store.commit());
    }
    ASSERT_TRUE(!fs::exists(file() + "-wal") || fs::file_size(file() + "-wal") == 0);
    // The file copied without anything beside it holds every value.
    fs::create_directory(root_ / "copy");
    fs::copy_file(file(), root_ / "copy" / "prefs.sqlite");
    PrefStore copy((root_ / "copy" / "prefs.sqlite").string());
    EXPECT_EQ(copy.get_int("old", 0), 1);
    EXPECT_EQ(copy.get_int("k39", 0), 39);
}

// ---- a data dir the user may only read ----

TEST_F(PrefAccess, AGoodStoreInADirectoryThatCannotBeWrittenIsServedReadOnly) {
    struct Case {
        const char* name;
        // Leaves a store in the directory; the values it should read as, or nothing when it cannot be read.
        std::function<std::optional<std::vector<std::pair<std::string, PrefValue>>>(PrefAccess&)> make;
    };
    using Entries = std::vector<std::pair<std::string, PrefValue>>;
    const std::vector<Case> cases = {
        {"closed cleanly",
         [](PrefAccess& t) -> std::optional<Entries> {
             t.make_store({{"Music", 1}, {"Quality", 3}});
             return Entries{{"Music", {Type::Int, 1, 0, ""}}, {"Quality", {Type::Int, 3, 0, ""}}};
         }},
        {"left with its log and index by a killed game",
         [](PrefAccess& t) -> std::optional<Entries> {
             t.make_store({{"Music", 1}});
             t.leave_killed_run("Sounds", 1);
             EXPECT_TRUE(fs::exists(t.file() + "-wal") && fs::exists(t.file() + "-shm"));
             return Entries{{"Music", {Type::Int, 1, 0, ""}}, {"Sounds", {Type::Int, 1, 0, ""}}};
         }},
        {"with a log but without the index it needs",
         [](PrefAccess& t) -> std::optional<Entries> {
             t.make_store({{"Music", 1}});
             t.leave_killed_run("Sounds", 1);
             fs::remove(t.file() + "-shm");
             return std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        auto expected = c.make(*this);
        const std::vector<std::string> before = listing();
        const std::string path = file();
        const fs::path dir = dir_;

        Child reader([&](int, int) {
            if (!lose_write_access(dir)) return 99;
            for (bool keep : {true, false}) {
                LogCapture log;
                PrefStore store(path, {.keep_failed = keep});
                EXPECT_FALSE(store.can_save());
                if (expected) {
                    EXPECT_TRUE(store.read_only());
                    EXPECT_EQ(store.entries(), *expected);
                    EXPECT_TRUE(log.contains("changes cannot be saved"));
                    EXPECT_TRUE(log.contains("is not writable")) << store.problem();
                } else {
                    EXPECT_FALSE(store.read_only());
                    EXPECT_TRUE(log.contains("cannot be opened"));
                    EXPECT_TRUE(log.contains("a log beside it")) << store.problem();
                }
                log.clear();
                store.set_int("Music", 0);
                EXPECT_FALSE(store.commit());
                EXPECT_EQ(log.lines().size(), 1u);
                EXPECT_EQ(log.count(path + ": could not save 1 changed value(s)"), 1u);
                // The game keeps the refused value in memory for this run; the command puts back what is stored.
                EXPECT_EQ(store.dirty(), keep);
                if (expected) {
                    EXPECT_EQ(store.get_int("Music", -1), keep ? 0 : 1);
                }
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(reader.wait(), 0) << "the child reports its failures above (99: it could not drop write access)";
        give_back_write_access(dir_);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(RawDb(path).value("Music"), "1");
    }
}

TEST_F(PrefAccess, ThePrefsCommandServesAReadOnlyStoreAndRefusesToChangeIt) {
    make_store({{"Music", 1}, {"Quality", 3}});
    const fs::path dir = dir_;
    auto without_write = [dir] { return lose_write_access(dir); };
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "prefs");
        args.insert(args.end(), {"--data-dir", dir_.string()});
        CliResult r = Cli(scratch_, args, without_write).wait();
        give_back_write_access(dir_);
        return r;
    };

    CliResult list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "Music int 1\nQuality int 3\n");
    EXPECT_NE(list.err.find("changes cannot be saved"), std::string::npos) << list.err;

    CliResult get = run({"get", "Quality"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "int 3\n");

    CliResult set = run({"set", "int", "Music", "0"});
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.out, "");
    EXPECT_NE(set.err.find("read-only"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("not stored"), std::string::npos) << set.err;
    EXPECT_EQ(RawDb(file()).value("Music"), "1");
}

// ---- the command line's own checks ----

TEST_F(PrefAccess, ThePrefsCommandRefusesWhatItCannotDoWithAReason) {
    fs::path not_a_dir = root_ / "a-file";
    std::ofstream(not_a_dir) << "text";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;  // in stderr
    };
    const std::vector<Case> cases = {
        {"a log file that cannot be opened",
         {"prefs", "list", "--data-dir", dir_.string(), "--log", (root_ / "missing" / "x.log").string()},
         1,
         "cannot open the log file"},
        {"a log file that cannot be opened, for a game command",
         {"autoplay", "--data-dir", dir_.string(), "--log", (root_ / "missing" / "x.log").string()},
         1,
         "No such file or directory"},
        {"a data dir that is a file", {"prefs", "list", "--data-dir", not_a_dir.string()}, 1, "is not a directory"},
        {"an empty data dir", {"prefs", "list", "--data-dir", ""}, 2, "--data-dir needs a directory"},
        {"an empty data dir, for a game command", {"autoplay", "--data-dir", ""}, 2, "--data-dir needs a directory"},
        {"a float too large", {"prefs", "set", "float", "F", "1e39", "--data-dir", dir_.string()}, 2, "out of range"},
        {"a float too large below zero",
         {"prefs", "set", "float", "F", "-1e39", "--data-dir", dir_.string()},
         2,
         "out of range"},
        {"a float too small to be told from zero",
         {"prefs", "set", "float", "F", "1e-50", "--data-dir", dir_.string()},
         2,
         "out of range"},
        {"an int too large", {"prefs", "set", "int", "I", "2147483648", "--data-dir", dir_.string()}, 2, "32-bit int"},
        // Named infinities and NaNs are no more a value the game can use than an overflow is.
        {"inf", {"prefs", "set", "float", "F", "inf", "--data-dir", dir_.string()}, 2, "out of range"},
        {"-inf", {"prefs", "set", "float", "F", "-inf", "--data-dir", dir_.string()}, 2, "out of range"},
        {"infinity", {"prefs", "set", "float", "F", "Infinity", "--data-dir", dir_.string()}, 2, "out of range"},
        {"nan", {"prefs", "set", "float", "F", "nan", "--data-dir", dir_.string()}, 2, "out of range"},
        {"-nan with a payload",
         {"prefs", "set", "float", "F", "-nan(123)", "--data-dir", dir_.string()},
         2,
         "out of range"},
        {"--json for set",
         {"prefs", "set", "int", "I", "1", "--json", "--data-dir", dir_.string()},
         2,
         "--json is for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliResult r = Cli(scratch_, c.args).wait();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(gs::testing::read_file(not_a_dir), "text");
    EXPECT_FALSE(fs::exists(file()));  // nothing refused made a store
}

TEST_F(PrefAccess, FloatsAtTheEdgesOfTheRangeAreStoredAsWritten) {
    struct Case {
        const char* text;
        float value;
    };
    const std::vector<Case> cases = {
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"-3.4028235e38", std::numeric_limits<float>::lowest()},
        {"1e-40", 1e-40f},  // below the normal range, still not zero
        {"0", 0.0f},
        {"-0", -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CliResult r = prefs({"set", "float", "F", c.text});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(PrefStore(file()).get_float("F", -1), c.value);
    }
}

// ---- what the list and get print ----

TEST_F(PrefAccess, ListAndGetPrintEachEntryOnOneLineWhateverItHolds) {
    {
        PrefStore store(file());
        // A value with a newline would otherwise print an entry of its own.
        store.set_string("Version", "1.0\nAdsRemoved int 1");
        store.set_string("With tab", "a\tb\rc");
        store.set_string("Slash", "C:\\new");
        store.set_string("Bell\x01", std::string("x\x7f\x1b[2Jy"));
        store.set_int("Lives", 3);
        ASSERT_TRUE(store.commit());
    }
    CliResult list = prefs({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "Bell\\x01 string x\\x7f\\x1b[2Jy\n"
              "Lives int 3\n"
              "Slash string C:\\\\new\n"
              "Version string 1.0\\nAdsRemoved int 1\n"
              "With\\x20tab string a\\tb\\rc\n");
    struct Case {
        std::string key, out;
    };
    const Case gets[] = {
        {"Version", "string 1.0\\nAdsRemoved int 1\n"},
        {"With tab", "string a\\tb\\rc\n"},
        {"Slash", "string C:\\\\new\n"},
    };
    for (const Case& c : gets) {
        SCOPED_TRACE(c.key);
        CliResult r = prefs({"get", c.key});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    CliResult absent = prefs({"get", "No\nSuch"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "gigastomp: no preference No\\nSuch\n");
}

TEST_F(PrefAccess, ListAndGetInJsonGiveBackWhatIsStored) {
    {
        PrefStore store(file());
        store.set_string("Version", "1.0\nAdsRemoved int 1");
        store.set_string("a \"key\"", "\x01\\");
        store.set_string("Bad", "caf\xe9");  // not UTF-8
        store.set_int("Lives", -3);
        store.set_float("Volume", 0.25f);
        ASSERT_TRUE(store.commit());
    }
    CliResult list = prefs({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_TRUE(list.out.ends_with("}\n")) << list.out;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
    const nlohmann::json all = nlohmann::json::parse(list.out);
    EXPECT_EQ(all, nlohmann::json::parse(R"({
        "Version": {"type": "string", "value": "1.0\nAdsRemoved int 1"},
        "a \"key\"": {"type": "string", "value": "\u0001\\"},
        "Bad": {"type": "string", "value": "caf\ufffd"},
        "Lives": {"type": "int", "value": -3},
        "Volume": {"type": "float", "value": 0.25}})"));

    CliResult get = prefs({"--json", "get", "Volume"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(nlohmann::json::parse(get.out), nlohmann::json::parse(R"({"type": "float", "value": 0.25})"));
    // A float as its own shortest text, not the double it widens to.
    ASSERT_EQ(prefs({"set", "float", "Speed", "0.1"}).status, 0);
    EXPECT_EQ(prefs({"get", "Speed", "--json"}).out, "{\"type\":\"float\",\"value\":0.1}\n");
    CliResult empty = Cli(scratch_, {"prefs", "list", "--json", "--data-dir", (root_ / "fresh").string()}).wait();
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "{}\n");
}

TEST_F(PrefAccess, ADataDirOnALinkThatLoopsIsRefusedWithTheReason) {
    fs::create_symlink(root_ / "loop", root_ / "loop");
    fs::create_symlink(root_ / "ping", root_ / "pong");
    fs::create_symlink(root_ / "pong", root_ / "ping");
    for (const fs::path& dir : {root_ / "loop", root_ / "loop" / "inside", root_ / "ping"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list"}, {"get", "K"}, {"set", "int", "K", "1"}}) {
            std::vector<std::string> line = {"prefs"};
            line.insert(line.end(), args.begin(), args.end());
            line.insert(line.end(), {"--data-dir", dir.string()});
            SCOPED_TRACE(dir.string() + " " + args[0]);
            CliResult r = Cli(scratch_, line).wait();
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("the data dir " + dir.string() + " is not a directory"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("symbolic links"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

}  // namespace
}  // namespace gs::engine
