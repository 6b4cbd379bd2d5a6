// The frame gathered from the world: unknown meshes, the camera that draws, meshes fitted to their
// collider, and particles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/frame_gather.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// A model fitted to its collider, as buildings are: walls stretched onto the box, and a roof.
const std::string& fitted_models() {
    // Both statics last until the program ends, so the file stays on disk for every engine made
    // from this path. The directory comes first because the initializer of path writes into it,
    // and it does so only once.
    static TempDir dir;
    static const std::string path = [] {
        dir.write("models.json", R"({"building": {"fit": "collider", "parts": [
            {"primitive": "cube"},
            {"primitive": "cube", "position": [0, 0.51, 0], "scale": [1.04, 0.03, 1.04], "color": [0.65, 0.6, 0.6]} ]}})");
        return dir.path();
    }();
    return path;
}

// Starts its engine with the small model file above, so the building test does not depend on the
// project's own models.
class GatherTest : public EngineTest {
protected:
    GatherTest() : EngineTest(quiet_options("", fitted_models())) {}
};

TEST_F(GatherTest, UnknownMeshDrawsAMagentaCubeAndWarnsOncePerName) {
    for (int i = 0; i < 2; ++i) {
        GameObject* o = make("Odd" + std::to_string(i));
        o->add_component<Renderer>()->mesh = "no_such_model";
    }
    render::FrameDesc d;
    // The same frame is filled twice. Two meshes afterwards, not four, show that a gather replaces
    // what was there, and the second pass gives the warning a chance to repeat.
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
        // Assigning the new engine straight away would build it before the old one is destroyed,
        // so two would exist for a moment.
        engine.reset();  // one engine at a time
        engine = std::make_unique<engine::Engine>(quiet_options("", fitted_models()));
        for (size_t i = 0; i < c.cams.size(); ++i) {
            GameObject* o = make("Cam" + std::to_string(i));
            // Position and field of view both encode the index: camera 1 stands at x = 2 with 41
            // degrees. With none chosen, -1 + 1 gives x = 0, where the default camera is.
            o->set_position({static_cast<float>(i + 1), 0, 0});
            auto* cam = o->add_component<Camera>();
            cam->depth = c.cams[i].depth;
            cam->fieldOfView = 40 + static_cast<float>(i);
            cam->set_enabled(c.cams[i].enabled);
        }
        render::FrameDesc d;
        engine::gather_scene(64, 64, d);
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
    // The matrix is stored by columns: the scale is on the diagonal at 0, 5 and 10, the
    // translation at 12 to 14. The box centre is the position plus the collider's center, (10, 0,
    // 20) + (0, 6, 0) = (10, 6, 20).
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
    // If emit had taken even one number from the shared generator, its next value would differ
    // from the first of a fresh one with the same seed.
    EXPECT_EQ(engine->rng().bits(), random::Generator(77).bits()) << "the shared generator was drawn from";
    render::set_quality_level(3);
    // A tenth of a second, well within the lifetime of 2, so all 40 are still alive to be counted.
    frames(6);
    render::FrameDesc d;
    engine::gather_scene(64, 64, d);
    ASSERT_EQ(d.particles.size(), 40u);
    float spread = 0;
    for (const render::ParticleDraw& p : d.particles) spread += distance(p.position, {1, 2, 3});
    EXPECT_GT(spread / 40, 0.1f) << "they fly from where they were born";
    EXPECT_LT(spread / 40, 1.0f);
    // Low quality draws a share of them.
    render::set_quality_level(0);
    engine::gather_scene(64, 64, d);
    EXPECT_EQ(d.particles.size(), 10u);
}

TEST_F(GatherTest, AStreamGivesOffItsRateWhilePlayingTheSameParticlesEachFrameAndDrainsWhenStopped) {
    GameObject* o = make("Flames");
    o->set_position({0, 1, 10});
    auto* ps = o->add_component<ParticleSystem>();
    ps->rate = 30;
    ps->lifetime = 1;
    ps->radius = 2;
    ps->gravity = -4;  // they rise
    ps->endSize = 0.5f;
    ps->additive = true;
    render::set_quality_level(3);
    ps->play();
    frames(30);
    EXPECT_NEAR(ps->particle_count(), 15, 1) << "half a second at 30 a second";
    // That makes 1.5 s in all, longer than the lifetime of 1 s, so the count has levelled off at
    // rate times lifetime, 30 * 1.
    frames(60);
    EXPECT_NEAR(ps->particle_count(), 30, 1) << "as many are born as die, a lifetime's worth";
    EXPECT_TRUE(ps->particles().empty()) << "a stream keeps nothing per particle";

    render::FrameDesc a, b;
    engine::gather_scene(64, 64, a);
    engine::gather_scene(64, 64, b);
    ASSERT_EQ(a.particles.size(), b.particles.size());
    float highest = -1e9f, widest = 0;
    for (size_t i = 0; i < a.particles.size(); ++i) {
        EXPECT_EQ(a.particles[i].position, b.particles[i].position) << "worked out the same way each time";
        EXPECT_TRUE(a.particles[i].additive);
        highest = std::max(highest, a.particles[i].position.y);
        // Measured on the ground plane from the emitter, which stands at z = 10, so the rise does
        // not count.
        widest = std::max(widest, std::hypot(a.particles[i].position.x, a.particles[i].position.z - 10));
    }
    EXPECT_GT(highest, 2.2f) << "the older ones have risen";
    EXPECT_GT(widest, 1.0f) << "born over the emitter's radius";

    ps->stop();
    frames(30);
    EXPECT_GT(ps->particle_count(), 0) << "those out live their lifetime";
    // Now 61 frames have passed since the stop, one more than the lifetime of 60, so even the last
    // particle born is gone.
    frames(31);
    EXPECT_EQ(ps->particle_count(), 0);
    EXPECT_FALSE(ps->is_alive());
}

}  // namespace
}  // namespace gs::testing
