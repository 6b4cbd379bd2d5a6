#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {

const std::string& assets_without_opening() {
    static TempDir dir;
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::string root = dir.file("assets");
        fs::copy(GIGASTOMP_SOURCE_ASSETS, root, fs::copy_options::recursive);
        std::string scene = root + "/scenes/Gameplay.scene.json";
        std::ifstream in(scene);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        const std::string from = "\"CutScenePlay\": true", to = "\"CutScenePlay\": false";
        if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
        std::ofstream(scene) << text;
        return root;
    }();
    return path;
}

}  // namespace gs::testing
