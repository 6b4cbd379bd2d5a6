/*
 * Runs the preference store from its values in memory down to the SQLite file and up to the
 * functions a game calls. Most file cases go one way: a store sets values and commits or closes,
 * then a second store or a plain SQLite connection on the same path shows what was written. Table
 * cases call start_case first, since the path and the log they check belong to the current case.
 * The captured log is half of the result: damage must warn, failed commits must report errors, and
 * ordinary opens must stay silent.
 */
#include "engine/prefs/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "engine/core/log_sink.h"
#include "platform/prefs.h"
#include "support/temp_dir.h"

namespace gs::engine {
namespace {

namespace fs = std::filesystem;
using Type = PrefValue::Type;

// Written out here, not taken from the store, so that a changed id fails a test. Files already on
// disk carry the id, and one with a different id is moved aside as another application's.
constexpr int kOurApplicationId = 0x47535450;

// Replaces the whole file. The stream closes on return, so a store opened next sees all the bytes.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The seed is fixed, so equal sizes give equal bytes. The numbering test relies on this when it
// calls garbage(1000) again to compare with the moved file.
std::string garbage(size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// A second connection of our own, to see what is really on disk.
class RawDb {
public:
    // Creates the file if there is none, which make_db builds on. A failed open is noted with
    // ADD_FAILURE, as a fatal assertion cannot return from a constructor.
    explicit RawDb(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
        // Waits up to a second for another connection's lock before giving up with a busy error.
        sqlite3_busy_timeout(db_, 1000);
    }
    ~RawDb() { sqlite3_close(db_); }
    // Runs all statements in the string, separated by semicolons. SQLite allocates the error text,
    // so it is given back with sqlite3_free, which accepts null.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
        sqlite3_free(err);
    }
    // Gives the first column of the first row. A NULL, no row and a failed statement all come out
    // as an empty string, the last with a test failure noted.
    std::string text(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        } else if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // Copied before the finalize below, which ends the life of SQLite's own text.
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        return out;
    }
    // The query must yield a row with a number: std::stol throws on an empty string.
    long number(const std::string& sql) { return std::stol(text(sql)); }
    // By default the last connection to close copies the log into the database and deletes it.
    // Cases that need a -wal file left on disk switch that off.
    void keep_wal_on_close() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// Holds the directory, the current case's path and the captured log for the suites below.
class PrefStoreTest : public ::testing::Test {
protected:
    // root_ stays put while dir_ moves on with each case, so TearDown can reach what all cases
    // left.
    void SetUp() override { root_ = dir_ = tmp_.path(); }
    // Runs before tmp_ is destroyed, so the rights are back by the time the directory is emptied.
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root_, ec))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // Cases take the write right away; TempDir could not empty what they leave so.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Each case of a table gets an empty directory of its own and a clean log.
    void start_case() {
        // The number rises before use, so the directories are case-1, case-2 and so on, and no
        // case sees the files of an earlier one.
        dir_ = root_ / ("case-" + std::to_string(++cases_));
        fs::create_directory(dir_);
        log_.clear();
    }
    // Follows dir_, so a path taken before start_case still points into the previous directory.
    std::string file() const { return (dir_ / "prefs.sqlite").string(); }
    // Finds the side files too, such as .bad-1-wal, so one moved store can give several entries.
    std::vector<std::string> moved_aside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path().string());
        return out;
    }
    size_t lines_at(log::Level level) const {
        size_t n = 0;
        for (const LogLine& l : log_.lines()) n += l.level == level;
        return n;
    }
    // All parts must stand in one line of that level, in whatever order. Parts spread over two
    // lines do not count.
    bool line_at(log::Level level, std::initializer_list<std::string_view> parts) const {
        for (const LogLine& l : log_.lines()) {
            bool all = l.level == level;
            for (std::string_view p : parts) all = all && l.text.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }

    testing::TempDir tmp_;
    fs::path root_;
    fs::path dir_;
    int cases_ = 0;
    LogCapture log_;
};

