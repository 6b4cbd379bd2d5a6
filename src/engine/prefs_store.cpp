#include "engine/prefs_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/log.h"

namespace gs::engine {

namespace {

constexpr int kApplicationId = 0x47535450;  // "GSTP" in the file header: tells our stores from other databases
// The on-disk type codes. They are part of the file format: never renumber them.
constexpr int kTypeInt = 1;
constexpr int kTypeFloat = 2;
constexpr int kTypeString = 3;
// Another process (the `prefs` command) may hold the write lock for a moment; the game thread must not
// wait longer than this for it. A commit that still finds the lock taken fails and is retried next frame.
constexpr int kBusyTimeoutMs = 50;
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

// Why opening went wrong, and whether the file itself is at fault (then it is moved aside) or only
// our access to it (then it is left alone and we keep the preferences in memory).
struct OpenProblem {
    bool file_is_bad = false;
    std::string reason;
};

bool is_damage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

OpenProblem sqlite_problem(sqlite3* db) { return {is_damage(sqlite3_extended_errcode(db)), sqlite3_errmsg(db)}; }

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
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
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

}  // namespace

PrefStore* PrefStore::current() { return g_current; }
void PrefStore::set_current(PrefStore* s) { g_current = s; }

PrefStore::PrefStore(std::string path) : path_(std::move(path)) {
    pending_.reserve(64);
    open();
}

PrefStore::~PrefStore() {
    if (dirty()) commit();
    close_db();
    if (g_current == this) g_current = nullptr;
}

void PrefStore::close_db() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void PrefStore::open() {
    if (path_.empty()) return;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Not ours to move: it may be a directory someone made on purpose.
        open_error_ = "it is not a regular file";
        log::error("Preference store ", path_, " cannot be opened (", open_error_,
                   "); preferences are kept in memory only and will not be saved");
        return;
    }

    // One attempt on the file as found; if that file is bad it is moved aside and one on a fresh file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        values_.clear();
        OpenProblem problem;
        bool fresh = false;
        int app_id = 0;

        // SQLite would take a short foreign file for an empty database and write over it, and it deletes
        // the journals it finds beside an empty one; neither may happen to someone's file.
        off_t size = file_size(path_);
        if (size > 0) {
            char header[16] = {};
            std::ifstream in(path_, std::ios::binary);
            if (in.is_open()) in.read(header, sizeof header);
            if (!in.is_open()) {
                problem = {false, std::string("cannot read it: ") + std::strerror(errno)};
            } else if (in.gcount() < static_cast<std::streamsize>(sizeof header)) {
                problem = {true, "it is too short to be a database"};
            } else if (std::memcmp(header, "SQLite format 3", sizeof header) != 0) {
                problem = {true, "it does not start with the SQLite file header"};
            }
        } else {
            for (const char* c : kCompanions)
                if (file_size(path_ + c) > 0)
                    problem = {true, std::string("it is empty but has a leftover ") + path_ + c};
        }

