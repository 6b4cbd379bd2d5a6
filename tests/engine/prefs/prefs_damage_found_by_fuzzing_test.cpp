// A store whose table and key index disagree (a key changed in the table, not in the index) reads
// fine, but every write to that key lands in a second row that the next open does not see: the
// file is damaged and must be moved aside like any other damage.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "support/temp_dir.h"

namespace gs::engine {
namespace {

int pragma_int(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    int out = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

TEST(PrefStoreDamage, AKeyIndexThatDisagreesWithTheTableIsDamage) {
    testing::TempDir dir;
    std::string file = dir.file("prefs.sqlite");
    {
        PrefStore s(file);
        s.set_int("Level", 3);
        s.set_float("MusicVolume", 0.5f);
        ASSERT_TRUE(s.commit());
    }
    // Change the key's bytes in the table's page only; the index still holds "Level".
    int page_size = pragma_int(file, "PRAGMA page_size");
    int table_page = pragma_int(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'prefs'");
    ASSERT_GT(page_size, 0);
    ASSERT_GT(table_page, 0);
    std::string bytes = gs::testing::read_file(file);
    size_t from = static_cast<size_t>(table_page - 1) * static_cast<size_t>(page_size);
    size_t at = bytes.find("Level", from);
    ASSERT_LT(at, from + static_cast<size_t>(page_size)) << "the key is in the table's page";
    bytes[at + 1] = 'X';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    LogCapture log;
    {
        PrefStore s(file);
        EXPECT_FALSE(s.has_key("LXvel")) << "a damaged file is not read as the store";
        s.set_string("LXvel", "changed");
        ASSERT_TRUE(s.commit());
    }
    EXPECT_TRUE(std::filesystem::exists(file + ".bad-1")) << "the damaged file is kept aside";
    PrefStore again(file);
    EXPECT_EQ(again.get_string("LXvel", ""), "changed") << "what was committed reads back";
}

}  // namespace
}  // namespace gs::engine
