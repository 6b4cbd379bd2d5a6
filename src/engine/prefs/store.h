#pragma once
// The preference store behind gs::prefs: an in-memory map that the game reads and writes, and one
// SQLite file (WAL, synchronous=FULL) that receives each frame's changes in a single transaction.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace gs::engine {

/// One stored value: `type` says which of `i`, `f`, `s` holds it (the others stay zero or empty).
struct PrefValue {
    enum class Type { Int, Float, String };
    Type type = Type::Int;
    int i = 0;
    float f = 0;
    std::string s;
    bool operator==(const PrefValue&) const = default;
};

struct PrefOpenProblem;

/// How a store behaves where its users differ: the game must never wait long on the disk, a command
/// run once may wait for the lock and must not leave changes behind that it reported as unsaved.
struct PrefStoreOptions {
    /// How long a commit waits for another process's write lock before it fails.
    int lock_wait_ms = 50;
    /// After a failed commit: true keeps the changes for the next commit, false reverts them to what is stored.
    bool keep_failed = true;
    /// Claims the turn to write for the whole of each commit, so that a game committing every frame,
    /// which only checks the turn is free, stops starting transactions until this one is in. SQLite's
    /// own lock is not fair: a waiter that polls it can miss every gap of a writer that never pauses.
    bool claim_turn = false;
};

class PrefStore {
public:
    /// Opens or creates the store file ("" keeps everything in memory only); a bad file is moved aside, with a
    /// warning. A good file that cannot be written (a data dir the user may only read) is opened read-only.
    explicit PrefStore(std::string path, PrefStoreOptions options = {});
    /// Commits anything pending, then folds the log into the file and empties it, then closes the file.
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    /// The value under `key` with its type, or nothing when absent.
    std::optional<PrefValue> get(std::string_view key) const;
    /// The stored int, or `fallback` when the key is absent or holds another type.
    int get_int(std::string_view key, int fallback) const;
    /// The stored float, or `fallback` when the key is absent or holds another type.
    float get_float(std::string_view key, float fallback) const;
    /// The stored string, or `fallback` when the key is absent or holds another type.
    std::string get_string(std::string_view key, std::string_view fallback) const;
    /// Whether `key` holds a value of any type.
    bool has_key(std::string_view key) const;

    /// Stores an int under `key` (replacing a value of any type) until the next commit writes it.
    void set_int(std::string_view key, int v);
    /// Stores a float under `key` (replacing a value of any type) until the next commit writes it.
    void set_float(std::string_view key, float v);
    /// Stores a string under `key` (replacing a value of any type) until the next commit writes it.
    void set_string(std::string_view key, std::string_view v);

    /// Writes all values set since the last commit in one transaction; false (error logged, values kept) on failure.
    bool commit();
    /// Whether values are waiting for a commit.
    bool dirty() const { return !pending_.empty(); }
    /// The keys of the values waiting for a commit, in the order they were first set since the last one.
    std::vector<std::string> pending_keys() const;
    /// Puts back every value set since the last commit as it is stored (keys that were absent become absent).
    void discard_pending();
    /// Whether commits can reach a file: false for a store in memory only, one that failed to open, or one
    /// opened read-only.
    bool can_save() const { return db_ != nullptr && !read_only_; }
    /// Whether the file was opened but may only be read.
    bool read_only() const { return db_ != nullptr && read_only_; }
    /// Why the file is read-only or not open at all ("" when neither).
    const std::string& problem() const { return problem_; }
    /// All entries, sorted by key.
    std::vector<std::pair<std::string, PrefValue>> entries() const;
    /// The file given at open ("" for a store in memory only).
    const std::string& path() const { return path_; }

    /// The store the game-facing gs::prefs functions use (set by the engine; nullptr for none).
    static PrefStore* current();
    /// Makes `s` the store of gs::prefs (nullptr for none); a store clears it when destroyed.
    static void set_current(PrefStore* s);

private:
    struct Entry {
        PrefValue value;
        bool pending = false;
        std::optional<PrefValue> stored;  // while pending: what the file holds (nothing: absent)
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    Entry& slot(std::string_view key);
    bool commit_failed(const std::string& why, bool retry);
    void open();
    // The steps of opening, in order; each gives the problem it found (an empty reason when none).
    PrefOpenProblem attempt(bool read_only);
    PrefOpenProblem connect(bool read_only);
    PrefOpenProblem check_identity(bool& fresh);
    PrefOpenProblem check_integrity();
    PrefOpenProblem set_modes();
    PrefOpenProblem create_table();
    PrefOpenProblem load_rows();
    PrefOpenProblem prepare_upsert();
    void close_db(bool fold_log);

    std::string path_;
    PrefStoreOptions options_;
    Map values_;
    std::vector<Map::iterator> pending_;  // map nodes never move, and leave only through discard_pending
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    bool read_only_ = false;
    int turn_fd_ = -1;  // the store's directory: its flock is the turn to write
    std::string problem_;
};

}  // namespace gs::engine
