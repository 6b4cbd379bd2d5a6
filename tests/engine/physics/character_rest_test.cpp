// A character that stands still repeats its last move's outcome only while what holds it up
// stays where it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/physics.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

class CharacterRest : public EngineTest {
public:
    GameObject* ground = nullptr;
    Collider* ground_collider = nullptr;
    GameObject* hero = nullptr;
    CharacterController* cc = nullptr;
    // One frame's gravity step at 60 fps, as the motor asks for it while standing.
    const Vec3 press{0, -9.81f / 3600, 0};

    // A fresh world with the character standing on the ground.
    void stand() {
        engine.reset();
        engine = std::make_unique<engine::Engine>(quiet_options());
        ground = make("Ground");
        ground->set_position({0, -0.5f, 0});
        ground_collider = ground->add_component<Collider>();
        ground_collider->size = {40, 1, 40};
        ground_collider->set_enabled(false);
        ground_collider->set_enabled(true);
        hero = make("Hero");
        cc = hero->add_component<CharacterController>();
        cc->radius = 0.5f;
        cc->height = 2;
        frames(3);
        // Settle onto the ground, then stand.
        for (int i = 0; i < 5; ++i) cc->move(press);
    }
};

TEST_F(CharacterRest, StandingKeepsItsPlaceAndFallsOnceTheGroundChanges) {
    struct Case {
        const char* what;
        std::function<void(CharacterRest&)> change;
        float max_y;  // where the character is after a few more presses
    };
    const Case cases[] = {
        {"the ground moved away",
         [](CharacterRest& t) {
             t.ground->set_position({100, -0.5f, 0});
         },
         -0.01f},
        {"the ground switched off", [](CharacterRest& t) { t.ground_collider->set_enabled(false); }, -0.01f},
        {"the ground lowered",
         [](CharacterRest& t) {
             t.ground->set_position({0, -0.9f, 0});
         },
         -0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand();
        ASSERT_TRUE(cc->is_grounded());
        float rest_y = hero->position().y;
        ASSERT_NEAR(rest_y, 0, 0.05f);
        for (int i = 0; i < 3; ++i) {
            cc->move(press);
            EXPECT_TRUE(cc->is_grounded());
            EXPECT_EQ(hero->position().y, rest_y);
        }
        c.change(*this);
        frames(3);  // the physics step takes the change in
        for (int i = 0; i < 30; ++i) cc->move(press);
        EXPECT_LT(hero->position().y, c.max_y);
    }
}

}  // namespace
}  // namespace gs::testing
