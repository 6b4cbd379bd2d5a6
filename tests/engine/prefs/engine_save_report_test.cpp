// What the engine tells of the store's saves: commits it refused, and the values still waiting for
// one, in the order they were set; once a commit gets through, nothing waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

TEST(EngineSaveReport, RefusedCommitsAndTheValuesTheyLeftAreToldUntilOneGetsThrough) {
    TempDir dir;
    engine::LogCapture log;
    engine::Engine e(quiet_options(dir.path()));
    e.run_frame();
    EXPECT_TRUE(e.pref_save_report().all_saved());
    EXPECT_EQ(e.pref_save_report().refused_commits, 0);

    // Another process holds the store's turn to write, as a disk that refuses every write would.
    int claim = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(claim, 0);
    ASSERT_EQ(flock(claim, LOCK_EX), 0);
    e.prefs().set_int("b", 1);
    e.prefs().set_float("a", 2);
    e.prefs().set_int("b", 3);  // set again: one value waiting
    e.run_frames(4);
    engine::PrefSaveReport refused = e.pref_save_report();
    EXPECT_FALSE(refused.all_saved());
    EXPECT_EQ(refused.unsaved, (std::vector<std::string>{"b", "a"}));
    EXPECT_GE(refused.refused_commits, 2);  // retried, backing off
    close(claim);

    e.run_frames(8);
    engine::PrefSaveReport saved = e.pref_save_report();
    EXPECT_TRUE(saved.all_saved());
    EXPECT_TRUE(saved.unsaved.empty());
    EXPECT_GE(saved.refused_commits, refused.refused_commits) << "the refusals stay told";
    EXPECT_EQ(engine::PrefStore(dir.file("prefs.sqlite")).get_int("b", 0), 3);
}

}  // namespace
}  // namespace gs::testing
