// Hostile scene, template and project files: each fails with the file and the place named, leaves
// nothing behind, and never crashes or blocks.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/scene_loader.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

using ::testing::HasSubstr;

// A component with one field for each kind of value under test: a whole number, a float and a
// template reference. Its two operations take an int and a float, so a button's binding argument
// can be checked against either range.
class HostileProbe : public Component {
public:
    int count = 0;
    float speed = 0;
    // Filled from {"template": NAME} in a scene or template, which lets one template pull in the
    // next.
    Ref<GameObject> prefab;
    // Empty, like Scale: the tests check how a binding is loaded and do not press the button.
    void Step(int) {}
    void Scale(float) {}
    static void reflect(TypeBuilder<HostileProbe>& t) {
        // These names are the keys the JSON texts below use, and the ones error messages show, as
        // in HostileProbe.count.
        t.field("count", &HostileProbe::count)
            .field("speed", &HostileProbe::speed)
            .field("prefab", &HostileProbe::prefab)
            .op("Step", &HostileProbe::Step)
            .op("Scale", &HostileProbe::Scale);
    }
};
GS_REGISTER(HostileProbe)

std::string repeat(const std::string& s, int n) {
    std::string out;
    // `n` may be 0 but not negative, since the cast would turn that into an enormous size.
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `depth` objects, each the only child of the one before.
std::string nested_objects(int depth) {
    // Opens depth - 1 objects, puts a childless one in the middle and closes the rest. `depth`
    // must be at least 1. It makes 2 * depth + 1 JSON levels, so 101 objects are 203 levels:
    // within the 256 for JSON, and the limit of 100 objects is what refuses them.
    return R"({"objects": [)" + repeat(R"({"name": "N", "children": [)", depth - 1) + R"({"name": "N"})" +
           repeat("]}", depth - 1) + "]}";
}

std::string probe_scene(const std::string& component_fields) {
    return R"({"objects": [ {"name": "A", "components": [ {"type": "HostileProbe", )" + component_fields + "} ]} ]}";
}

class HostileFiles : public AssetsTest {
protected:
    // Loads `Bad` over a good scene and checks that the failure changed nothing.
    std::string load_error(const std::string& text) {
        scene_file("Bad", text);
        return load_error_of("Bad");
    }
    std::string load_error_of(const std::string& name) {
        // The first call in a test starts the engine with a good scene; later calls reuse it. Each
        // bad file is thus loaded over a running scene, and one failure must leave the engine fit
        // for the next.
        if (!engine) {
            scene_file("Good", R"({"objects": [ {"name": "Stays"} ]})");
            start();
            EXPECT_TRUE(engine->load_scene_now("Good"));
        }
        // Taken just before the attempt, so objects created and then not removed would show as a
        // difference.
        size_t objects = engine->world().object_count();
        std::string err;
        EXPECT_FALSE(engine->load_scene_now(name, &err));
        // The old scene must still be the active one, so it cannot be torn down until the new file
        // has proved good.
        EXPECT_EQ(scene::active_name(), "Good");
        EXPECT_EQ(engine->world().object_count(), objects) << "nothing half-built is left";
        EXPECT_THAT(err, HasSubstr(name + ".scene.json: "));
        return err;
    }
};

// Two limits are at work: 256 levels of JSON, enforced while parsing and reported with line and
// column, and 100 levels of objects, reported with the place in the scene. 50000 nested objects
// meet the first, 101 the second.
TEST_F(HostileFiles, DeepNestingIsRefusedWithItsPlace) {
    struct Case {
        std::string name, text, message;
    } cases[] = {
        {"100000 open brackets in a field", probe_scene(R"("count": )" + repeat("[", 100000)),
         "nested deeper than 256 levels at line 1, column "},
        {"100000 closed brackets in a field", probe_scene(R"("count": )" + repeat("[", 100000) + repeat("]", 100000)),
         "nested deeper than 256 levels at line 1, column "},
        {"deep objects in a field on a later line",
         "\n\n" + probe_scene(R"("count": )" + repeat(R"({"a": )", 1000) + "1" + repeat("}", 1000)),
         "nested deeper than 256 levels at line 3, column "},
        {"50000 objects through children", nested_objects(50000), "nested deeper than 256 levels"},
        {"objects one level deeper than allowed", nested_objects(engine::kMaxObjectDepth + 1),
         ": children: objects nested deeper than 100 levels"},
    };
    for (const Case& c : cases) EXPECT_THAT(load_error(c.text), HasSubstr(c.message)) << c.name;
    // The exact column: the bracket that goes one level too deep (five levels stand above the field).
    std::string text = probe_scene(R"("count": )" + repeat("[", 300));
    // `"count": ` is 9 characters long, so find() + 9 is the first bracket, at level 6. The
    // bracket 251 places further on is level 257, the first one refused. `refused` counts from 0
    // and columns from 1, hence the + 1 below.
    size_t refused = text.find(R"("count": )") + 9 + static_cast<size_t>(engine::kMaxJsonDepth - 5);
    EXPECT_THAT(load_error(text), HasSubstr("at line 1, column " + std::to_string(refused + 1)));
}

// The other side of the limit: exactly the allowed depth loads whole, so the check is not off by
// one.
TEST_F(HostileFiles, ObjectsAsDeepAsAllowedLoad) {
    scene_file("Deep", nested_objects(engine::kMaxObjectDepth));
    start();
    ASSERT_TRUE(engine->load_scene_now("Deep")) << engine->last_load_error();
    // Each object has a single child called N, so /N repeated 100 times leads to the innermost
    // one.
    std::string path = repeat("/N", engine::kMaxObjectDepth);
    ASSERT_NE(scene::find(path), nullptr);
    EXPECT_EQ(scene::find(path)->child_count(), 0u);
    // One object for each level, with none lost or made twice.
    EXPECT_EQ(engine->world().object_count(), static_cast<size_t>(engine::kMaxObjectDepth));
}

// Errors come from two stages. 1e999 fits no double, so the parser refuses it by line and column.
// The others parse well and fail against the field's type, named by object path: 1e39 is above a
// float's 3.4e38, and 2147483648 is one above the largest int. Cut down silently, 4294967296 would
// become layer 0 and 18446744073709551615 would become -1.
TEST_F(HostileFiles, NumbersOutsideTheFieldsRangeAreErrorsWithTheirPlace) {
    struct Case {
        // A part of the error is enough for a match, so some entries leave out the column or the
        // object path.
        std::string text, message;
    } cases[] = {
        {"{\"objects\": [ {\"name\": \"A\",\n  \"position\": [1e999, 0, 0]} ]}",
         "number overflow parsing '1e999' at line 2, column 16"},
        {probe_scene(R"("speed": -1e999)"), "number overflow parsing '-1e999' at line 1, column "},
        {probe_scene(R"("speed": 1e39)"), "/A: HostileProbe.speed: number out of range, got 1e+39"},
        {probe_scene(R"("count": 2147483648)"), "/A: HostileProbe.count: whole number out of range"},
        {probe_scene(R"("count": -2147483649)"), "HostileProbe.count: whole number out of range"},
        {probe_scene(R"("count": 18446744073709551615)"), "HostileProbe.count: whole number out of range"},
        {probe_scene(R"("count": 1e300)"), "HostileProbe.count: whole number out of range"},
        {R"({"objects": [ {"name": "A", "position": [0, 1e39, 0]} ]})", "/A: position: number out of range"},
        {R"({"objects": [ {"name": "A", "layer": 4294967296} ]})", "/A: layer: whole number out of range"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "HostileProbe"}, {"type": "Button", "onClick": [
            {"target": "/A:HostileProbe", "op": "Step", "arg": 2.5} ]} ]} ]})",
         "Button.onClick: [0]: binding arg: expected a whole number, got 2.5"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "HostileProbe"}, {"type": "Button", "onClick": [
            {"target": "/A:HostileProbe", "op": "Step", "arg": 3000000000} ]} ]} ]})",
         "binding arg: whole number out of range"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "HostileProbe"}, {"type": "Button", "onClick": [
            {"target": "/A:HostileProbe", "op": "Scale", "arg": 1e300} ]} ]} ]})",
         "binding arg: number out of range"},
    };
    for (const Case& c : cases) EXPECT_THAT(load_error(c.text), HasSubstr(c.message)) << c.text;
}

