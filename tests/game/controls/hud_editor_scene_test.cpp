// The editor's list of controls in a scene file: each entry an object naming its live control, its
// copy and its default place; a wrong entry fails the load with its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "game/controls/UICustomization.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

using ::testing::HasSubstr;

// The entry is pasted in as raw JSON, as the sole element of uiButtons, so a wrong entry reaches
// the loader exactly as the test wrote it. Live and Copy stand at the root of the scene, which is
// why entries name them as /Live and /Copy, with the component's type after the colon.
std::string scene_with(const std::string& entry) {
    return R"({"objects": [
        {"name": "Live", "components": [{"type": "RectTransform"}]},
        {"name": "Copy", "components": [{"type": "RectTransform"}]},
        {"name": "Editor", "components": [{"type": "UICustomization", "uiButtons": [)" +
           entry + R"(]}]}]})";
}

class EditorSceneFile : public AssetsTest {};

TEST_F(EditorSceneFile, AnEntryNamesItsLiveControlItsCopyAndItsDefaultPlace) {
    // Three different numbers, one of them negative, would show a swapped axis or a lost sign.
    scene_file("S", scene_with(R"({"controllButton": "/Live:RectTransform", "dragableButton": "/Copy:RectTransform",
                                  "vectorPosition": [12, -34, 5]})"));
    start();
    ASSERT_TRUE(engine->load_scene_now("S")) << engine->last_load_error();
    UICustomization* u = UICustomization::Instance.get();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->uiButtons.size(), 1u);
    // Addresses are compared, so the reference has to lead to the very object in the loaded scene.
    EXPECT_EQ(&u->uiButtons[0].controllButton->game_object(), scene::find("/Live"));
    EXPECT_EQ(&u->uiButtons[0].dragableButton->game_object(), scene::find("/Copy"));
    EXPECT_EQ(u->uiButtons[0].vectorPosition.x, 12);
    EXPECT_EQ(u->uiButtons[0].vectorPosition.y, -34);
    EXPECT_EQ(u->uiButtons[0].vectorPosition.z, 5);
}

TEST_F(EditorSceneFile, AWrongEntryFailsTheLoadNamingTheFieldAndTheEntry) {
    // Each entry is wrong in one way only: a field left out, a field too many, a path that leads
    // nowhere, and the right three values given as an array instead of an object.
    const struct {
        const char* entry;
        const char* said;
    } cases[] = {
        {R"({"controllButton": "/Live:RectTransform", "dragableButton": "/Copy:RectTransform"})",
         "missing field \"vectorPosition\""},
        {R"({"controllButton": "/Live:RectTransform", "dragableButton": "/Copy:RectTransform", "vectorPosition": [0, 0, 0],
             "colour": 1})",
         "unknown field \"colour\""},
        {R"({"controllButton": "/Nowhere:RectTransform", "dragableButton": "/Copy:RectTransform", "vectorPosition": [0, 0, 0]})",
         "controllButton: no object at \"/Nowhere\""},
        {R"(["/Live:RectTransform", "/Copy:RectTransform", [0, 0, 0]])", "expected an object with 3 fields"},
    };
    // One engine serves all the cases, and the file "Bad" is rewritten before each load, so a
    // failed load must not spoil the next one.
    start();
    for (const auto& c : cases) {
        scene_file("Bad", scene_with(c.entry));
        std::string err;
        EXPECT_FALSE(engine->load_scene_now("Bad", &err)) << c.entry;
        // The message has to hold the list's name, the entry's index and the reason; their order
        // is left open.
        EXPECT_THAT(err, HasSubstr("uiButtons")) << err;
        EXPECT_THAT(err, HasSubstr("[0]")) << err;
        EXPECT_THAT(err, HasSubstr(c.said)) << err;
    }
}

}  // namespace
}  // namespace gs::testing
