// A danger zone through the physics world: the monster stays inside it while a base cutscene hides
// it, and a monster revived in its place is not greeted again; leaving still resets the zone.
#include "game/mission/GameManager.h"
#include "game/mission/RedZone.h"
#include "kits/character/character.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

class ZoneStay : public GameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine->load_scene_now("Gameplay")) << engine->last_load_error();
        frames(1);
    }
    GameManager& gm() { return *GameManager::instance; }
    GameObject& monster() { return *gm().TpsPlayer; }
    CharacterHealth& health() { return *monster().get_component<CharacterHealth>(); }
    RedZone& zone1() { return *scene::find("/Zones/Zone1")->get_component<RedZone>(); }
    bool in_zone(const RedZone& z) { return *z.type().field("isTriggered")->get(&z).as<bool>(); }
    bool typing() { return gm().Msg->game_object().active_self(); }
    // Into the zone, greeted, and the greeting typed out and hidden again.
    void walk_in_and_wait() {
        ASSERT_NE(zone1()._Regeneration, 0) << "the probe below needs a zone that changes regeneration";
        monster().set_position(zone1().game_object().position());
        frames(3);
        ASSERT_TRUE(in_zone(zone1()));
        ASSERT_EQ(health().regenerationRate, zone1()._Regeneration);
        frames(60 * (static_cast<int>(zone1().msg.size()) / 5 + 3));
        ASSERT_FALSE(typing());
    }
    // Whether the zone greets the monster again: it would set its regeneration and type its message.
    void reset_probe() { health().regenerationRate = 0; }
    bool greeted_again() { return health().regenerationRate == zone1()._Regeneration || typing(); }
};

TEST_F(ZoneStay, ABaseCutsceneHidingTheMonsterInsideItsZoneIsNoLeaving) {
    walk_in_and_wait();
    gm().BaseOne = true;
    gm().HealBase();
    frames(2);
    ASSERT_FALSE(monster().active_self()) << "the cutscene hides the monster";
    reset_probe();
    frames(60 * 13);
    ASSERT_TRUE(monster().active_self()) << "and gives it back";
    frames(3);
    EXPECT_TRUE(in_zone(zone1()));
    EXPECT_FALSE(greeted_again());

    monster().set_position({0, 0, 0});
    frames(3);
    EXPECT_FALSE(in_zone(zone1())) << "walking out still leaves";
    monster().set_position(zone1().game_object().position());
    frames(3);
    EXPECT_EQ(health().regenerationRate, zone1()._Regeneration) << "and coming back is a new stay";
}

TEST_F(ZoneStay, AMonsterRevivedInsideTheZoneIsNotGreetedAgain) {
    walk_in_and_wait();
    gm().GameFail();
    gm().GameRevive();
    frames(1);
    reset_probe();
    frames(3);
    EXPECT_TRUE(in_zone(zone1()));
    EXPECT_FALSE(greeted_again());

    monster().set_position({0, 0, 0});
    frames(3);
    EXPECT_FALSE(in_zone(zone1()));
    monster().set_position(zone1().game_object().position());
    frames(3);
    EXPECT_EQ(health().regenerationRate, zone1()._Regeneration);
}

TEST_F(ZoneStay, AMonsterHiddenInsideAndShownElsewhereHasLeft) {
    walk_in_and_wait();
    gm().healButton->set_active(true);
    monster().set_active(false);
    frames(60);
    EXPECT_TRUE(in_zone(zone1()));
    monster().set_position({0, 0, 0});
    monster().set_active(true);
    frames(3);
    EXPECT_FALSE(in_zone(zone1()));
    EXPECT_FALSE(gm().healButton->active_self()) << "leaving withdraws the heal button";
}

}  // namespace
}  // namespace gs::testing
