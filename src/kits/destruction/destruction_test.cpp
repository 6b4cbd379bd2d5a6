// The destruction kit: an exploded object hides and throws its fragments, driven at the fixed
// 60 fps step.
#include <cmath>
#include <vector>

#include "kits/destruction/destruction.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Explodes or flashes a house with one child roof, then reads components back to check what is
// hidden, how the fragments start, fade and vanish, and how the colour returns after a hit. Each
// test acts on the house and advances the engine with frames(), where 60 frames make one second.
// The kit hands back no fragments, so the fixture finds them by scanning the active scene's roots
// for rigid bodies.
class DestructionKit : public EngineTest {
protected:
    // Members initialise in declaration order, so the house must stay above the components and the
    // child made from it.
    GameObject* house = make("House");
    Renderer* look = house->add_component<Renderer>();
    Collider* wall = house->add_component<Collider>();
    Renderer* roof = make("Roof", house)->add_component<Renderer>();

    // Also called by hand after the seed test rebuilds the house, so it must work through the
    // current house and look pointers.
    void SetUp() override {
        house->set_position({5, 0, 5});
        house->set_local_scale({4, 6, 4});
        look->color = {1, 0, 0, 1};
    }
    // The house has no Rigidbody, so it is not picked up; pieces of several explosions come back
    // together.
    std::vector<GameObject*> fragments() {
        std::vector<GameObject*> out;
        for (GameObject* o : world().scene(world().active_scene()).roots)
            if (o->get_component<Rigidbody>()) out.push_back(o);
        return out;
    }
};

TEST_F(DestructionKit, ExplodingHidesTheObjectAndThrowsEightFragmentsThatGoAfterThreeSeconds) {
    destruction::explode(*house);
    EXPECT_FALSE(look->enabled());
    EXPECT_FALSE(wall->enabled());
    EXPECT_TRUE(roof->enabled()) << "only the object itself is hidden";
    EXPECT_TRUE(log.contains("Exploded /House"));

    auto pieces = fragments();
    ASSERT_EQ(pieces.size(), 8u);
    std::vector<Ref<GameObject>> refs;
    for (GameObject* f : pieces) {
        refs.emplace_back(f);
        auto* r = f->get_component<Renderer>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mesh, "fragment");
        EXPECT_EQ(r->color, look->color);
        auto* c = f->get_component<Collider>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->shape, "box");
        Vec3 size = f->lossy_scale().scaled(c->size);
        EXPECT_LT(size.x, 4);
        EXPECT_LT(size.y, 6);
        // The house measures 4 by 6 by 4, so a piece starting inside it lies at most 2, 3 and 2
        // from its centre.
        Vec3 off = f->position() - house->position();
        EXPECT_LE(std::fabs(off.x), 2);
        EXPECT_LE(std::fabs(off.y), 3);
        EXPECT_LE(std::fabs(off.z), 2);
        Vec3 v = f->get_component<Rigidbody>()->velocity;
        EXPECT_GT(v.y, 0) << "fragments fly upwards";
        // A positive horizontal dot product means the piece moves away from the centre, whichever
        // side it started on.
        EXPECT_GT(v.x * off.x + v.z * off.z, 0) << "and outwards";
    }
    frames(179);
    for (auto& r : refs) EXPECT_TRUE(r);
    frames(1);
    for (auto& r : refs) EXPECT_FALSE(r);
    EXPECT_TRUE(Ref<GameObject>(house)) << "the exploded object itself stays";
}

TEST_F(DestructionKit, TheSameSeedThrowsTheSameFragmentsAndASecondExplosionIsSafe) {
    auto throw_once = [&] {
        destruction::explode(*house);
        std::vector<Vec3> v;
        for (GameObject* f : fragments()) v.push_back(f->get_component<Rigidbody>()->velocity);
        return v;
    };
    std::vector<Vec3> first = throw_once();
    // No frame runs between the two throws, so the first eight are still in the scene and 8 + 8
    // are found.
    ASSERT_EQ(throw_once().size(), 16u) << "exploding again throws another set";

    // Destroys the old engine before the next is built. Only house and look are made again; wall
    // and roof must not be used after this.
    engine.reset();
    engine = std::make_unique<engine::Engine>(quiet_options());
    house = make("House");
    look = house->add_component<Renderer>();
    SetUp();  // the same place and size in the fresh engine
    std::vector<Vec3> again = throw_once();
    EXPECT_EQ(again, first);
}

TEST_F(DestructionKit, AnExplosionFlashesAndSmokesWhereTheObjectStoodAndItsFragmentsFadeBeforeTheyGo) {
    destruction::explode(*house);
    GameObject* cloud = scene::find("/House explosion");
    ASSERT_NE(cloud, nullptr);
    auto* fire = cloud->get_component<ParticleSystem>();
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->additive) << "the flash adds its light";
    EXPECT_GT(fire->particle_count(), 10);
    auto* smoke = cloud->child(0)->get_component<ParticleSystem>();
    ASSERT_NE(smoke, nullptr);
    EXPECT_FALSE(smoke->additive);
    EXPECT_LT(smoke->gravity, 0) << "smoke rises";
    Ref<GameObject> kept(cloud);

    std::vector<Renderer*> looks;
    for (GameObject* f : fragments()) looks.push_back(f->get_component<Renderer>());
    frames(60);
    EXPECT_EQ(fire->particle_count(), 0) << "the flash is over in a second";
    EXPECT_GT(smoke->particle_count(), 0) << "the smoke lingers";
    frames(60);
    for (Renderer* r : looks) EXPECT_EQ(r->color.a, 1) << "whole while they fly and land";
    frames(30);
    // Frame 150 is 2.5 s, halfway through a fade from 2 to 3 s; the tolerance equals three frames
    // of fading.
    for (Renderer* r : looks) EXPECT_NEAR(r->color.a, 0.5f, 0.05f) << "fading through their last second";
    frames(90);
    EXPECT_TRUE(fragments().empty());
    frames(30);
    EXPECT_FALSE(kept) << "the cloud has cleared";
}

TEST_F(DestructionKit, AStruckObjectFlashesTowardsWhiteAndGetsItsOwnColourBack) {
    destruction::flash(*house);
    EXPECT_GT(look->color.g, 0.5f) << "lit up at once";
    EXPECT_EQ(look->color.a, 1);
    frames(4);
    destruction::flash(*house);  // struck again while it flashes
    // At the default 0.15 s a flash lasts nine frames. This is frame 10, so green is still raised
    // only if the second hit restarted the moment.
    frames(6);
    EXPECT_GT(look->color.g, 0);
    frames(4);
    EXPECT_EQ(look->color, (Color{1, 0, 0, 1})) << "its own colour, not a flash's";
}

}  // namespace
}  // namespace gs::testing