TEST_F(HostileFiles, NumbersAtTheEdgesOfTheRangeLoad) {
    // 7.0 is accepted for Step because it has no fraction, where 2.5 is refused. 3000000000 is too
    // large for Step's int but fits Scale's float, so the range depends on the operation and not
    // on the binding.
    scene_file("Edges", R"({"objects": [ {"name": "A", "layer": -2147483648, "components": [
        {"type": "HostileProbe", "count": 2147483647, "speed": -3.4e38},
        {"type": "Button", "onClick": [ {"target": "/A:HostileProbe", "op": "Step", "arg": 7.0},
                                        {"target": "/A:HostileProbe", "op": "Scale", "arg": 3000000000} ]} ]} ]})");
    start();
    ASSERT_TRUE(engine->load_scene_now("Edges")) << engine->last_load_error();
    auto* p = scene::find("/A")->get_component<HostileProbe>();
    EXPECT_EQ(p->count, 2147483647);
    EXPECT_FLOAT_EQ(p->speed, -3.4e38f);
    // The lowest int must survive unchanged, which a check on the absolute value would get wrong.
    EXPECT_EQ(scene::find("/A")->layer(), -2147483648);
}

TEST_F(HostileFiles, WhatIsNotARegularFileIsNamedForWhatItIs) {
    // Has a scene file's name but is a directory, so a test for mere existence would let it
    // through.
    std::filesystem::create_directories(assets.file("scenes/Folder.scene.json"));
    EXPECT_THAT(load_error_of("Folder"), HasSubstr("is a directory, not a file"));
    // Opening a pipe for reading waits until someone writes, so the kind of file has to be looked
    // at before it is opened. If that order were lost, this test would hang.
    ASSERT_EQ(mkfifo(assets.file("scenes/Pipe.scene.json").c_str(), 0600), 0);
    EXPECT_THAT(load_error_of("Pipe"), HasSubstr("is not a regular file"));  // and does not wait for a writer
    { std::ofstream(assets.file("scenes/Huge.scene.json")) << R"({"objects": [] })"; }
    // Grows the file to one byte above the limit. What was written at its start is a valid scene,
    // so the size alone is the reason to refuse it.
    std::filesystem::resize_file(assets.file("scenes/Huge.scene.json"), engine::kMaxFileBytes + 1);
    EXPECT_THAT(load_error_of("Huge"),
                HasSubstr("is larger than " + std::to_string(engine::kMaxFileBytes >> 20) + " MiB"));
    // The same check must guard templates. Here the message carries the field that asked for the
    // template first, and then the template's own path.
    std::filesystem::create_directories(assets.file("templates/Box.template.json"));
    EXPECT_THAT(load_error(probe_scene(R"("prefab": {"template": "Box"})")),
                HasSubstr("HostileProbe.prefab: " + assets.file("templates/Box.template.json") + ": is a directory"));
}

