// The model table: what each Renderer.mesh name draws, read from assets/models.json.
#include <gtest/gtest.h>

#include "engine/graphics/frame_gather.h"
#include "engine/assets/models.h"
#include "engine/assets/scene_loader.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Loads model tables from JSON, then gathers frames from a small world and checks what would be
// drawn. The table tests call ModelTable directly, first with broken files, which must throw a
// LoadError, then with the project's own models. The gather tests run a whole engine: they make
// objects with renderers, colliders, cameras or particle systems, call gather_scene to fill a
// FrameDesc, and read its meshes, camera and particles.
TEST(ModelTable, BadEntriesFailWithTheFileTheModelAndThePart) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {R"({"a": {"parts": [{"primitive": "cone"}]}})", "model \"a\": parts[0]: primitive: expected cube"},
        {R"({"b": {"parts": []}})", "model \"b\": parts: expected a list"},
        {R"({"c": {"parts": [{"primitive": "cube", "scale": [1, 2]}]}})", "model \"c\": parts[0]: scale: expected [x, y, z]"},
        {R"({"d": {"parts": [{"primitive": "cube", "colour": [1, 1, 1]}]}})", "model \"d\": parts[0]: unknown key \"colour\""},
        {R"({"e": {"fit": "box", "parts": [{"primitive": "cube"}]}})", "model \"e\": fit: expected \"collider\""},
        {R"([1, 2])", "expected {\"NAME\""},
    };
    for (const Case& c : cases) {
        dir.write("models.json", c.text);
        engine::ModelTable table;
        dir.write("good.json", R"({"kept": {"parts": [{"primitive": "cube"}]}})");
        // The table already holds an entry when the bad file comes, so the check after the catch
        // can tell a load that changes nothing on failure from one that clears the table first.
        table.load(dir.file("good.json"));
        try {
            table.load(dir.file("models.json"));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "loaded: " << c.text;
        } catch (const engine::LoadError& e) {
            std::string what = e.what();
            // The message has to name the file as well as the place in it, since the text of the
            // entry alone does not say where it came from.
            EXPECT_NE(what.find(dir.file("models.json")), std::string::npos) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
        EXPECT_TRUE(table.find("kept")) << "a bad file leaves the table as it was";
    }
}

TEST(ModelTable, ProjectModelsCoverEveryMeshTheScenesName) {
    engine::ModelTable table;
    table.load(std::string(GIGASTOMP_SOURCE_ASSETS) + "/models.json");
    // No scene is read here: a mesh name is checked only if it stands in this list, so a new one
    // has to be added by hand.
    for (const char* name : {"building", "tower", "tree", "trees", "soldier", "monster", "fire", "blast", "wave", "shockwave",
                             "glow", "halo", "sapling", "forest", "hills", "plane", "vorrel_head", "fragment"})
        EXPECT_TRUE(table.find(name)) << name;
    // Made of parts: a body, a head, arms, legs, a tail and spikes.
    EXPECT_GE(table.find("monster")->parts.size(), 12u);
    EXPECT_GE(table.find("soldier")->parts.size(), 5u);
}

class GatherTest : public EngineTest {};

TEST_F(GatherTest, UnknownMeshDrawsAMagentaCubeAndWarnsOncePerName) {
    for (int i = 0; i < 2; ++i) {
        GameObject* o = make("Odd" + std::to_string(i));
        o->add_component<Renderer>()->mesh = "no_such_model";
    }
    render::FrameDesc d;
    // Two objects over two gathers ask for the missing model four times, yet the log may hold the
    // warning once. The frame still ends with two meshes, because each gather starts it anew.
    for (int i = 0; i < 2; ++i) engine::gather_scene(64, 64, d);
    ASSERT_EQ(d.meshes.size(), 2u);
    for (const render::MeshDraw& m : d.meshes) {
        EXPECT_EQ(m.mesh, render::Primitive::Cube);
        EXPECT_EQ(m.color, (Color{1, 0, 1, 1}));
    }
    EXPECT_EQ(log.count("No model \"no_such_model\""), 1u);
}

