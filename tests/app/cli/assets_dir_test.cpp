// Where the executable finds its assets with no --assets: the environment's, else its installed
// tree's data dir, else the build tree's link, judged only by the executable's own place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cli/assets_dir.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

namespace fs = std::filesystem;

TEST(AssetsDir, EachLayoutFindsItsOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> made;  // folders holding project.json
        const char* env;
        std::string expected;  // relative to the temp dir; "" when none
    };
    const Case cases[] = {
        {"installed", {"usr/share/gigastomp"}, nullptr, "usr/share/gigastomp"},
        {"build tree", {"usr/bin/assets"}, nullptr, "usr/bin/assets"},
        {"installed over a stray assets/ beside it",
         {"usr/share/gigastomp", "usr/bin/assets"},
         nullptr,
         "usr/share/gigastomp"},
        {"the environment over both", {"usr/share/gigastomp", "usr/bin/assets"}, "/elsewhere", "/elsewhere"},
        {"an empty environment is none", {"usr/bin/assets"}, "", "usr/bin/assets"},
        {"a folder without project.json is no assets", {}, nullptr, ""},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        fs::create_directories(dir.file("usr/bin"));
        fs::create_directories(dir.file("usr/share/gigastomp"));  // empty unless made below
        for (const std::string& m : c.made) {
            fs::create_directories(dir.file(m));
            std::ofstream(dir.file(m + "/project.json")) << "{}";
        }
        AssetsSearch found = find_assets_dir(dir.file("usr/bin/gigastomp"), c.env, "../share/gigastomp");
        std::string expected = c.expected.empty() || c.expected[0] == '/' ? c.expected : dir.file(c.expected);
        EXPECT_EQ(found.dir, expected) << c.name;
        if (c.expected.empty()) {
            EXPECT_EQ(found.tried,
                      (std::vector<std::string>{dir.file("usr/share/gigastomp"), dir.file("usr/bin/assets")}))
                << c.name;
        }
    }
}

TEST(AssetsDir, TheBuildsOwnExecutableFindsTheProjectsAssetsThroughItsLink) {
    // The test binary stands in the build tree beside the game's executable.
    AssetsSearch found = find_assets_dir(GIGASTOMP_EXE, nullptr, data_from_bin());
    ASSERT_FALSE(found.dir.empty());
    EXPECT_TRUE(fs::equivalent(found.dir, GIGASTOMP_SOURCE_ASSETS)) << found.dir;
    EXPECT_FALSE(executable_path().empty());
    EXPECT_TRUE(fs::equivalent(executable_path(), "/proc/self/exe"));
}

}  // namespace
}  // namespace gs::cli
