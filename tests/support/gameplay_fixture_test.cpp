// The shared scene edit: it changes the field it names and nothing else, and an edit that matches
// nothing throws instead of leaving a test to pass on an unchanged level.
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "support/gameplay_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Both objects have a Holder with a speed, and Leaf's comes after another component, so an edit
// that lands on the wrong object or component changes a value the tests compare.
const char* kScene = R"(// a comment the edit may drop
{"objects": [
  {"name": "Root", "components": [ {"type": "Holder", "speed": 1} ], "children": [
    {"name": "Leaf", "components": [ {"type": "Text", "text": "a"}, {"type": "Holder", "speed": 2, "count": 3} ]} ]}
]})";

// Parses again from disk, so the tests see what was really written; malformed JSON throws.
nlohmann::json read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str(), nullptr, true, /*ignore_comments=*/true);
}

TEST(SceneEdit, ChangesOnlyTheNamedFieldOfTheNamedComponent) {
    TempDir dir;
    dir.write("Level.scene.json", kScene);
    const std::string file = dir.file("Level.scene.json");
    edit_scene_field(file, "/Root/Leaf", "Holder", "speed", 9.5);
    nlohmann::json expected = nlohmann::json::parse(std::string(kScene), nullptr, true, true);
    // The indices spell out /Root/Leaf and its second component. Root's speed of 1 and Leaf's
    // count of 3 have to come through unchanged.
    expected["objects"][0]["children"][0]["components"][1]["speed"] = 9.5;
    EXPECT_EQ(read(file), expected);
}

TEST(SceneEdit, ThrowsNamingWhatItDidNotFind) {
    // Several cases name something that exists elsewhere in the scene: Leaf is there but not at
    // the top level, and count belongs to Leaf's Holder, not Root's. A search that strayed from
    // the path would find them and not throw.
    struct Case {
        const char* object;
        const char* type;
        const char* field;
        const char* message;
    } cases[] = {
        {"/Root/Twig", "Holder", "speed", "no object Twig there"},
        {"/Leaf", "Holder", "speed", "no object Leaf there"},
        {"/Root", "Text", "text", "the object has no such component"},
        {"/Root", "Holder", "count", "the field is not in the file"},
        {"Root", "Holder", "speed", "an object path starts with /"},
        {"", "Holder", "speed", "no object path"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("Level.scene.json", kScene);
        const std::string file = dir.file("Level.scene.json");
        try {
            edit_scene_field(file, c.object, c.type, c.field, 0);
            ADD_FAILURE() << "no error for " << c.object << ":" << c.type << "." << c.field;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.object;
            EXPECT_THAT(e.what(), ::testing::HasSubstr("Level.scene.json")) << c.object;
        }
        // Compared as parsed JSON, so this is about content and not layout.
        EXPECT_EQ(read(file), nlohmann::json::parse(std::string(kScene), nullptr, true, true))
            << "unchanged: " << c.object;
    }
}

}  // namespace
}  // namespace gs::testing