        if (problem.reason.empty()) {
            if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK) {
                problem = {false, db_ ? sqlite3_errmsg(db_) : "out of memory"};
            }
        }
        if (problem.reason.empty()) {
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
            // Read-only checks first: nothing may be written to a file before we know it is ours.
            Stmt id(db_, "PRAGMA application_id");
            if (id.step() == SQLITE_ROW) {
                app_id = sqlite3_column_int(id.s, 0);
            } else {
                problem = sqlite_problem(db_);
            }
        }
        if (problem.reason.empty()) {
            // integrity_check, not quick_check: only it sees an index that disagrees with its table,
            // where writes to a key go to a second row that the next open does not read.
            Stmt check(db_, "PRAGMA integrity_check(1)");
            if (check.step() != SQLITE_ROW) {
                problem = sqlite_problem(db_);
            } else if (std::string verdict = check.text(0); verdict != "ok") {
                for (char& ch : verdict) ch = ch == '\n' ? ' ' : ch;  // one log line per problem
                problem = {true, "damaged: " + verdict};
            }
        }
        if (problem.reason.empty()) {
            std::string others;
            bool has_prefs = false;
            Stmt tables(
                db_, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
            int rc;
            while ((rc = tables.step()) == SQLITE_ROW) {
                std::string name = tables.text(0);
                if (name == "prefs") {
                    has_prefs = true;
                } else {
                    others += (others.empty() ? "" : ", ") + name;
                }
            }
            std::string columns;
            if (rc != SQLITE_DONE) {
                problem = sqlite_problem(db_);
            } else if (app_id != 0 && app_id != kApplicationId) {
                problem = {true, "it belongs to another application (application_id " + std::to_string(app_id) + ")"};
            } else if (has_prefs && !table_is_ours(db_, columns)) {
                problem = {true, "its prefs table has other columns (" + columns + ")"};
            } else if (!has_prefs && !others.empty()) {
                problem = {true, "it is another database (tables: " + others + ")"};
            }
            fresh = !has_prefs;
        }

        if (problem.reason.empty()) {
            // Outside any transaction: the journal mode cannot change inside one.
            Stmt mode(db_, "PRAGMA journal_mode = WAL");
            if (mode.step() != SQLITE_ROW) {
                problem = sqlite_problem(db_);
            } else if (std::string m = mode.text(0); m != "wal") {
                log::warning("Preference store ", path_, " runs in journal mode ", m, " instead of wal");
            }
        }
        if (problem.reason.empty() && !exec(db_, "PRAGMA synchronous = FULL")) problem = sqlite_problem(db_);
        if (problem.reason.empty() && fresh) {
            // The mark and the table land together, so a store is never half made.
            bool ok = exec(db_, "BEGIN IMMEDIATE") &&
                      exec(db_, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)") &&
                      exec(db_, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str()) &&
                      exec(db_, "COMMIT");
            if (!ok) {
                problem = sqlite_problem(db_);
                problem.file_is_bad = false;
            }
        }
        if (problem.reason.empty()) {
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
                    log::warning("Preference store ", path_, ": skipped key \"", key, "\" (unknown type ", rows.text(1),
                                 ")");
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
                values_.emplace(std::move(key), Entry{std::move(v), false});
            }
            if (rc != SQLITE_DONE) problem = sqlite_problem(db_);
        }
        if (problem.reason.empty() &&
            sqlite3_prepare_v2(db_,
                               "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                               -1, &upsert_, nullptr) != SQLITE_OK) {
            problem = sqlite_problem(db_);
            problem.file_is_bad = false;
        }

        if (problem.reason.empty()) {
            if (sqlite3_db_readonly(db_, "main") == 1)
                log::error("Preference store ", path_, " is read-only: changes will not be saved");
            return;
        }

        values_.clear();
        // A checkpoint at close would write a rejected file's WAL into it; leave both as they are.
        if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close_db();
        std::string moved_to, failure;
        if (!problem.file_is_bad || attempt > 0) {
            open_error_ = problem.reason;
        } else if (!move_aside(path_, moved_to, failure)) {
            open_error_ = problem.reason + "; " + failure;
        } else {
            log::warning("Preference store ", path_, " is not a readable preference store (", problem.reason,
                         "); moved it to ", moved_to, " and started a fresh store");
            continue;
        }
        log::error("Preference store ", path_, " cannot be opened (", open_error_,
                   "); preferences are kept in memory only and will not be saved");
        return;
    }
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
    if (it == values_.end() || it->first != key) it = values_.emplace_hint(it, std::string(key), Entry{});
    if (!it->second.pending) {
        it->second.pending = true;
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

bool PrefStore::commit() {
    if (pending_.empty()) return true;
    if (path_.empty()) {
        for (auto it : pending_) it->second.pending = false;
        pending_.clear();
        return true;
    }
    if (!db_) {
        log::error("Preference store ", path_, ": could not save ", pending_.size(),
                   " changed value(s) (the file is not open: ", open_error_, ")");
        return false;
    }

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
    if (!ok) {
        std::string message = sqlite3_errmsg(db_);
        // Some errors roll the transaction back by themselves; any that are left open must not hold the lock.
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        sqlite3_clear_bindings(upsert_);
        log::error("Preference store ", path_, ": could not save ", pending_.size(), " changed value(s) (", message,
                   "); they are kept and retried at the next commit");
        return false;
    }
    sqlite3_clear_bindings(upsert_);
    for (auto it : pending_) it->second.pending = false;
    pending_.clear();
    return true;
}

std::vector<std::pair<std::string, PrefValue>> PrefStore::entries() const {
    std::vector<std::pair<std::string, PrefValue>> out;
    out.reserve(values_.size());
    for (const auto& [key, entry] : values_) out.emplace_back(key, entry.value);
    return out;
}

}  // namespace gs::engine
