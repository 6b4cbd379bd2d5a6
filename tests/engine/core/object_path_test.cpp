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
#include "platform/reflect.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::engine {
namespace {

// A behaviour that holds a component of any type, as a game's controller holds its helpers.
class ComponentHolder : public Component {
public:
    Ref<Component> _Helper;
    static void reflect(TypeBuilder<ComponentHolder>& t) { t.field("_Helper", &ComponentHolder::_Helper); }
};
GS_REGISTER(ComponentHolder)

TEST(ObjectPathInScenes, AMalformedReferenceFailsTheLoadNamingTheField) {
    testing::TempDir assets;
    assets.write("scenes/Bad.scene.json", R"({"objects": [
        {"name": "Manager", "components": [{"type": "ComponentHolder", "_Helper": "/Manager:"}]}]})");
    Engine e(testing::quiet_options("", assets.path()));
    std::string err;
    EXPECT_FALSE(e.load_scene_now("Bad", &err));
    EXPECT_NE(err.find("ComponentHolder._Helper"), std::string::npos) << err;
    EXPECT_NE(err.find("\"/Manager:\" has no type after ':'"), std::string::npos) << err;
}

}  // namespace
}  // namespace gs::engine