// These add no state; as classes of their own they give each group a suite name to filter by.
class PrefStoreValues : public PrefStoreTest {};
class PrefStoreDurability : public PrefStoreTest {};
class PrefStoreRecovery : public PrefStoreTest {};
class PrefStoreFailure : public PrefStoreTest {};
class GamePrefs : public PrefStoreTest {
protected:
    void TearDown() override {
        // The current store is shared by the whole process, so it is cleared here even if a test
        // stopped halfway.
        PrefStore::set_current(nullptr);
        PrefStoreTest::TearDown();
    }
};

// ---- values in memory ----

TEST_F(PrefStoreValues, EachTypeReadsBackThroughItsOwnGetterAndGivesTheFallbackToTheOthers) {
    PrefStore store("");
    store.set_int("i", 42);
    store.set_float("f", 2.5f);
    store.set_string("s", "hello");
    struct Case {
        const char* key;
        Type type;
    };
    // The type given for "absent" is a filler; present keeps it out of the checks.
    for (Case c : {Case{"i", Type::Int}, Case{"f", Type::Float}, Case{"s", Type::String}, Case{"absent", Type::Int}}) {
        SCOPED_TRACE(c.key);
        bool present = std::string_view(c.key) != "absent";
        EXPECT_EQ(store.has_key(c.key), present);
        EXPECT_EQ(store.get(c.key).has_value(), present);
        if (present) {
            EXPECT_EQ(store.get(c.key)->type, c.type);
        }
        // Getters do not convert: asked as a float, the int 42 gives the fallback -7.5 and not
        // 42.0.
        EXPECT_EQ(store.get_int(c.key, -7), present && c.type == Type::Int ? 42 : -7);
        EXPECT_EQ(store.get_float(c.key, -7.5f), present && c.type == Type::Float ? 2.5f : -7.5f);
        EXPECT_EQ(store.get_string(c.key, "fb"), present && c.type == Type::String ? "hello" : "fb");
    }
}

TEST_F(PrefStoreValues, ASetOfAnotherTypeReplacesTheTypeAlsoOnDisk) {
    // Listed in key order, the order entries() returns.
    const std::vector<std::pair<std::string, PrefValue>> expected = {
        {"float_to_int", {Type::Int, 9, 0, ""}},
        {"int_to_string", {Type::String, 0, 0, "now text"}},
        {"string_to_float", {Type::Float, 0, 0.25f, ""}},
        {"string_to_int", {Type::Int, -3, 0, ""}},
    };
    {
        PrefStore store(file());
        store.set_float("float_to_int", 1.5f);
        store.set_int("int_to_string", 3);
        store.set_string("string_to_float", "text");
        store.set_string("string_to_int", "text");
        ASSERT_TRUE(store.commit());
        // This second round is not committed by hand. It reaches the file when the store closes at
        // the end of the block, and the reopened store below must show it.
        store.set_int("float_to_int", 9);
        store.set_string("int_to_string", "now text");
        store.set_float("string_to_float", 0.25f);
        store.set_int("string_to_int", -3);
        // Neither the old 1.5 nor the new 9 may come back, since the key now holds an int.
        EXPECT_EQ(store.get_float("float_to_int", -1), -1);
        EXPECT_EQ(store.entries(), expected);
    }
    EXPECT_EQ(PrefStore(file()).entries(), expected);
}

