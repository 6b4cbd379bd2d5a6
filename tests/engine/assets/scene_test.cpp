// Scene files, templates, instantiate, scene loads and the tag index.
#include <gmock/gmock.h>

#include "engine/assets/scene_loader.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Writes scene and template JSON into a temporary assets folder, loads it through the engine, and
// inspects the resulting objects by path or tag. This component is the probe: its fields cover
// object and component references, a list, a template and plain values, while its awake records
// how often it ran and what the tag index showed then. The tests write their template files before
// the load that refers to them, and start the engine before loading. The recorded names are
// static, so they outlive an engine and hold what the latest awake saw.
class Linker : public Component {
public:
    Ref<GameObject> other;
    Ref<Text> label;
    std::vector<Ref<GameObject>> list;
    Ref<GameObject> prefab;
    float speed = 1;
    int count = 0;
    bool flag = false;
    std::string note;
    Vec3 where;
    Color tint;
    int awakes = 0;
    static inline std::vector<std::string> awake_saw;  // names of tagged objects visible in awake
    void awake() override {
        ++awakes;
        // Cleared first because the vector is static: without this, names from earlier awakes and
        // earlier tests would pile up.
        awake_saw.clear();
        for (GameObject* o : scene::find_with_tag("marked")) awake_saw.push_back(o->name());
    }
    void Keep() { scene::dont_destroy_on_load(&game_object()); }
    // These strings are the keys the scene JSON uses and the names the error messages print, so
    // renaming one breaks both. "awakes" is registered as state, which is why a file that tries to
    // set it is refused with "is not settable". "Keep" becomes callable by name.
    static void reflect(TypeBuilder<Linker>& t) {
        t.field("other", &Linker::other)
            .field("label", &Linker::label)
            .field("list", &Linker::list)
            .field("prefab", &Linker::prefab)
            .field("speed", &Linker::speed)
            .field("count", &Linker::count)
            .field("flag", &Linker::flag)
            .field("note", &Linker::note)
            .field("where", &Linker::where)
            .field("tint", &Linker::tint)
            .state("awakes", &Linker::awakes)
            .op("Keep", &Linker::Keep);
    }
};
GS_REGISTER(Linker)

class SceneFiles : public AssetsTest {
protected:
    // Needs a started engine. Each call writes the same scene name, "Bad", so the caller can
    // expect "Bad.scene.json" in the returned message whatever the text was.
    std::string load_error(const std::string& text) {
        scene_file("Bad", text);
        std::string err;
        EXPECT_FALSE(engine->load_scene_now("Bad", &err));
        return err;
    }
};

// Holder comes first and points at objects that appear later, so its references can resolve only
// once those objects exist. Child sits under Target, giving it the world position (10, 0, 0) + (0,
// 1, 0) = (10, 1, 0). Hidden shares the tag but is inactive, which lets the tests tell a tag match
// from an active match.
const char* kLevel = R"({
  // comments are allowed
  "objects": [
    { "name": "Holder", "components": [ { "type": "Linker", "other": "/Target/Child", "label": "/Target/Child",
        "list": ["/Target", "/Target/Child"], "prefab": {"template": "Crate"}, "speed": 2.5, "count": 3,
        "flag": true, "note": "hi", "where": [1, 2, 3], "tint": [1, 0, 0, 0.5] } ] },
    { "name": "Target", "tag": "marked", "position": [10, 0, 0], "children": [
        { "name": "Child", "tag": "marked", "position": [0, 1, 0], "components": [ { "type": "Text", "text": "x" } ] } ] },
    { "name": "Hidden", "tag": "marked", "active": false }
  ]
})";

// The paths start at the template's own root, so every reference here is internal. That makes it
// the test data for remapping: a copy has to point at its own Lid, not the template's.
const char* kCrate = R"({ "objects": [ { "name": "Crate", "tag": "crate", "components": [
    { "type": "Linker", "other": "/Crate/Lid", "label": "/Crate/Lid", "list": ["/Crate", "/Crate/Lid"] } ],
  "children": [ { "name": "Lid", "position": [0, 0.5, 0], "components": [ { "type": "Text", "text": "lid" } ] } ] } ] })";

