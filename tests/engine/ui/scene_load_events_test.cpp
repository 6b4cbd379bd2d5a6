// Scene-load events: bindings run when a load completes, filtered by the scene loaded and the one it
// replaced; on an object that outlives loads they hear every later one, and a duplicate that
// destroys itself as its scene loads hears none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Counts the loads it hears; the first of its kind survives loads, a later one destroys itself.
class LoadListener : public Component {
public:
    static inline Ref<LoadListener> kept;
    int heard = 0;
    void awake() override {
        if (!kept.get()) {
            kept = Ref<LoadListener>(this);
            scene::dont_destroy_on_load(&game_object());
        } else if (kept.get() != this) {
            scene::destroy(&game_object());
        }
    }
    void Heard() {
        ++heard;
        events().push_back(game_object().name() + " heard " + scene::active_name());
    }
    static void reflect(TypeBuilder<LoadListener>& t) { t.op("Heard", &LoadListener::Heard); }
};
GS_REGISTER(LoadListener)

std::string listening_scene(const std::string& name, const std::string& scene_name, const std::string& from) {
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "LoadListener"},
        {"type": "SceneLoadEvents", "sceneName": ")" +
           scene_name + R"(", "fromScene": ")" + from + R"(",
         "onLoaded": [{"target": "/)" +
           name + R"(:LoadListener", "op": "Heard"}]}]}]})";
}

class SceneLoadEventsTest : public AssetsTest {
protected:
    void SetUp() override {
        LoadListener::kept = {};
        events().clear();
    }
    void TearDown() override { LoadListener::kept = {}; }
    void load(const std::string& name) {
        std::string err;
        ASSERT_TRUE(engine->load_scene_now(name, &err)) << err;
        frames(1);
    }
};

TEST_F(SceneLoadEventsTest, ASurvivorHearsTheLoadsItListensForAndItsDuplicatesHearNone) {
    // The menu listens for itself replacing the level; the level and another scene hold nothing.
    scene_file("Menu", listening_scene("Listener", "Menu", "Level"));
    scene_file("Level", R"({"objects": [{"name": "Ground"}]})");
    scene_file("Other", R"({"objects": [{"name": "Sky"}]})");
    start();
    load("Menu");  // from no scene: not a return from the level
    EXPECT_EQ(events(), std::vector<std::string>{});
    load("Level");
    load("Menu");  // the return: heard once, by the survivor, though the reload brought a copy
    EXPECT_EQ(events(), std::vector<std::string>{"Listener heard Menu"});
    load("Other");
    load("Menu");  // from another scene
    load("Menu");  // the menu again
    EXPECT_EQ(LoadListener::kept->heard, 1);
    load("Level");
    load("Menu");
    EXPECT_EQ(LoadListener::kept->heard, 2);
    EXPECT_EQ(detail::all_active_components(type_of<LoadListener>()).size(), 1u);
}

TEST_F(SceneLoadEventsTest, WithoutFiltersEveryLoadIsHeardAndAnInactiveListenerHearsNothing) {
    scene_file("A", listening_scene("Listener", "", ""));
    scene_file("B", R"({"objects": []})");
    start();
    load("A");  // its own load: its objects are awake when the load completes
    load("B");
    load("B");
    EXPECT_EQ(LoadListener::kept->heard, 3);
    LoadListener::kept->game_object().get_component<SceneLoadEvents>()->set_enabled(false);
    load("B");
    EXPECT_EQ(LoadListener::kept->heard, 3);
}

}  // namespace
}  // namespace gs::testing