TEST_F(PrefStoreValues, KeysAreCaseSensitiveAndEntriesComeSortedByKey) {
    PrefStore store("");
    store.set_int("music", 1);
    store.set_int("Music", 2);
    store.set_string("Zeta", "z");
    store.set_float("alpha", 0.5f);
    store.set_int("", 5);
    EXPECT_EQ(store.get_int("music", 0), 1);
    EXPECT_EQ(store.get_int("Music", 0), 2);
    EXPECT_FALSE(store.has_key("MUSIC"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : store.entries()) keys.push_back(k);
    // The order is by bytes, not by alphabet: capitals come before small letters, so Zeta stands
    // ahead of alpha.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Music", "Zeta", "alpha", "music"}));
    EXPECT_EQ(store.entries()[3].second, (PrefValue{Type::Float, 0, 0.5f, ""}));
}

// With no file behind it, a commit still succeeds and clears the dirty flag, so callers need no
// special path for such a store.
TEST_F(PrefStoreValues, AStoreInMemoryOnlyCommitsWithoutErrorAndWritesNoFile) {
    PrefStore store("");
    EXPECT_FALSE(store.dirty());
    store.set_int("k", 1);
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(store.get_int("k", 0), 1);
    EXPECT_EQ(lines_at(log::Level::Error), 0u);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// ---- what reaches the disk, and when ----

TEST_F(PrefStoreDurability, ValuesReadBackExactlyAfterCloseAndReopen) {
    // Values that a detour through short decimal text or a careless conversion would change:
    // thirds, the smallest denormal, the largest values, the infinities. The literal 16777217 is
    // already rounded to 16777216, as a float has 24 bits of precision.
    const std::vector<float> floats = {0.1f,
                                       1.0f / 3,
                                       -0.0f,
                                       16777217.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};
    const std::vector<int> ints = {0, -1, INT_MAX, INT_MIN};
    // The string with a zero byte is given its length, 3 + 1 + 6 = 10, as it would otherwise end
    // at "nul". The 100000 characters are more than a database page holds.
    const std::vector<std::string> strings = {"",
                                              "say \"hi\" it's 'quoted'",
                                              "Größe — 日本語 🦖",
                                              std::string("nul\0inside", 10),
                                              "line\nbreak\ttab\\",
                                              std::string(100000, 'x')};
    {
        PrefStore store(file());
        for (size_t n = 0; n < floats.size(); ++n) store.set_float("f" + std::to_string(n), floats[n]);
        for (size_t n = 0; n < ints.size(); ++n) store.set_int("i" + std::to_string(n), ints[n]);
        for (size_t n = 0; n < strings.size(); ++n) store.set_string("s" + std::to_string(n), strings[n]);
        // Kept out of the list because NaN is not equal to itself and has its own check below.
        // SQLite keeps a bound NaN as NULL.
        store.set_float("nan", std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(store.commit());
    }
    PrefStore store(file());
    for (size_t n = 0; n < floats.size(); ++n) {
        SCOPED_TRACE(floats[n]);
        // Bits are compared because == takes -0.0 and 0.0 for the same. The fallback 12345 is not
        // among the stored values, so a lost key cannot pass.
        EXPECT_EQ(std::bit_cast<uint32_t>(store.get_float("f" + std::to_string(n), 12345.0f)),
                  std::bit_cast<uint32_t>(floats[n]));
    }
    for (size_t n = 0; n < ints.size(); ++n) EXPECT_EQ(store.get_int("i" + std::to_string(n), 12345), ints[n]);
    for (size_t n = 0; n < strings.size(); ++n)
        EXPECT_EQ(store.get_string("s" + std::to_string(n), "fallback"), strings[n]) << "string " << n;
    EXPECT_TRUE(std::isnan(store.get_float("nan", 0)));
    EXPECT_EQ(lines_at(log::Level::Warning) + lines_at(log::Level::Error), 0u);
}

TEST_F(PrefStoreDurability, TheFileIsAWalDatabaseMarkedAsOurs) {
    { PrefStore store(file()); }
    RawDb raw(file());
    // WAL mode is recorded in the file itself, so a new connection reports it after the store has
    // closed.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.number("PRAGMA application_id"), kOurApplicationId);
    // Each column reads name:type:notnull:pk. The value column has no declared type, so SQLite
    // keeps integers, reals and text as they were written, and it may be NULL.
    EXPECT_EQ(raw.text("SELECT group_concat(name || ':' || type || ':' || \"notnull\" || ':' || pk, ' ') "
                       "FROM pragma_table_info('prefs')"),
              "key:TEXT:1:1 type:INTEGER:1:0 value::0:0");
}

TEST_F(PrefStoreDurability, ValuesSetInOneFrameReachTheFileTogetherAtCommit) {
    PrefStore store(file());
    store.set_int("before", 1);
    ASSERT_TRUE(store.commit());
    // A second connection sees committed data alone, so it shows what another process would find
    // at that moment.
    RawDb reader(file());
    for (int n = 0; n < 50; ++n) store.set_float("layout." + std::to_string(n), static_cast<float>(n) / 4);
    store.set_int("before", 2);
    EXPECT_EQ(reader.number("SELECT count(*) FROM prefs WHERE key LIKE 'layout.%'"), 0);
    // The overwritten key must still show its old value: waiting changes are held back as well as
    // new keys.
    EXPECT_EQ(reader.number("SELECT value FROM prefs WHERE key = 'before'"), 1);
    ASSERT_TRUE(store.commit());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(reader.number("SELECT count(*) FROM prefs WHERE key LIKE 'layout.%'"), 50);
    // 49 / 4 = 12.25, which a float holds exactly.
    EXPECT_EQ(reader.text("SELECT value FROM prefs WHERE key = 'layout.49'"), "12.25");
    EXPECT_EQ(reader.number("SELECT value FROM prefs WHERE key = 'before'"), 2);
}

TEST_F(PrefStoreDurability, AKilledProcessKeepsWhatItCommittedAndLosesWhatItDidNot) {
    // The store runs in a child process so that it can be killed for real without taking the test
    // along.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        PrefStore store(file());
        store.set_int("committed", 1);
        store.set_string("name", "first");
        // The child leaves through _exit, so it neither returns into the test framework nor runs
        // destructors. The code 3 tells a failed commit from the expected kill.
        if (!store.commit()) _exit(3);
        store.set_int("uncommitted", 2);
        store.set_string("name", "second");
        raise(SIGKILL);  // no destructor, no checkpoint: the WAL is all there is
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The log still being there shows that no clean close took place, so the values below have to
    // be recovered from it.
    ASSERT_TRUE(fs::exists(file() + "-wal"));

    PrefStore store(file());
    EXPECT_EQ(store.get_int("committed", 0), 1);
    // The second value for "name" was set but not committed, so the whole state is that of the
    // last commit, not a mixture.
    EXPECT_EQ(store.get_string("name", ""), "first");
    EXPECT_FALSE(store.has_key("uncommitted"));
    EXPECT_TRUE(moved_aside().empty());
}

// No commit is called here; the destructor has to write what is waiting.
TEST_F(PrefStoreDurability, ClosingTheStoreCommitsWhatIsPending) {
    {
        PrefStore store(file());
        store.set_int("k", 5);
    }
    EXPECT_EQ(PrefStore(file()).get_int("k", 0), 5);
}

// ---- files that are not a store of ours ----

void make_db(const std::string& path, const std::string& sql) {
    RawDb db(path);
    db.exec(sql);
}

// Each case builds a file, keeps a copy of its bytes, and opens a store on it. The store must
// warn, start out empty in the usual place and take new values, while the moved files hold the
// same bytes as before.
TEST_F(PrefStoreRecovery, AFileThatIsNotOurStoreIsMovedAsideIntactAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        const char* reason;  // what the warning must say
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Case> cases = {
        {"garbage bytes", "SQLite file header", [](const std::string& p) { write_bytes(p, garbage(8192)); }},
        {"a short text file", "too short", [](const std::string& p) { write_bytes(p, "music=1\n"); }},
        {"a store of ours with a damaged page", "damaged",
         [](const std::string& p) {
             {
                 PrefStore s(p);
                 // 300 values of 200 bytes are about 60 kB, so the file has many pages and the one
                 // overwritten below is well inside it.
                 for (int n = 0; n < 300; ++n) s.set_string("key" + std::to_string(n), std::string(200, 'v'));
             }
             std::string bytes = gs::testing::read_file(p);
             // Leaves the first 4096 bytes with the file header alone and keeps the length, so the
             // damage does not show in the header or the size.
             bytes.replace(4096, 4096, garbage(4096));
             write_bytes(p, bytes);
         }},
        {"a database of another application", "another application",
         [](const std::string& p) {
             // The table is the very one we use; the application id is all that tells this file
             // from ours.
             make_db(p,
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
                     "INSERT INTO prefs VALUES('k', 1, 1); PRAGMA application_id = 1234;");
         }},
        {"a database with other tables", "tables: scores",
         [](const std::string& p) {
             make_db(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ann', 10);");
         }},
        {"our table name with other columns", "other columns (name TEXT, val)",
         [](const std::string& p) {
             make_db(p, "CREATE TABLE prefs(name TEXT, val); INSERT INTO prefs VALUES('a', 1);");
         }},
        {"a WAL database with its log beside it", "tables: scores",
         [](const std::string& p) {
             RawDb db(p);
             db.exec("PRAGMA journal_mode = WAL; CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('kept');");
             // Without this the log would be gone once db closes, and the case would lose its -wal
             // file.
             db.keep_wal_on_close();
         }},
        {"an empty file with a leftover log", "leftover",
         [](const std::string& p) {
             // An empty file alone is accepted as a new store (see the test of quiet opens); the
             // log beside it makes the difference.
             write_bytes(p, "");
             write_bytes(p + "-wal", garbage(600));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        c.make(file());
        std::map<std::string, std::string> before;
        // Notes just the files that exist, so the comparison below asks for no side file the case
        // did not make.
        for (const char* suffix : {"", "-wal", "-journal"})
            if (fs::exists(file() + suffix)) before[suffix] = gs::testing::read_file(file() + suffix);
        {
            PrefStore store(file());
            // One line has to name the file, the place it went to and the reason.
            EXPECT_TRUE(line_at(log::Level::Warning, {file() + " is not", file() + ".bad-1", c.reason}));
            EXPECT_TRUE(store.entries().empty());
            store.set_int("after", 1);
            EXPECT_TRUE(store.commit());
        }
        // Side files keep their ending behind the new name: prefs.sqlite-wal becomes
        // prefs.sqlite.bad-1-wal.
        for (const auto& [suffix, bytes] : before)
            EXPECT_EQ(gs::testing::read_file(file() + ".bad-1" + suffix), bytes) << suffix;
        PrefStore reopened(file());
        EXPECT_EQ(reopened.get_int("after", 0), 1);
        EXPECT_EQ(lines_at(log::Level::Error), 0u);
        // Besides what was there, the moved set may hold the -shm index SQLite made while reading it.
        for (const std::string& m : moved_aside()) EXPECT_EQ(m.rfind(file() + ".bad-1", 0), 0u) << m;
    }
}

// SQLite looks for a log under the database's name plus -wal, so the two must move together under
// one number. The row "kept" was not copied out of the log, so reading it shows that the pair
// still fits.
TEST_F(PrefStoreRecovery, AMovedAsideWalDatabaseStillReadsWithItsLog) {
    {
        RawDb db(file());
        db.exec("PRAGMA journal_mode = WAL; CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('kept');");
        db.keep_wal_on_close();
    }
    { PrefStore store(file()); }
    RawDb aside(file() + ".bad-1");
    EXPECT_EQ(aside.text("SELECT name FROM scores"), "kept");
}

TEST_F(PrefStoreRecovery, AFileIsMovedToTheFirstFreeNumberAndEarlierOnesAreLeftAlone) {
    write_bytes(file() + ".bad-1", "older");
    // Number 2 has just a log and no database, but it counts as taken. A file moved to .bad-2
    // would otherwise find itself beside a log that belongs to another.
    write_bytes(file() + ".bad-2-wal", "older log");
    write_bytes(file(), garbage(1000));
    PrefStore store(file());
    EXPECT_TRUE(line_at(log::Level::Warning, {file() + ".bad-3"}));
    EXPECT_EQ(gs::testing::read_file(file() + ".bad-1"), "older");
    EXPECT_EQ(gs::testing::read_file(file() + ".bad-2-wal"), "older log");
    EXPECT_FALSE(fs::exists(file() + ".bad-2"));
    EXPECT_EQ(gs::testing::read_file(file() + ".bad-3"), garbage(1000));
}

// The counterpart of the test on moved files: these openings must leave no warning, no error and
// nothing moved, and the store must take and keep a new value.
TEST_F(PrefStoreRecovery, AStoreThatIsMissingEmptyOrOursOpensWithoutAWarning) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        int expected;  // the value under "k" after open
    };
    const std::vector<Case> cases = {
        {"no file yet", [](const std::string&) {}, 0},
        {"a zero-length file", [](const std::string& p) { write_bytes(p, ""); }, 0},
        {"an SQLite database with no tables", [](const std::string& p) { make_db(p, "PRAGMA user_version = 3;"); }, 0},
        {"our store with a table added by a later version",
         [](const std::string& p) {
             {
                 PrefStore s(p);
                 s.set_int("k", 8);
             }
             // An extra table is fine beside our own, whereas a file with foreign tables and none
             // of ours is moved aside.
             make_db(p, "CREATE TABLE later(x); INSERT INTO later VALUES(1);");
         },
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        c.make(file());
        {
            PrefStore store(file());
            EXPECT_EQ(store.get_int("k", 0), c.expected);
            store.set_int("new", 1);
            EXPECT_TRUE(store.commit());
        }
        EXPECT_EQ(PrefStore(file()).get_int("new", 0), 1);
        EXPECT_EQ(lines_at(log::Level::Warning) + lines_at(log::Level::Error), 0u);
        EXPECT_TRUE(moved_aside().empty());
    }
}

// Rows are written past the store, straight into the table. A bad row costs its own key alone: the
// good ones load, the file stays in place, and a later commit leaves the skipped rows where they
// are.
TEST_F(PrefStoreRecovery, RowsThatDoNotFitTheirTypeAreSkippedWithAWarningAndKeptOnDisk) {
    struct Case {
        const char* key;
        int type;
        // 4294967296 is 2 to the 32nd, so cutting it to 32 bits would quietly give 0. 1e300 is
        // past the largest float, about 3.4e38. An integer in a float row is accepted, and 3 loads
        // as 3.0.
        const char* value;  // SQL literal
        bool loads;
    };
    // The type codes are the file format: 1 int, 2 float, 3 string.
    const std::vector<Case> cases = {
        {"int", 1, "7", true},
        {"float", 2, "0.5", true},
        {"float_written_as_integer", 2, "3", true},
        {"string", 3, "'s'", true},
        {"unknown_type", 9, "1", false},
        {"int_too_big", 1, "4294967296", false},
        {"int_as_real", 1, "2.5", false},
        {"int_as_text", 1, "'seven'", false},
        {"float_as_text", 2, "'x'", false},
        {"float_too_big", 2, "1e300", false},
        {"string_as_number", 3, "12", false},
        {"string_as_blob", 3, "x'00ff'", false},
    };
    { PrefStore store(file()); }
    {
        RawDb raw(file());
        for (const Case& c : cases)
            raw.exec(std::string("INSERT INTO prefs VALUES('") + c.key + "', " + std::to_string(c.type) + ", " +
                     c.value + ")");
    }
    {
        PrefStore store(file());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(store.has_key(c.key), c.loads);
            // A key either loads or is warned about, not both. The quotes are part of the search,
            // as int would otherwise be found in the warning for int_too_big.
            EXPECT_EQ(line_at(log::Level::Warning, {file(), std::string("\"") + c.key + "\""}), !c.loads);
        }
        EXPECT_EQ(store.get_int("int", 0), 7);
        EXPECT_EQ(store.get_float("float", 0), 0.5f);
        EXPECT_EQ(store.get_float("float_written_as_integer", 0), 3.0f);
        EXPECT_EQ(store.get_string("string", ""), "s");
        store.set_int("another", 1);
        ASSERT_TRUE(store.commit());
    }
    EXPECT_TRUE(moved_aside().empty());
    // 12 rows put in by hand and the one from the commit make 13.
    EXPECT_EQ(RawDb(file()).number("SELECT count(*) FROM prefs"), static_cast<long>(cases.size()) + 1);
}

// ---- when the disk does not cooperate ----

TEST_F(PrefStoreFailure, AStoreThatCannotBeCreatedWorksInMemoryAndEveryCommitReportsAnError) {
    struct Case {
        const char* name;
        bool needs_permissions;                                // root ignores them
        std::function<std::string(const fs::path& dir)> make;  // gives the store path
    };
    const std::vector<Case> cases = {
        {"the path is a directory", false,
         [](const fs::path& d) {
             fs::create_directory(d / "prefs.sqlite");
             return (d / "prefs.sqlite").string();
         }},
        {"the parent directory is missing", false,
         [](const fs::path& d) { return (d / "no" / "prefs.sqlite").string(); }},
        {"the directory is read-only", true,
         [](const fs::path& d) {
             // Read and execute still allow looking into the directory, but no file can be created
             // in it.
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
             return (d / "prefs.sqlite").string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && geteuid() == 0) continue;  // reported by the read-only file test's skip
        start_case();
        std::string path = c.make(dir_);
        PrefStore store(path);
        EXPECT_TRUE(line_at(log::Level::Error, {path, "cannot be opened", "memory"}));
        store.set_int("k", 4);
        EXPECT_EQ(store.get_int("k", 0), 4);
        // Drops the error from opening, so the count below is of the two commits.
        log_.clear();
        EXPECT_FALSE(store.commit());
        EXPECT_FALSE(store.commit());
        // A repeated failure is reported again, not swallowed. The value still waits after the
        // first one, so both commits are about the same single value.
        EXPECT_EQ(lines_at(log::Level::Error), 2u);
        EXPECT_TRUE(line_at(log::Level::Error, {path, "could not save 1 changed value"}));
        EXPECT_TRUE(store.dirty());
        EXPECT_TRUE(moved_aside().empty());
    }
}

TEST_F(PrefStoreFailure, AFailedCommitLogsOneErrorWritesNothingAndSucceedsOnRetry) {
    // Makes writes past a given file size fail while it lives, standing in for a full disk. It
    // holds for the whole process, so it must be gone before other files are written.
    struct FileSizeLimit {
        rlimit old{};
        void (*old_handler)(int) = nullptr;
        explicit FileSizeLimit(rlim_t bytes) {
            getrlimit(RLIMIT_FSIZE, &old);
            // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
            // lets the write return an error that SQLite can report; so it is set before the limit
            // is lowered.
            old_handler = signal(SIGXFSZ, SIG_IGN);
            rlimit lower = old;
            // Just the soft limit is lowered. An ordinary process may raise that again up to the
            // hard one, which the destructor needs.
            lower.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &lower);
        }
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, old_handler);
        }
    };
    struct Case {
        const char* name;
        const char* message;  // SQLite's own words, which the error must carry
        // Breaks the next commit; the returned function repairs it.
        std::function<std::function<void()>(const std::string& path)> breaks;
    };
    const std::vector<Case> cases = {
        {"another process holds the write lock", "database is locked",
         [](const std::string& p) -> std::function<void()> {
             // Shared, because the connection has to stay open until the repair and a
             // std::function must be copyable.
             auto other = std::make_shared<RawDb>(p);
             // Takes the write lock at once, without waiting for a first write.
             other->exec("BEGIN IMMEDIATE");
             return [other] { other->exec("ROLLBACK"); };
         }},
        {"the disk is full", "disk I/O error",
         [](const std::string& p) -> std::function<void()> {
             // The limit applies to each file by itself, so it starts from the larger of the two.
             // The 16384 bytes on top leave room for a little writing, and the 400000-byte string
             // runs over it.
             auto size = std::max(fs::file_size(p), fs::file_size(p + "-wal"));
             auto limit = std::make_shared<std::optional<FileSizeLimit>>();
             // Built in place: a temporary would put the old limit back as soon as it was
             // destroyed. The repair's reset() runs the destructor at the chosen moment.
             limit->emplace(size + 16384);
             return [limit] { limit->reset(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_case();
        PrefStore store(file());
        store.set_int("old", 1);
        ASSERT_TRUE(store.commit());
        // 20 small values, the big string and the changed "old" make the 22 values of the message;
        // 21 of them have a key that starts with "frame.".
        for (int n = 0; n < 20; ++n) store.set_int("frame." + std::to_string(n), n);
        store.set_string("frame.big", std::string(400000, 'b'));
        store.set_int("old", 2);
        log_.clear();
        auto repair = c.breaks(file());
        bool committed = store.commit();
        // Repaired before anything is checked, so the checks and their own database connections do
        // not run under the broken conditions.
        repair();
        EXPECT_FALSE(committed);
        EXPECT_EQ(lines_at(log::Level::Error), 1u);
        EXPECT_TRUE(line_at(log::Level::Error, {file(), c.message, "could not save 22 changed value"}));
        EXPECT_TRUE(store.dirty());
        EXPECT_EQ(store.get_int("old", 0), 2);
        {
            RawDb reader(file());
            // Not one value may have got through, including those written before the failure;
            // memory has the new "old" while the file keeps the former.
            EXPECT_EQ(reader.number("SELECT count(*) FROM prefs WHERE key LIKE 'frame.%'"), 0);
            EXPECT_EQ(reader.number("SELECT value FROM prefs WHERE key = 'old'"), 1);
        }
        // The failed commit kept its values waiting, so the same call now writes all of them
        // without their being set again.
        EXPECT_TRUE(store.commit());
        EXPECT_FALSE(store.dirty());
        RawDb reader(file());
        EXPECT_EQ(reader.number("SELECT count(*) FROM prefs WHERE key LIKE 'frame.%'"), 21);
        EXPECT_EQ(reader.number("SELECT value FROM prefs WHERE key = 'old'"), 2);
    }
}

// Loading and saving fail apart from each other: the value is read, the new one stays in memory,
// and the file is not taken for damaged.
TEST_F(PrefStoreFailure, AReadOnlyFileStillLoadsButItsCommitsFailWithAnError) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files; the lock and disk-full cases cover this";
    {
        PrefStore store(file());
        store.set_int("k", 1);
    }
    fs::permissions(file(), fs::perms::owner_read);
    PrefStore store(file());
    EXPECT_EQ(store.get_int("k", 0), 1);
    store.set_int("k", 2);
    EXPECT_FALSE(store.commit());
    EXPECT_TRUE(line_at(log::Level::Error, {file(), "read-only", "could not save"}));
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(moved_aside().empty());
}

// ---- the game-facing functions ----

TEST_F(GamePrefs, ReadAndWriteTheCurrentStore) {
    PrefStore store(file());
    PrefStore::set_current(&store);
    prefs::set_int("Music", 1);
    prefs::set_float("Volume", 0.75f);
    prefs::set_string("Name", "Rex");
    EXPECT_EQ(store.get_int("Music", 0), 1);
    EXPECT_EQ(store.get_float("Volume", 0), 0.75f);
    EXPECT_TRUE(store.dirty());
    // Set on the store and read through prefs, the other way round from above: both work on the
    // same values, with no copy between them.
    store.set_int("Quality", 2);
    EXPECT_EQ(prefs::get_int("Quality"), 2);
    EXPECT_EQ(prefs::get_string("Name"), "Rex");
    EXPECT_TRUE(prefs::has_key("Volume"));
    EXPECT_FALSE(prefs::has_key("volume"));
    EXPECT_EQ(prefs::get_int("Absent"), 0);
    EXPECT_EQ(prefs::get_float("Absent"), 0.0f);
    EXPECT_EQ(prefs::get_string("Absent"), "");
    // Name holds a string, so reading it as an int gives the fallback here too.
    EXPECT_EQ(prefs::get_int("Name", 3), 3);
}

TEST_F(GamePrefs, WithoutAStoreReadsGiveTheFallbackAndWritesWarnOncePerKey) {
    PrefStore::set_current(nullptr);
    EXPECT_EQ(prefs::get_int("Music", 7), 7);
    EXPECT_EQ(prefs::get_float("Volume", 0.5f), 0.5f);
    EXPECT_EQ(prefs::get_string("Name", "fb"), "fb");
    EXPECT_FALSE(prefs::has_key("Music"));
    // The warned keys live for the whole process; fresh names keep repeated runs honest.
    static int run = 0;
    // The first initializer raises run and is finished before the second reads it, so both names
    // carry the same number.
    const std::string a = "NoStore.A" + std::to_string(++run), b = "NoStore.B" + std::to_string(run);
    prefs::set_int(a, 1);
    // The same key with another type brings no second warning. Together with b that makes two, and
    // the reads above add none.
    prefs::set_float(a, 2);
    prefs::set_string(b, "x");
    EXPECT_EQ(log_.count("Preference store not open: " + a + " not saved"), 1u);
    EXPECT_EQ(log_.count("Preference store not open: " + b + " not saved"), 1u);
    EXPECT_EQ(lines_at(log::Level::Warning), 2u);
}

TEST_F(GamePrefs, ADestroyedStoreIsNoLongerCurrent) {
    {
        PrefStore store("");
        store.set_int("k", 1);
        PrefStore::set_current(&store);
        EXPECT_EQ(prefs::get_int("k", 0), 1);
    }
    // Stops the test here if the pointer was left behind, since the read below would then go
    // through a destroyed store.
    ASSERT_EQ(PrefStore::current(), nullptr);
    EXPECT_EQ(prefs::get_int("k", 9), 9);
}

}  // namespace
}  // namespace gs::engine
