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

class PrefStore {
public:
    /// Opens or creates the store file ("" keeps everything in memory only); a bad file is moved aside, with a warning.
    explicit PrefStore(std::string path);
    /// Commits anything pending, then closes the file.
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
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    Entry& slot(std::string_view key);
    void open();
    void close_db();

    std::string path_;
    Map values_;
    std::vector<Map::iterator> pending_;  // map nodes never move or go away, so iterators stay valid
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::string open_error_;  // why there is no file when a path was given
};

}  // namespace gs::engine
