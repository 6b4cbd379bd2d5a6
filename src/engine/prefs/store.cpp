#include "engine/prefs/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/web.h"

namespace gs::engine {

// Why opening went wrong, and whether the file itself is at fault (then it is moved aside) or only
// our access to it (then it is left alone).
struct PrefOpenProblem {
    bool file_is_bad = false;
    std::string reason;
    bool ok() const { return reason.empty(); }
};

namespace {

constexpr int kApplicationId = 0x47535450;  // "GSTP" in the file header: tells our stores from other databases
// The on-disk type codes. They are part of the file format: never renumber them.
constexpr int kTypeInt = 1;
constexpr int kTypeFloat = 2;
constexpr int kTypeString = 3;
// Folding the log into the file at close is a courtesy to the next open: it waits no longer than the
// game would wait for a commit, and a busy store simply keeps its log for its last user to fold.
constexpr int kCloseCheckpointWaitMs = 50;
constexpr int kOpenWaitMs = 1000;
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

PrefStore* g_current = nullptr;

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    int step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
    std::string text(int col) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
    }
};

bool is_damage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

PrefOpenProblem sqlite_problem(sqlite3* db) { return {is_damage(sqlite3_extended_errcode(db)), sqlite3_errmsg(db)}; }

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

off_t file_size(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

// Never lets a rename replace a file that appeared at the target in the meantime.
bool rename_noreplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE  // not in the browser's C library
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Filesystems without RENAME_NOREPLACE: the check and the rename are not atomic, but close enough.
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves the file and its journals to `<path>.bad-<N>` for the first N where none of the names is taken.
// The journals must go too: SQLite would otherwise replay (or delete) them against the fresh store.
bool move_aside(const std::string& path, std::string& moved_to, std::string& failure) {
    for (int n = 1; n < 100000; ++n) {
        std::string base = path + ".bad-" + std::to_string(n);
        bool taken = exists(base);
        for (const char* c : kCompanions) taken = taken || exists(base + c);
        if (taken) continue;
        if (exists(path) && !rename_noreplace(path, base)) {
            if (errno == EEXIST) continue;
            failure = "cannot rename it to " + base + ": " + std::strerror(errno);
            return false;
        }
        for (const char* c : kCompanions) {
            if (exists(path + c) && !rename_noreplace(path + c, base + c)) {
                failure = "cannot rename " + path + c + " to " + base + c + ": " + std::strerror(errno);
                return false;
            }
        }
        moved_to = base;
        return true;
    }
    failure = "no free name to move it to";
    return false;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Checks that the prefs table is exactly the one we create; fills `columns` with what it has otherwise.
bool table_is_ours(sqlite3* db, std::string& columns) {
    struct Column {
        const char* name;
        const char* type;
        int notnull;
        int pk;
    };
    static constexpr Column kWanted[] = {{"key", "TEXT", 1, 1}, {"type", "INTEGER", 1, 0}, {"value", "", 0, 0}};
    Stmt q(db, "PRAGMA table_info(prefs)");
    bool ok = true;
    size_t n = 0;
    while (q.step() == SQLITE_ROW) {
        std::string name = q.text(1), type = q.text(2);
        columns += (n ? ", " : "") + name + (type.empty() ? "" : " " + type);
        if (n >= std::size(kWanted)) {
            ok = false;
        } else {
            const Column& w = kWanted[n];
            ok = ok && same_word(name, w.name) && same_word(type, w.type) && sqlite3_column_int(q.s, 3) == w.notnull &&
                 sqlite3_column_int(q.s, 5) == w.pk;
        }
        ++n;
    }
    return ok && n == std::size(kWanted);
}

// SQLite's file name in URI form, for the read-only modes that only a URI can ask for.
std::string file_uri(const std::string& path, const char* query) {
    std::string out = "file:";
    for (size_t from = 0;;) {
        const size_t slash = path.find('/', from);
        out += web::percent_encode(std::string_view(path).substr(from, slash - from));
        if (slash == std::string::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out + "?" + query;
}

// SQLite takes a short foreign file for an empty database and writes over it, and it deletes the
// journals it finds beside an empty one; neither may happen to someone's file, so both are caught
// before SQLite sees the file.
PrefOpenProblem check_file(const std::string& path) {
    off_t size = file_size(path);
    if (size > 0) {
        char header[16] = {};
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) in.read(header, sizeof header);
        if (!in.is_open()) return {false, std::string("cannot read it: ") + std::strerror(errno)};
        if (in.gcount() < static_cast<std::streamsize>(sizeof header))
            return {true, "it is too short to be a database"};
        if (std::memcmp(header, "SQLite format 3", sizeof header) != 0)
            return {true, "it does not start with the SQLite file header"};
        return {};
    }
    for (const char* c : kCompanions)
        if (file_size(path + c) > 0) return {true, std::string("it is empty but has a leftover ") + path + c};
    return {};
}

// The turn to write is a flock on the store's directory: it never meets SQLite's own fcntl locks
// on the files inside, and it ends with the process that holds it. Without it (a file system that
// refuses flock) commits still work, only without the fairness.
class Turn {
public:
    Turn(int fd, bool claim, int wait_ms) : fd_(fd), claim_(claim) {
        if (fd_ < 0) return;
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (::flock(fd_, (claim_ ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
                held_ = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(wait_ms)) {
                free_ = false;
                return;
            }
            ::usleep(1000);
        }
        // Only a claim is held through the commit; a check that held on would starve the claimant.
        if (!claim_) release();
    }
    ~Turn() { release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool free() const { return free_; }

private:
    void release() {
        if (held_) ::flock(fd_, LOCK_UN);
        held_ = false;
    }
    int fd_;
    bool claim_;
    bool held_ = false;
    bool free_ = true;
};

constexpr const char* kNoReason = "SQLite opened it read-only";

std::string why_read_only(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK) != 0) return "the directory " + dir + " is not writable";
    if (::access(path.c_str(), W_OK) != 0) return "the file is not writable";
    return kNoReason;
}

}  // namespace

PrefStore* PrefStore::current() { return g_current; }
void PrefStore::set_current(PrefStore* s) { g_current = s; }

PrefStore::PrefStore(std::string path, PrefStoreOptions options) : path_(std::move(path)), options_(options) {
    pending_.reserve(64);
    open();
}

PrefStore::~PrefStore() {
    if (dirty()) commit();
    close_db(true);
    if (turn_fd_ >= 0) ::close(turn_fd_);
    if (g_current == this) g_current = nullptr;
}

void PrefStore::close_db(bool fold_log) {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    if (db_ && fold_log && !read_only_) {
        // A log left beside the file is replayed into whatever file lies there at the next open, ours or
        // not; an empty log cannot do that. Another connection still reading makes this fail harmlessly.
        sqlite3_busy_timeout(db_, kCloseCheckpointWaitMs);
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void PrefStore::open() {
    if (path_.empty()) return;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Not ours to move: it may be a directory someone made on purpose.
        problem_ = "it is not a regular file";
        log::error("Preference store ", path_, " cannot be opened (", problem_,
                   "); preferences are kept in memory only and will not be saved");
        return;
    }

    // The file as found; if it is bad, it is moved aside and a fresh file is made. If it is good but
    // cannot be written, it is opened read-only, so the values are still served.
    for (int round = 0; round < 2; ++round) {
        PrefOpenProblem problem = attempt(false);
        if (problem.ok()) {
            if (sqlite3_db_readonly(db_, "main") == 1) {
                read_only_ = true;
                problem_ = why_read_only(path_);
                log::error("Preference store ", path_, " is read-only (", problem_,
                           "): its values are read but changes cannot be saved");
            } else {
                sqlite3_busy_timeout(db_, options_.lock_wait_ms);
                std::string dir = std::filesystem::path(path_).parent_path().string();
                turn_fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            return;
        }
        values_.clear();
        close_db(false);

        if (!problem.file_is_bad && file_size(path_) > 0) {
            PrefOpenProblem ro = attempt(true);
            if (ro.ok()) {
                read_only_ = true;
                problem_ = why_read_only(path_);
                if (problem_ == kNoReason) problem_ = problem.reason;
                log::error("Preference store ", path_, " is opened read-only (", problem_,
                           "): its values are read but changes cannot be saved");
                return;
            }
            values_.clear();
            close_db(false);
            if (ro.reason != problem.reason) problem.reason += "; read-only: " + ro.reason;
        }

        std::string moved_to, failure;
        if (!problem.file_is_bad || round > 0) {
            problem_ = problem.reason;
        } else if (!move_aside(path_, moved_to, failure)) {
            problem_ = problem.reason + "; " + failure;
        } else {
            log::warning("Preference store ", path_, " is not a readable preference store (", problem.reason,
                         "); moved it to ", moved_to, " and started a fresh store");
            continue;
        }
        log::error("Preference store ", path_, " cannot be opened (", problem_,
                   "); preferences are kept in memory only and will not be saved");
        return;
    }
}

PrefOpenProblem PrefStore::attempt(bool read_only) {
    bool fresh = false;
    PrefOpenProblem p = check_file(path_);
    if (p.ok()) p = connect(read_only);
    // Read-only checks first: nothing may be written to a file before we know it is ours.
    if (p.ok()) p = check_identity(fresh);
    if (p.ok()) p = check_integrity();
    if (read_only) {
        // Nothing to set up and nothing to write through; a file without our table reads as empty.
        if (p.ok() && !fresh) p = load_rows();
        return p;
    }
    if (p.ok()) p = set_modes();
    if (p.ok() && fresh) p = create_table();
    if (p.ok()) p = load_rows();
    if (p.ok()) p = prepare_upsert();
    if (!p.ok() && db_) {
        // A checkpoint at close would write a rejected file's log into it; leave both as they are.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return p;
}

PrefOpenProblem PrefStore::connect(bool read_only) {
    auto open_as = [&](const std::string& name, int flags) -> PrefOpenProblem {
        close_db(false);
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK)
            return {false, db_ ? sqlite3_errmsg(db_) : "out of memory"};
        // Opening happens once, before the first frame: a moment's lock (another process recovering the
        // log or making the store) is waited out rather than taken for a store that cannot be written.
        sqlite3_busy_timeout(db_, std::max(options_.lock_wait_ms, kOpenWaitMs));
        return {};
    };
    if (!read_only) return open_as(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    PrefOpenProblem p = open_as(file_uri(path_, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (p.ok() && exec(db_, "PRAGMA schema_version")) return p;
    if (p.ok()) p = {false, sqlite3_errmsg(db_)};
    // A log file in WAL mode needs its shared-memory index, which a directory we cannot write may not
    // let us make. Without a log there is nothing the index would add, so the file is read as it lies.
    bool has_log = false;
    for (const char* c : kCompanions) has_log = has_log || file_size(path_ + c) > 0;
    if (has_log) {
        close_db(false);
        return {false, p.reason + " (and a log beside it holds changes that cannot be read without it)"};
    }
    return open_as(file_uri(path_, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

PrefOpenProblem PrefStore::check_identity(bool& fresh) {
    int app_id = 0;
    {
        Stmt id(db_, "PRAGMA application_id");
        if (id.step() != SQLITE_ROW) return sqlite_problem(db_);
        app_id = sqlite3_column_int(id.s, 0);
    }
    std::string others;
    bool has_prefs = false;
    {
        Stmt tables(db_,
                    "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
        int rc;
        while ((rc = tables.step()) == SQLITE_ROW) {
            std::string name = tables.text(0);
            if (name == "prefs") {
                has_prefs = true;
            } else {
                others += (others.empty() ? "" : ", ") + name;
            }
        }
        if (rc != SQLITE_DONE) return sqlite_problem(db_);
    }
    std::string columns;
    if (app_id != 0 && app_id != kApplicationId)
        return {true, "it belongs to another application (application_id " + std::to_string(app_id) + ")"};
    if (has_prefs && !table_is_ours(db_, columns)) return {true, "its prefs table has other columns (" + columns + ")"};
    if (!has_prefs && !others.empty()) return {true, "it is another database (tables: " + others + ")"};
    fresh = !has_prefs;
    return {};
}

PrefOpenProblem PrefStore::check_integrity() {
    // integrity_check, not quick_check: only it sees an index that disagrees with its table, where
    // writes to a key go to a second row that the next open does not read.
    Stmt check(db_, "PRAGMA integrity_check(1)");
    if (check.step() != SQLITE_ROW) return sqlite_problem(db_);
    std::string verdict = check.text(0);
    if (verdict == "ok") return {};
    for (char& ch : verdict) ch = ch == '\n' ? ' ' : ch;  // one log line per problem
    return {true, "damaged: " + verdict};
}

PrefOpenProblem PrefStore::set_modes() {
    {
        // Outside any transaction: the journal mode cannot change inside one.
        Stmt mode(db_, "PRAGMA journal_mode = WAL");
        if (mode.step() != SQLITE_ROW) return sqlite_problem(db_);
        if (std::string m = mode.text(0); m != "wal")
            log::warning("Preference store ", path_, " runs in journal mode ", m, " instead of wal");
    }
    if (!exec(db_, "PRAGMA synchronous = FULL")) return sqlite_problem(db_);
    return {};
}

PrefOpenProblem PrefStore::create_table() {
    // The mark and the table land together, so a store is never half made.
    bool ok = exec(db_, "BEGIN IMMEDIATE") &&
              exec(db_, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)") &&
              exec(db_, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str()) && exec(db_, "COMMIT");
    if (ok) return {};
    PrefOpenProblem p{false, sqlite3_errmsg(db_)};
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
    return p;
}

PrefOpenProblem PrefStore::load_rows() {
    values_.clear();
    Stmt rows(db_, "SELECT key, type, value FROM prefs");
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        std::string key = rows.text(0);
        int code = sqlite3_column_int(rows.s, 1);
        int kind = sqlite3_column_type(rows.s, 2);
        PrefValue v;
        const char* misfit = nullptr;
        if (sqlite3_column_type(rows.s, 0) != SQLITE_TEXT) {
            misfit = "the key is not text";
        } else if (sqlite3_column_type(rows.s, 1) != SQLITE_INTEGER ||
                   (code != kTypeInt && code != kTypeFloat && code != kTypeString)) {
            log::warning("Preference store ", path_, ": skipped key \"", key, "\" (unknown type ", rows.text(1), ")");
            continue;
        } else if (code == kTypeInt) {
            sqlite3_int64 n = sqlite3_column_int64(rows.s, 2);
            v.type = PrefValue::Type::Int;
            v.i = static_cast<int>(n);
            if (kind != SQLITE_INTEGER || n < INT_MIN || n > INT_MAX) misfit = "the value does not fit an int";
        } else if (code == kTypeFloat) {
            double d = sqlite3_column_double(rows.s, 2);
            v.type = PrefValue::Type::Float;
            if (kind == SQLITE_NULL) {
                // SQLite stores a NaN as NULL; NULL is only ever written for one.
                v.f = NAN;
            } else if ((kind != SQLITE_FLOAT && kind != SQLITE_INTEGER) ||
                       (std::isfinite(d) && std::fabs(d) > FLT_MAX)) {
                misfit = "the value does not fit a float";
            } else {
                v.f = static_cast<float>(d);
            }
        } else {
            v.type = PrefValue::Type::String;
            v.s = rows.text(2);
            if (kind != SQLITE_TEXT) misfit = "the value is not text";
        }
        if (misfit) {
            log::warning("Preference store ", path_, ": skipped key \"", key, "\" (", misfit, ")");
            continue;
        }
        values_.emplace(std::move(key), Entry{std::move(v), false, std::nullopt});
    }
    if (rc != SQLITE_DONE) return sqlite_problem(db_);
    return {};
}

PrefOpenProblem PrefStore::prepare_upsert() {
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                           -1, &upsert_, nullptr) != SQLITE_OK)
        return {false, sqlite3_errmsg(db_)};
    return {};
}

std::optional<PrefValue> PrefStore::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second.value;
}

int PrefStore::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.value.type == PrefValue::Type::Int ? it->second.value.i : fallback;
}

float PrefStore::get_float(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.value.type == PrefValue::Type::Float ? it->second.value.f : fallback;
}

std::string PrefStore::get_string(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it != values_.end() && it->second.value.type == PrefValue::Type::String) return it->second.value.s;
    return std::string(fallback);
}

bool PrefStore::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

PrefStore::Entry& PrefStore::slot(std::string_view key) {
    auto it = values_.lower_bound(key);
    bool fresh = it == values_.end() || it->first != key;
    if (fresh) it = values_.emplace_hint(it, std::string(key), Entry{});
    if (!it->second.pending) {
        it->second.pending = true;
        if (!fresh) it->second.stored = it->second.value;
        pending_.push_back(it);
    }
    return it->second;
}

void PrefStore::set_int(std::string_view key, int v) {
    PrefValue& p = slot(key).value;
    p.type = PrefValue::Type::Int;
    p.i = v;
    p.f = 0;
    p.s.clear();
}

void PrefStore::set_float(std::string_view key, float v) {
    PrefValue& p = slot(key).value;
    p.type = PrefValue::Type::Float;
    p.i = 0;
    p.f = v;
    p.s.clear();
}

void PrefStore::set_string(std::string_view key, std::string_view v) {
    PrefValue& p = slot(key).value;
    p.type = PrefValue::Type::String;
    p.i = 0;
    p.f = 0;
    p.s.assign(v);
}

void PrefStore::discard_pending() {
    for (auto it : pending_) {
        if (it->second.stored) {
            it->second.value = std::move(*it->second.stored);
            it->second.stored.reset();
            it->second.pending = false;
        } else {
            values_.erase(it);
        }
    }
    pending_.clear();
}

bool PrefStore::commit_failed(const std::string& why, bool retry) {
    std::string what = "could not save " + std::to_string(pending_.size()) + " changed value(s) (" + why + ")";
    if (!options_.keep_failed) {
        discard_pending();
        log::error("Preference store ", path_, ": ", what, "; they were not stored");
    } else if (retry) {
        log::error("Preference store ", path_, ": ", what, "; they are kept and retried at the next commit");
    } else {
        log::error("Preference store ", path_, ": ", what);
    }
    return false;
}

bool PrefStore::commit() {
    if (pending_.empty()) return true;
    if (path_.empty()) {
        for (auto it : pending_) {
            it->second.pending = false;
            it->second.stored.reset();
        }
        pending_.clear();
        return true;
    }
    if (!db_) return commit_failed("the file is not open: " + problem_, false);
    if (read_only_) return commit_failed("the store is read-only: " + problem_, false);

    Turn turn(turn_fd_, options_.claim_turn, options_.lock_wait_ms);
    if (!turn.free()) return commit_failed("another process is writing to it", true);
    bool ok = exec(db_, "BEGIN IMMEDIATE");
    for (size_t n = 0; ok && n < pending_.size(); ++n) {
        const std::string& key = pending_[n]->first;
        const PrefValue& v = pending_[n]->second.value;
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        switch (v.type) {
            case PrefValue::Type::Int:
                sqlite3_bind_int(upsert_, 2, kTypeInt);
                sqlite3_bind_int(upsert_, 3, v.i);
                break;
            case PrefValue::Type::Float:
                sqlite3_bind_int(upsert_, 2, kTypeFloat);
                sqlite3_bind_double(upsert_, 3, v.f);
                break;
            case PrefValue::Type::String:
                sqlite3_bind_int(upsert_, 2, kTypeString);
                sqlite3_bind_text(upsert_, 3, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
                break;
        }
        ok = sqlite3_step(upsert_) == SQLITE_DONE;
        sqlite3_reset(upsert_);
    }
    ok = ok && exec(db_, "COMMIT");
    sqlite3_clear_bindings(upsert_);
    if (!ok) {
        std::string message = sqlite3_errmsg(db_);
        // Some errors roll the transaction back by themselves; any that are left open must not hold the lock.
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        return commit_failed(message, true);
    }
    for (auto it : pending_) {
        it->second.pending = false;
        it->second.stored.reset();
    }
    pending_.clear();
    return true;
}

std::vector<std::string> PrefStore::pending_keys() const {
    std::vector<std::string> keys;
    keys.reserve(pending_.size());
    for (auto it : pending_) keys.push_back(it->first);
    return keys;
}

std::vector<std::pair<std::string, PrefValue>> PrefStore::entries() const {
    std::vector<std::pair<std::string, PrefValue>> out;
    out.reserve(values_.size());
    for (const auto& [key, entry] : values_) out.emplace_back(key, entry.value);
    return out;
}

}  // namespace gs::engine