TEST_F(SceneFiles, LoadResolvesEveryKindOfFieldAndReference) {
    scene_file("Level", kLevel);
    assets.write("templates/Crate.template.json", kCrate);
    start();
    // A fatal assertion, since the lines below dereference what the scene should contain.
    ASSERT_TRUE(engine->load_scene_now("Level")) << engine->last_load_error();
    auto* l = scene::find("/Holder")->get_component<Linker>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->other.get(), scene::find("/Target/Child"));
    // "label" names the same path as "other", but the field's type is Ref<Text>, so it resolves to
    // the Text component on that object.
    EXPECT_EQ(l->label->text, "x");
    ASSERT_EQ(l->list.size(), 2u);
    EXPECT_EQ(l->list[0].get(), scene::find("/Target"));
    ASSERT_TRUE(l->prefab);
    EXPECT_EQ(l->prefab->name(), "Crate");
    EXPECT_FALSE(l->prefab->active_in_hierarchy()) << "templates never run";
    EXPECT_FLOAT_EQ(l->speed, 2.5f);
    EXPECT_EQ(l->count, 3);
    EXPECT_TRUE(l->flag);
    EXPECT_EQ(l->note, "hi");
    EXPECT_EQ(l->where, (Vec3{1, 2, 3}));
    EXPECT_EQ(l->tint, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(scene::find("/Target/Child")->position(), (Vec3{10, 1, 0}));
    EXPECT_EQ(scene::active_name(), "Level");
}

TEST_F(SceneFiles, EveryObjectOfALoadedSceneIsActiveBeforeTheFirstAwake) {
    scene_file("Level", kLevel);
    assets.write("templates/Crate.template.json", kCrate);
    start();
    ASSERT_TRUE(engine->load_scene_now("Level"));
    // Holder's Linker is the one that wakes, and it is first in the file. Seeing Target and Child
    // from there proves that later objects were already active and indexed. Hidden is absent
    // because it is inactive.
    EXPECT_THAT(Linker::awake_saw, ::testing::ElementsAre("Target", "Child"));
}

TEST_F(SceneFiles, FindByTagSeesActiveObjectsOnlyInSceneOrder) {
    scene_file("Level", kLevel);
    assets.write("templates/Crate.template.json", kCrate);
    start();
    ASSERT_TRUE(engine->load_scene_now("Level"));
    auto names = [] {
        std::vector<std::string> n;
        for (GameObject* o : scene::find_with_tag("marked")) n.push_back(o->name());
        return n;
    };
    EXPECT_THAT(names(), ::testing::ElementsAre("Target", "Child"));
    scene::find("/Hidden")->set_active(true);
    // Child drops out too, although its own flag is untouched, because its parent is now inactive.
    // That leaves Hidden alone in the result.
    scene::find("/Target")->set_active(false);
    EXPECT_THAT(names(), ::testing::ElementsAre("Hidden"));
    scene::find("/Target")->set_active(true);
    scene::find("/Target")->set_tag("Untagged");
    scene::find("/Target")->set_tag("marked");  // re-tagging keeps scene order
    // An index that appended on each tag change would give Child, Hidden, Target here.
    EXPECT_THAT(names(), ::testing::ElementsAre("Target", "Child", "Hidden"));
    EXPECT_EQ(scene::find_one_with_tag("marked")->name(), "Target");
    EXPECT_TRUE(scene::find_with_tag("nothing").empty());
}

TEST_F(SceneFiles, InstantiatedCopyPointsIntoItselfAndOutsideReferencesStay) {
    scene_file("Level", kLevel);
    assets.write("templates/Crate.template.json", kCrate);
    start();
    ASSERT_TRUE(engine->load_scene_now("Level"));
    GameObject* tmpl = scene::find("/Holder")->get_component<Linker>()->prefab.get();
    // Lid's offset (0, 0.5, 0) lies on the axis of the 90 degree turn, so the rotation doesn't
    // move it and it ends at x = 5 + 0 and y = 0 + 0.5. The comparisons below allow for rounding
    // in the rotation.
    GameObject* a = scene::instantiate(*tmpl, {5, 0, 0}, Quat::euler({0, 90, 0}));
    GameObject* b = scene::instantiate(*tmpl, {-5, 0, 0}, Quat{});
    auto* la = a->get_component<Linker>();
    auto* lb = b->get_component<Linker>();
    EXPECT_EQ(la->other.get(), a->find_child("Lid"));
    EXPECT_EQ(lb->other.get(), b->find_child("Lid"));
    EXPECT_EQ(la->label.get(), a->find_child("Lid")->get_component<Text>());
    EXPECT_EQ(la->list[0].get(), a);
    // The template itself never woke, so a count of one means that the copy's awake ran exactly
    // once.
    EXPECT_EQ(la->awakes, 1);
    EXPECT_TRUE(a->active_in_hierarchy());
    EXPECT_EQ(a->tag(), "crate");
    EXPECT_NEAR(a->find_child("Lid")->position().x, 5, 1e-5);
    EXPECT_NEAR(a->find_child("Lid")->position().y, 0.5, 1e-5);
    // A copy of a live scene object keeps references that point outside it.
    GameObject* holder_copy = scene::instantiate(*scene::find("/Holder"));
    EXPECT_EQ(holder_copy->get_component<Linker>()->other.get(), scene::find("/Target/Child"));
    // Just a and b count: the template carries the same tag but is inactive, and copying Holder
    // doesn't copy the template it refers to.
    EXPECT_EQ(scene::find_with_tag("crate").size(), 2u);
}