TEST_F(GatherTest, TheEnabledCameraOfHighestDepthDrawsAndTheLastOfEqualsWins) {
    struct Cam {
        float depth;
        bool enabled;
    };
    struct Case {
        std::vector<Cam> cams;
        int chosen;  // -1: none, the default camera
    };
    const Case cases[] = {
        {{{0, true}, {0, true}}, 1},
        {{{5, true}, {0, true}}, 0},
        {{{5, false}, {0, true}}, 1},
        {{{0, false}}, -1},
    };
    for (const Case& c : cases) {
        // The old engine goes before the new one is built, and its cameras go with it, so each
        // case sees only its own.
        engine.reset();  // one engine at a time
        engine = std::make_unique<engine::Engine>(quiet_options());
        for (size_t i = 0; i < c.cams.size(); ++i) {
            GameObject* o = make("Cam" + std::to_string(i));
            o->set_position({static_cast<float>(i + 1), 0, 0});
            auto* cam = o->add_component<Camera>();
            cam->depth = c.cams[i].depth;
            cam->fieldOfView = 40 + static_cast<float>(i);
            cam->set_enabled(c.cams[i].enabled);
        }
        render::FrameDesc d;
        engine::gather_scene(64, 64, d);
        // Camera i stands at x = i + 1, so the position tells which one was used: 1 or 2 for a
        // camera of the case, 0 for the default.
        EXPECT_EQ(d.camera.position.x, static_cast<float>(c.chosen + 1)) << "case " << (&c - cases);
        if (c.chosen >= 0) {
            EXPECT_EQ(d.camera.fov_y_degrees, 40 + c.chosen);
        }
    }
}

TEST_F(GatherTest, BuildingIsDrawnTheSizeOfItsColliderBox) {
    GameObject* b = make("House");
    b->set_position({10, 0, 20});
    auto* col = b->add_component<Collider>();
    col->size = {6, 12, 4};
    col->center = {0, 6, 0};
    b->add_component<Renderer>()->mesh = "building";
    render::FrameDesc d;
    engine::gather_scene(64, 64, d);
    ASSERT_FALSE(d.meshes.empty());
    // The first part is the walls: a unit cube stretched onto the box.
    const float* m = d.meshes[0].model.m;
    // Elements 0, 5 and 10 hold the scale, which is the collider's size because the cube has unit
    // sides. Elements 12 to 14 hold the box centre: the height is 0 from the object plus 6 from
    // the collider.
    EXPECT_FLOAT_EQ(m[0], 6);
    EXPECT_FLOAT_EQ(m[5], 12);
    EXPECT_FLOAT_EQ(m[10], 4);
    EXPECT_FLOAT_EQ(m[12], 10);
    EXPECT_FLOAT_EQ(m[13], 6);
    EXPECT_FLOAT_EQ(m[14], 20);
}

TEST_F(GatherTest, ParticlesAreDrawnFromTheirOwnSequenceAndLeaveTheGamesAlone) {
    GameObject* o = make("Sparks");
    o->set_position({1, 2, 3});
    auto* ps = o->add_component<ParticleSystem>();
    ps->lifetime = 2;
    engine->rng().reseed(77);
    ps->emit(40);
    // Compares the next number of the shared generator with the first from a new one seeded alike.
    // They agree only if emit left the shared sequence where it was.
    EXPECT_EQ(engine->rng().bits(), random::Generator(77).bits()) << "the shared generator was drawn from";
    render::set_quality_level(3);
    frames(6);
    render::FrameDesc d;
    engine::gather_scene(64, 64, d);
    ASSERT_EQ(d.particles.size(), 40u);
    float spread = 0;
    for (const render::ParticleDraw& p : d.particles) spread += distance(p.position, {1, 2, 3});
    // The mean distance from the emitter after six frames, 0.1 s: above 0.1 they have moved, below
    // 1 they have not been flung away.
    EXPECT_GT(spread / 40, 0.1f) << "they fly from where they were born";
    EXPECT_LT(spread / 40, 1.0f);
    // Low quality draws a share of them.
    render::set_quality_level(0);
    engine::gather_scene(64, 64, d);
    // The 40 particles are all still alive. The lower quality level only draws a quarter of them.
    EXPECT_EQ(d.particles.size(), 10u);
}

}  // namespace
}  // namespace gs::testing
