// The project's model table covers every mesh the scenes and the kits name.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/models.h"

namespace gs::testing {
namespace {

TEST(ModelTable, ProjectModelsCoverEveryMeshTheScenesName) {
    engine::ModelTable table;
    table.load(std::string(GIGASTOMP_SOURCE_ASSETS) + "/models.json");
    for (const char* name :
         {"building", "tower", "tree", "trees", "soldier", "monster", "blast", "wave", "shockwave", "glow", "halo",
          "sapling", "forest", "hills", "plane", "vorrel_head", "fragment", "ruin", "patch"})
        EXPECT_TRUE(table.find(name)) << name;
    // Made of parts: a body, a head, arms, legs, a tail and spikes.
    EXPECT_GE(table.find("monster")->parts.size(), 12u);
    EXPECT_GE(table.find("soldier")->parts.size(), 5u);
}

}  // namespace
}  // namespace gs::testing
