// Autoplay over a level file that cannot be read ends at once, with the loader's error, and fails.
#include <gtest/gtest.h>

#include "app/cli/session.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

using HostileFiles = AssetsTest;

TEST_F(HostileFiles, AutoplayOverABadLevelExitsWithTheError) {
    assets.write("scenes/Gameplay.scene.json", R"({"objects": [ {"name": "A", "position": [1e999, 0, 0]} ]})");
    assets.write("scenes/order.json", R"({"scenes": ["Gameplay"]})");
    auto o = game_options();
    o.assets_dir = assets.path();
    EXPECT_EQ(cli::run_autoplay(o, {}), 1);
    EXPECT_TRUE(log.contains("Gameplay.scene.json: number overflow parsing '1e999' at line 1, column "));
}

}  // namespace
}  // namespace gs::testing
