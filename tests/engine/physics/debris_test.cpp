// Debris: pieces that fly, fall, bounce on the floor under them and rest, outside the solver, and
// that nothing else notices.
#include <gmock/gmock.h>

#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Throws or drops small pieces marked as debris into a scene of solid boxes and a ball, then
// checks where they end up and that the rest of the physics takes no notice. This component sits
// on the solids and writes each trigger or collision it is told of into a shared event list, which
// SetUp empties before each test. The ground's top face is at y = 0, so a piece 0.4 across rests
// with its centre near 0.2.
class DebrisNoticer : public Component {
public:
    void on_trigger_enter(Collider& other) override { events().push_back("enter " + other.game_object().name()); }
    void on_collision_enter(const Collision& c) override {
        events().push_back("hit " + (c.other ? c.other->name() : "?"));
    }
};
GS_REGISTER(DebrisNoticer)

class Debris : public EngineTest {
protected:
    void SetUp() override {
        events().clear();
        solid("Ground", {0, -0.5f, 0}, {100, 1, 100});
    }
    GameObject* solid(const std::string& name, Vec3 at, Vec3 size, bool trigger = false) {
        GameObject* o = make(name);
        o->set_position(at);
        auto* c = o->add_component<Collider>();
        c->size = size;
        c->isTrigger = trigger;
        // The collider joined an active object before its size and trigger flag were set.
        // Switching it off and on enables it again with the values it is meant to have.
        c->set_enabled(false);
        c->set_enabled(true);
        o->add_component<DebrisNoticer>();
        return o;
    }
    GameObject* piece(Vec3 at, Vec3 velocity, float size = 0.4f) {
        GameObject* f = make("Piece");
        // Kept inactive while it is put together, so that it enters the world already marked as
        // debris and with its velocity.
        f->set_active(false);
        f->set_position(at);
        f->set_local_scale({size, size, size});
        f->add_component<Collider>();
        auto* rb = f->add_component<Rigidbody>();
        rb->isDebris = true;
        rb->velocity = velocity;
        f->set_active(true);
        return f;
    }
};

TEST_F(Debris, APieceThrownUpFallsBouncesAndRestsOnTheGround) {
    GameObject* f = piece({0, 2, 0}, {3, 4, 0});
    float highest = 0, lowest_after_landing = 1e9f, rebound = 0;
    bool landed = false;
    float last_y = f->position().y;
    for (int i = 0; i < 180; ++i) {
        frames(1);
        float y = f->position().y;
        highest = std::max(highest, y);
        if (!landed && y < 0.5f) landed = true;
        if (landed) {
            lowest_after_landing = std::min(lowest_after_landing, y);
            // Only upward steps after landing count, measured from the lowest point since then, so
            // the first flight up cannot pass for a bounce.
            if (y > last_y) rebound = std::max(rebound, y - lowest_after_landing);
        }
        last_y = y;
    }
    // Thrown up at 4 from y = 2 under gravity of 9.81, it gains 16 / 19.62, about 0.8.
    EXPECT_GT(highest, 2.5f) << "it flies up first";
    EXPECT_GT(rebound, 0.01f) << "it bounces";
    EXPECT_NEAR(f->position().y, 0.2f, 0.15f) << "and rests on the ground, not in it";
    EXPECT_GT(f->position().x, 2) << "away from where it started";
    EXPECT_EQ(engine->physics().flying_debris_count(), 0u);
    EXPECT_EQ(f->get_component<Rigidbody>()->velocity, Vec3{});
}

TEST_F(Debris, WhereAPieceComesToRest) {
    struct Case {
        const char* name;
        Vec3 at, velocity;
        float rest_y;  // of its centre, within the piece's half size and a bit
    } cases[] = {
        {"thrown from partly inside the ground: lifted out", {10, -0.1f, 0}, {0, 2, 0}, 0.2f},
        {"dropped onto a roof", {-20, 9, 0}, {0, 0, 0}, 6.2f},
        {"thrown off the roof: falls on past its edge", {-20, 9, 0}, {6, 1, 0}, 0.2f},
        {"dropped onto a crate turned about the vertical", {20, 5, 0}, {0, 0, 0}, 2.2f},
        {"dropped onto the top of a ball", {0, 6, 20}, {0, 0, 0}, 3.2f},
    };
    // The resting heights are the top face plus half a piece: the roof is at 3 + 3 = 6, the
    // crate's top at 1 + 1 = 2 and the ball's at 1 + 2 = 3, each with 0.2 added.
    solid("House", {-20, 3, 0}, {4, 6, 4});
    solid("Crate", {20, 1, 0}, {2, 2, 2})->set_rotation(Quat::euler({0, 45, 0}));
    GameObject* ball = make("Ball");
    ball->set_position({0, 1, 20});
    auto* round = ball->add_component<Collider>();
    round->shape = "sphere";
    round->radius = 2;
    round->set_enabled(false);
    round->set_enabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* f = piece(c.at, c.velocity);
        frames(240);
        EXPECT_NEAR(f->position().y, c.rest_y, 0.15f);
        scene::destroy(f);
        // Lets the destruction take effect before the next piece is made.
        frames(1);
    }
}

TEST_F(Debris, NothingNoticesDebrisAndItBlocksNothing) {
    solid("Zone", {0, 1, 0}, {10, 4, 10}, true);
    frames(2);
    // The solids may have reported each other while settling in, so the list is emptied before the
    // piece appears.
    events().clear();
    piece({0, 2, 0}, {0, 1, 0});
    frames(60);
    EXPECT_TRUE(events().empty()) << "no trigger, no collision event";
    EXPECT_FALSE(physics::raycast({-5, 2, 0}, {1, 0, 0}, 10)) << "rays go through it";
    EXPECT_EQ(engine->physics().dynamic_count(), 0u) << "and the solver has nothing to do";
    GameObject* hero = make("Hero");
    hero->set_position({-3, 0.05f, 0});
    auto* cc = hero->add_component<CharacterController>();
    frames(1);
    // Thirty steps of 0.2 make 6, from x = -3 to 3, straight across x = 0 where the piece came
    // down. Being stopped or slowed by it would leave the character short.
    for (int i = 0; i < 30; ++i) cc->move({0.2f, 0, 0});
    EXPECT_NEAR(hero->position().x, 3, 0.05f) << "a character walks through the piece";
}

}  // namespace
}  // namespace gs::testing
