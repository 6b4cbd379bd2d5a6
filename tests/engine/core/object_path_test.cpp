#include <gtest/gtest.h>

#include "engine/core/object_path.h"

namespace gs::engine {
namespace {

TEST(ObjectPath, SplitsAnObjectFromItsComponentType) {
    struct Case {
        const char* text;
        const char* object;
        const char* type;
    } cases[] = {
        {"/Canvas", "/Canvas", ""},
        {"/Canvas/Pause Panel/Button", "/Canvas/Pause Panel/Button", ""},
        {"/Audio/Music:AudioSource", "/Audio/Music", "AudioSource"},
    };
    for (const Case& c : cases) {
        auto p = parse_object_path(c.text);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->object, c.object);
        EXPECT_EQ(p->type, c.type);
    }
}

TEST(ObjectPath, RefusesWhatNamesNoObjectAndSaysWhy) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "starts with '/'"},
        {"Canvas/Pause", "starts with '/'"},
        {"/", "empty object"},
        {"/Canvas/", "empty object"},
        {"//Canvas", "empty object"},
        {"/Canvas//Pause", "empty object"},
        {"/Canvas:", "no type"},
        {"/Canvas:Image:Button", "more than one ':'"},
        {"/Canvas:Image/Pause", "'/' in its type"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(parse_object_path(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
        EXPECT_NE(why.find(std::string("\"") + c.text + "\""), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace gs::engine

// The scene loader reads references through the same parser, so a typo in a scene file is named
// with its field rather than looked up as a name that cannot exist.
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::engine {
namespace {

TEST(ObjectPathInScenes, AMalformedReferenceFailsTheLoadNamingTheField) {
    testing::TempDir assets;
    assets.write("scenes/Bad.scene.json", R"({"objects": [
        {"name": "GameManager", "components": [{"type": "GameManager", "_Disperse": "/GameManager:"}]}]})");
    auto opts = testing::quiet_options();
    opts.assets_dir = assets.path();
    Engine e(opts);
    std::string err;
    EXPECT_FALSE(e.load_scene_now("Bad", &err));
    EXPECT_NE(err.find("GameManager._Disperse"), std::string::npos) << err;
    EXPECT_NE(err.find("\"/GameManager:\" has no type after ':'"), std::string::npos) << err;
}

}  // namespace
}  // namespace gs::engine