TEST_F(HostileFiles, TemplateNamesAndChainsAreBounded) {
    // T0 uses T1, which uses T2, and so on: one call-stack level each while they load.
    int chain = engine::kMaxTemplateNesting + 5;
    // Writes T0 to T36, 37 templates for a limit of 32. The last one has no component, which ends
    // the chain.
    for (int i = 0; i < chain; ++i) {
        std::string next = i + 1 < chain ? R"(, "components": [ {"type": "HostileProbe", "prefab": {"template": "T)" +
                                               std::to_string(i + 1) + R"("}} ])"
                                         : "";
        assets.write("templates/T" + std::to_string(i) + ".template.json",
                     R"({"objects": [ {"name": "T")" + next + "} ]}");
    }
    // Contains itself, which must be reported as such and not as a chain that is too deep.
    assets.write(
        "templates/Loop.template.json",
        R"({"objects": [ {"name": "L", "components": [ {"type": "HostileProbe", "prefab": {"template": "Loop"}} ]} ]})");
    // Exists just above the templates folder, where "../Outside" would lead, so the refusal has to
    // come from the name and not from a missing file.
    assets.write("Outside.template.json", R"({"objects": [ {"name": "O"} ]})");
    // Gives the field text for a scene that uses template T<i>, and so the chain from there to
    // T36.
    auto from = [](int i) { return R"("prefab": {"template": "T)" + std::to_string(i) + R"("})"; };
    struct Case {
        std::string fields, message;
    } cases[] = {
        {from(0), "templates nested deeper than 32 levels"},
        {from(chain - engine::kMaxTemplateNesting - 1), "templates nested deeper than 32 levels"},
        {R"("prefab": {"template": "Loop"})", "template \"Loop\" contains itself"},
        {R"("prefab": {"template": "../Outside"})", "a template name is a plain file name"},
        {R"("prefab": {"template": ".hidden"})", "a template name is a plain file name"},
        {R"("prefab": {"template": ""})", "a template name is a plain file name"},
    };
    // T0 starts a chain of 37 and T4 one of 33, a single template too many; both are refused.
    for (const Case& c : cases) EXPECT_THAT(load_error(probe_scene(c.fields)), HasSubstr(c.message)) << c.fields;
    // T5 to T36 are exactly 32, the longest chain allowed.
    scene_file("AtTheLimit", probe_scene(from(chain - engine::kMaxTemplateNesting)));
    ASSERT_TRUE(engine->load_scene_now("AtTheLimit")) << engine->last_load_error();
    GameObject* t = scene::find("/A")->get_component<HostileProbe>()->prefab.get();
    int length = 0;
    // Follows each template's reference to the next one. The last has no HostileProbe, which gives
    // null and ends the walk; the count shows that the whole chain was loaded, not cut off at some
    // depth.
    for (; t; t = t->get_component<HostileProbe>() ? t->get_component<HostileProbe>()->prefab.get() : nullptr) ++length;
    EXPECT_EQ(length, engine::kMaxTemplateNesting);
}

