/*
 * Copies the whole asset tree to a temporary folder on the first call and edits one scene field
 * there, leaving the source assets untouched; later calls reuse the path.
 */
#include "support/game_fixture.h"

#include <filesystem>

#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {

const std::string& assets_without_opening() {
    static TempDir dir;
    static const std::string path = [] {
        std::string root = dir.file("assets");
        std::filesystem::copy(GIGASTOMP_SOURCE_ASSETS, root, std::filesystem::copy_options::recursive);
        edit_scene_field(root + "/scenes/Gameplay.scene.json", "/GameManager", "GameManager", "CutScenePlay", false);
        return root;
    }();
    return path;
}

}  // namespace gs::testing
