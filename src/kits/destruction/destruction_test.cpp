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

class DestructionKit : public EngineTest {
protected:
    GameObject* house = make("House");
    Renderer* look = house->add_component<Renderer>();
    Collider* wall = house->add_component<Collider>();
    Renderer* roof = make("Roof", house)->add_component<Renderer>();

    void SetUp() override {
        house->set_position({5, 0, 5});
        house->set_local_scale({4, 6, 4});
        look->color = {1, 0, 0, 1};
    }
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
        Vec3 off = f->position() - house->position();
        EXPECT_LE(std::fabs(off.x), 2);
        EXPECT_LE(std::fabs(off.y), 3);
        EXPECT_LE(std::fabs(off.z), 2);
        Vec3 v = f->get_component<Rigidbody>()->velocity;
        EXPECT_GT(v.y, 0) << "fragments fly upwards";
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
    ASSERT_EQ(throw_once().size(), 16u) << "exploding again throws another set";

    engine.reset();
    engine = std::make_unique<engine::Engine>(quiet_options());
    house = make("House");
    look = house->add_component<Renderer>();
    SetUp();  // the same place and size in the fresh engine
    std::vector<Vec3> again = throw_once();
    EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace gs::testing