// Neither file may keep the engine from starting: the error goes to the log and the engine goes on
// without that file's settings. Places are exact here: in a line of brackets, column 257 is the
// first beyond 256 levels.
TEST_F(HostileFiles, ProjectAndSceneOrderFilesReportTheFileAndThePlace) {
    struct Case {
        std::string name, project, order, message;
    } cases[] = {
        {"overflow in project", R"({"identifier": "x.y",
  "version": 1e999})",
         R"({"scenes": ["A"]})", "project.json: number overflow parsing '1e999' at line 2, column 14"},
        {"deep project", repeat("[", 100000), R"({"scenes": ["A"]})",
         "project.json: nested deeper than 256 levels at line 1, column 257"},
        {"project of the wrong shape", R"(["identifier"])", R"({"scenes": ["A"]})",
         "project.json: expected {\"identifier\""},
        {"project field of the wrong type", R"({"identifier": 5})", R"({"scenes": ["A"]})",
         "project.json: identifier: expected a text"},
        {"overflow in order", "{}", R"({"scenes": [1e999]})",
         "order.json: number overflow parsing '1e999' at line 1, column 13"},
        {"deep order", "{}", R"({"scenes": )" + repeat("[", 100000), "order.json: nested deeper than 256 levels"},
        {"order entry not a name", "{}", R"({"scenes": ["A", ["B"]]})", "order.json: scenes[1]: expected a scene name"},
        {"order of the wrong shape", "{}", R"({"scenes": "A"})", "order.json: expected {\"scenes\": [NAME, ...]}"},
    };
    for (const Case& c : cases) {
        // A folder and an engine for each case, so nothing read earlier can hide a failure.
        TempDir dir;
        dir.write("project.json", c.project);
        dir.write("scenes/order.json", c.order);
        // Stands before the engine so that messages logged during its construction are caught too.
        engine::LogCapture capture;
        auto o = quiet_options();
        o.assets_dir = dir.path();
        engine::Engine e(o);
        std::vector<std::string> order = e.scene_order();
        EXPECT_TRUE(capture.contains(c.message)) << c.name;
        // The start of the message tells which of the two files is the bad one, and so which of
        // them must still work.
        if (c.message.starts_with("project.json")) {
            EXPECT_EQ(e.project().identifier, engine::ProjectSettings{}.identifier)
                << "a bad file changes nothing: " << c.name;
            // A bad project file must not take the scene order down with it.
            EXPECT_THAT(order, ::testing::ElementsAre("A")) << c.name;
        } else {
            // One bad entry drops the whole list: for ["A", ["B"]] not even "A" is kept, so a game
            // does not run with half an order.
            EXPECT_TRUE(order.empty()) << c.name;
        }
    }
    TempDir dir;
    // Now both files are directories at once. Each must be reported with its full path, so the
    // first failure must not stop the second file from being looked at.
    std::filesystem::create_directories(dir.file("project.json"));
    std::filesystem::create_directories(dir.file("scenes/order.json"));
    engine::LogCapture capture;
    auto o = quiet_options();
    o.assets_dir = dir.path();
    engine::Engine e(o);
    EXPECT_TRUE(e.scene_order().empty());
    EXPECT_TRUE(capture.contains(dir.file("project.json") + ": is a directory, not a file"));
    EXPECT_TRUE(capture.contains(dir.file("scenes/order.json") + ": is a directory, not a file"));
}

}  // namespace
}  // namespace gs::testing