TEST_F(SceneFiles, SingleModeLoadReplacesTheSceneAndKeepsSurvivors) {
    scene_file(
        "One",
        R"({"objects": [ {"name": "Keeper", "components": [ {"type": "Linker"} ]}, {"name": "Local", "tag": "t"} ]})");
    scene_file("Two", R"({"objects": [ {"name": "Other", "tag": "t"} ]})");
    start();
    ASSERT_TRUE(engine->load_scene_now("One"));
    // Handles rather than raw pointers, so that asking about a destroyed object after the load
    // reads as empty instead of touching freed memory.
    Ref<GameObject> keeper(scene::find("/Keeper")), local(scene::find("/Local"));
    // Goes through the operation name registered in reflect. It has to happen before the load,
    // which otherwise removes Keeper along with Local.
    call_operation(*keeper->get_component<Linker>(), "Keep");
    scene::load("Two");
    EXPECT_EQ(scene::active_name(), "One") << "the load waits for the end of the frame";
    engine->run_frame();
    EXPECT_EQ(scene::active_name(), "Two");
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(local);
    EXPECT_EQ(scene::find("/Keeper"), keeper.get());
    // Local had this tag as well, so a count of one shows that its entry left the index and
    // Other's was added.
    EXPECT_EQ(scene::find_with_tag("t").size(), 1u);
    // Surviving a load doesn't wake a component again.
    EXPECT_EQ(keeper->get_component<Linker>()->awakes, 1);
}

TEST_F(SceneFiles, BadFilesNameTheFileTheObjectAndTheField) {
    assets.write("templates/Crate.template.json", kCrate);
    start();
    scene_file("Good", R"({"objects": [ {"name": "Stays"} ]})");
    // Gives the failing loads below something to preserve: each must leave this scene active and
    // its object in place.
    ASSERT_TRUE(engine->load_scene_now("Good"));
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"objects": [ {"name": "A",} ]})", "Bad.scene.json: parse error at line 1"},
        {R"({"things": []})", "expected {\"objects\": [...]}"},
        {R"({"objects": [ {"tag": "x"} ]})", "every object needs a \"name\""},
        {R"({"objects": [ {"name": "A", "colour": 1} ]})", "/A: colour: unknown key"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Nope"} ]} ]})",
         "/A: unknown component type \"Nope\""},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "sped": 1} ]} ]})",
         "/A: Linker.sped: no such field"},
        {R"({"objects": [ {"name": "A", "children": [ {"name": "B", "components": [ {"type": "Linker", "count": "3"} ]} ]} ]})",
         "/A/B: Linker.count: expected a whole number, got \"3\""},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "count": 2.5} ]} ]})",
         "Linker.count: expected a whole number"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "other": "/Nowhere"} ]} ]})",
         "/A: Linker.other: no object at \"/Nowhere\""},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "label": "/A"} ]} ]})",
         "Linker.label: \"/A\" has no Text"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "list": ["/A", 3]} ]} ]})",
         "Linker.list: [1]: expected"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "prefab": {"template": "Missing"}} ]} ]})",
         "Missing.template.json: cannot be read"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker", "awakes": 3} ]} ]})",
         "Linker.awakes: is not settable"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Linker"}, {"type": "Button", "onClick": [ {"target": "/A:Linker", "op": "Fly"} ]} ]} ]})",
         "Button.onClick: [0]: Linker has no operation \"Fly\""},
        {R"({"objects": [ {"name": "A", "position": [1, 2]} ]})", "/A: position: expected [x, y, z]"},
    };
    // The cases share one engine and run in sequence, so anything a failed load left behind would
    // also show in the cases after it.
    for (const Case& c : cases) {
        std::string err = load_error(c.text);
        // Matching a part of the message leaves the surrounding wording free, while the object
        // path, field and list index given in a case stay fixed.
        EXPECT_THAT(err, ::testing::HasSubstr(c.message)) << c.text;
        EXPECT_THAT(err, ::testing::HasSubstr("Bad.scene.json")) << c.text;
        EXPECT_EQ(scene::active_name(), "Good");
        EXPECT_NE(scene::find("/Stays"), nullptr);
        EXPECT_EQ(scene::find("/A"), nullptr) << "nothing half-built is left: " << c.text;
    }
    // No error string is passed here, and the failure is looked for in the log instead.
    EXPECT_FALSE(engine->load_scene_now("NoSuchScene"));
    EXPECT_TRUE(log.contains("Scene 'NoSuchScene' couldn't be loaded"));
}

}  // namespace
}  // namespace gs::testing
