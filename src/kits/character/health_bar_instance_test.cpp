// The registered health bar is held by a checked handle, class-wide: it reads as none once the bar
// is gone, and a bar of an earlier engine is never handed out by the next.
#include "kits/character/character.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

using HealthBarInstance = EngineTest;

TEST_F(HealthBarInstance, IsTheLatestAwokenBarUntilThatOneIsDestroyed) {
    EXPECT_EQ(HealthBar::instance(), nullptr);
    auto* first = make("First")->add_component<HealthBar>();
    auto* second = make("Second")->add_component<HealthBar>();
    EXPECT_EQ(HealthBar::instance(), second);
    scene::destroy(&first->game_object());
    frames(1);
    EXPECT_EQ(HealthBar::instance(), second) << "only the registered bar clears the registration";
    scene::destroy(&second->game_object());
    frames(1);
    EXPECT_EQ(HealthBar::instance(), nullptr);
}

TEST_F(HealthBarInstance, ABarOfAnEarlierEngineIsNoneInTheNext) {
    make("Bar")->add_component<HealthBar>();
    ASSERT_NE(HealthBar::instance(), nullptr);
    engine.reset();
    EXPECT_EQ(HealthBar::instance(), nullptr);
    engine = std::make_unique<engine::Engine>(quiet_options());
    for (int i = 0; i < 4; ++i) make("Filler")->add_component<CharacterHealth>();
    EXPECT_EQ(HealthBar::instance(), nullptr);
}

}  // namespace
}  // namespace gs::testing
