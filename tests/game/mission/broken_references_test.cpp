// A level whose mission controller has a reference left empty: the error the game logs when it
// reaches that reference names the object, the behaviour and the field, and play goes on.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/reflect.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BrokenReferences, AnEmptyReferenceOfTheMissionControllerIsNamedWhereverItIsReached) {
    struct Case {
        const char* setting;  // the controller's line in the level file, set to null
        std::function<void(GameManager&, engine::Engine&)> reach;
        std::string expected;
    } cases[] = {
        {R"("MusicAudio": "/Audio/Music")", [](GameManager&, engine::Engine&) {},
         "Exception in /GameManager:GameManager.start: unassigned reference in /GameManager:GameManager.MusicAudio"},
        {R"("CompletePanel": "/Canvas/CompletePanel")",
         [](GameManager& gm, engine::Engine&) { call_operation(gm, "GameComplete"); },
         "Exception in /GameManager:GameManager.GameComplete: unassigned reference in "
         "/GameManager:GameManager.CompletePanel"},
        // The monster's death reaches the fail panel from a routine of the monster's own health.
        {R"("FailPanel": "/Canvas/FailPanel")",
         [](GameManager& gm, engine::Engine& e) {
             gm.TpsPlayer->get_component<CharacterHealth>()->apply_damage(1e6f);
             e.run_frames(5 * 60);
         },
         "unassigned reference in /GameManager:GameManager.FailPanel"},
    };
    for (const Case& c : cases) {
        TempDir assets;
        std::filesystem::copy(assets_without_opening(), assets.path(), std::filesystem::copy_options::recursive);
        std::string level = read(assets.file("scenes/Gameplay.scene.json"));
        size_t at = level.find(c.setting);
        ASSERT_NE(at, std::string::npos) << c.setting;
        std::string field(c.setting, std::string_view(c.setting).find(':') + 1);
        level.replace(at, std::string_view(c.setting).size(), field + " null");
        assets.write("scenes/Gameplay.scene.json", level);

        engine::LogCapture log;
        auto o = game_options();
        o.assets_dir = assets.path();
        engine::Engine e(o);
        ASSERT_TRUE(e.load_scene_now("Gameplay")) << e.last_load_error();
        e.run_frame();
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr) << c.setting;
        c.reach(*gm, e);
        EXPECT_TRUE(log.contains(c.expected)) << c.setting;
        e.run_frames(2);
        EXPECT_EQ(GameManager::instance.get(), gm) << "the level plays on";
    }
}

}  // namespace
}  // namespace gs::testing
