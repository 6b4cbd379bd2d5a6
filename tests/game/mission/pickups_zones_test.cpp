// Health pickups (highlight, registration, the pickup button, consuming) and the bases' danger
// zones (regeneration, message, base objects, the heal button).
#include "game/mission/GameManager.h"
#include "game/mission/HealthPicker.h"
#include "game/mission/RedZone.h"
#include "game/mission/Roles.h"
#include "kits/character/character.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

// Reads a field by name through reflection, so a test can see state the component does not offer
// directly. Null covers two cases: the reference is empty or its object is gone, or the field
// holds something other than a GameObject reference.
GameObject* object_field(const Component& c, const char* name) {
    Value v = field_of(c, name);
    auto r = v.as<Ref<GameObject>>();
    return r ? r->get() : nullptr;
}

// ---- the highlight, on small fixtures ---------------------------------------------------------

class PickupHighlight : public GameTest {
protected:
    // Builds a pickup whose highlight is a separate child, switched off to begin with. The fields
    // are filled in right after the component is added, which is early enough because its start
    // waits for the next frame. A null player is allowed and gives a pickup with nobody to watch.
    HealthPicker& pickup(Vec3 at, GameObject* player, float radius = 10) {
        GameObject* o = make("Pickup");
        o->set_position(at);
        GameObject* glow = make("Glow", o);
        glow->set_active(false);
        auto* p = o->add_component<HealthPicker>();
        p->TpsPlayer = Ref<GameObject>(player);
        p->particle = Ref<GameObject>(glow);
        p->Distance = radius;
        p->Health = 150;
        return *p;
    }
    GameObject* player(Vec3 at) {
        GameObject* o = make("Monster");
        o->set_tag("Player");
        o->set_position(at);
        return o;
    }
    // Looks at the glow's own switch, which is what the pickup turns on and off, whatever its
    // parents' state.
    static bool lit(const HealthPicker& p) { return p.particle->active_self(); }
};

// Each case has its own pickup and player, so one frame, with its check at start, settles them
// all. The limit itself counts as outside: {0, 6, 8} is sqrt(36 + 64) = 10 away and stays dark,
// while {-7, 0, 7} is sqrt(98), about 9.9, and lights up.
TEST_F(PickupHighlight, ShowsOnlyStrictlyWithinTheRadius) {
    struct Case {
        Vec3 player;
        bool lit;
    } cases[] = {
        {{0, 0, 0}, true},       {{9.99f, 0, 0}, true},
        {{10, 0, 0}, false},     {{0, 6, 8}, false},  // exactly 10 away along a slant
        {{10.01f, 0, 0}, false}, {{-7, 0, 7}, true},
    };
    std::vector<HealthPicker*> pickups;
    // Pickup and player are shifted by the same offset, so the cases read as distances from the
    // pickup. The pickup is kept off the origin so that measuring from the world's centre would
    // give wrong answers.
    for (const Case& c : cases) pickups.push_back(&pickup({5, 1, -3}, player(c.player + Vec3{5, 1, -3})));
    frames(1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Vec3 p = cases[i].player;
        EXPECT_EQ(lit(*pickups[i]), cases[i].lit) << p.x << ", " << p.y << ", " << p.z;
    }
}

// The first check comes in frame 1 and the next ones 120 frames apart, in frames 121 and 241. Each
// move is therefore followed by 119 frames in which nothing may change and then by the one frame
// that must change it.
TEST_F(PickupHighlight, IsCheckedAtStartAndEveryTwoSecondsNotEveryFrame) {
    GameObject* monster = player({50, 0, 0});
    HealthPicker& p = pickup({0, 0, 0}, monster);
    frames(1);
    EXPECT_FALSE(lit(p));
    monster->set_position({2, 0, 0});
    frames(119);
    EXPECT_FALSE(lit(p)) << "no check between two";
    frames(1);
    EXPECT_TRUE(lit(p));
    monster->set_position({50, 0, 0});
    frames(119);
    EXPECT_TRUE(lit(p));
    frames(1);
    EXPECT_FALSE(lit(p));
    // A paused game checks nothing.
    monster->set_position({2, 0, 0});
    time::set_scale(0);
    // Long enough for five checks at normal speed, but at time scale 0 none of them falls due.
    frames(600);
    EXPECT_FALSE(lit(p));
    time::set_scale(1);
    // The last check was just before the pause, so a whole interval of running time has to pass
    // before the highlight can change.
    frames(120);
    EXPECT_TRUE(lit(p));
}

// Covers both ways of having no player: a reference never set and one whose object was destroyed.
// The first glow is switched on by hand, the second by the pickup's own check, so both start lit
// and a check that treated a missing player as far away would show.
TEST_F(PickupHighlight, WithoutALivePlayerTheHighlightKeepsItsState) {
    GameObject* gone = player({0, 0, 0});
    HealthPicker& unset = pickup({0, 0, 0}, nullptr);
    HealthPicker& destroyed = pickup({0, 0, 0}, gone);
    unset.particle->set_active(true);
    frames(1);
    ASSERT_TRUE(lit(destroyed));
    // Destruction takes effect at the end of the frame, so a frame is run before the wait that
    // matters.
    scene::destroy(gone);
    frames(1);
    // Far from everything, but nobody to measure from: the highlight stays as it is.
    frames(240);
    EXPECT_TRUE(lit(unset));
    EXPECT_TRUE(lit(destroyed));
    EXPECT_FALSE(log.contains("Exception"));
}

// A pickup takes the registration when it starts, so a later one replaces an earlier one. The rest
// follows from that: calls through the role reach only the latest, and an earlier pickup that goes
// away must leave the newer one's registration alone.
TEST_F(PickupHighlight, TheLastStartedPickupIsRegisteredAndOnlyItClearsTheRegistration) {
    GameObject* monster = player({0, 0, 0});
    HealthPicker& first = pickup({0, 0, 0}, monster);
    frames(1);
    HealthPicker& second = pickup({0, 0, 0}, monster);
    EXPECT_EQ(HealthPicker::instance.get(), &first) << "registered at its scene start, not at creation";
    frames(1);
    EXPECT_EQ(HealthPicker::instance.get(), &second);
    // The role handle yields a PickupRole pointer, so the component is cast to that base before
    // the two are compared.
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(&second));

    GameObject* fresh = player({0, 0, 0});
    roles::pickup.get()->set_player(Ref<GameObject>(fresh));
    EXPECT_EQ(second.TpsPlayer.get(), fresh);
    EXPECT_EQ(first.TpsPlayer.get(), monster);

    // The first pickup no longer holds the role, so its end must change nothing; only the second's
    // end may empty both handles.
    scene::destroy(&first.game_object());
    frames(1);
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(&second));
    EXPECT_EQ(HealthPicker::instance.get(), &second);
    scene::destroy(&second.game_object());
    frames(1);
    EXPECT_EQ(roles::pickup.get(), nullptr);
    EXPECT_FALSE(HealthPicker::instance);
}

// ---- pickups and zones in the gameplay scene --------------------------------------------------

class InTheLevel : public GameplayTest {
protected:
    Collider& monster_collider() { return *monster().get_component<Collider>(); }
    CharacterHealth& monster_health() { return *monster().get_component<CharacterHealth>(); }
    static HealthPicker& pickup(int n) {
        return *scene::find("/Pickups/HealthPickup" + std::to_string(n))->get_component<HealthPicker>();
    }
    static RedZone& zone(int n) { return *scene::find("/Zones/Zone" + std::to_string(n))->get_component<RedZone>(); }
    // Any collider that is not the monster's.
    static Collider& stranger() { return *scene::find("/Soldiers/Base1_Soldier1")->get_component<Collider>(); }
    bool pickup_offered() { return gm().PickUPButton->active_self(); }
    bool heal_offered() { return gm().healButton->active_self(); }
    // The pickup the game manager would consume next. It is separate from the button's visibility,
    // and the tests below rely on the two differing.
    GameObject* in_reach() { return object_field(gm(), "TempGameobject"); }
    // The zone's own note that the monster is inside. The result is dereferenced without a check,
    // so the field must exist and be a bool.
    static bool in_zone(const RedZone& z) { return *field_of(z, "isTriggered").as<bool>(); }
};

// The trigger handlers are called directly, without physics, so each step can be checked at once
// and with a chosen collider.
TEST_F(InTheLevel, APickupIsOfferedToTheMonsterOnlyAndStaysInReachAfterItLeaves) {
    load();
    HealthPicker& p = pickup(1);
    p.on_trigger_enter(stranger());
    EXPECT_FALSE(pickup_offered());
    EXPECT_EQ(in_reach(), nullptr);
    p.on_trigger_enter(monster_collider());
    EXPECT_TRUE(pickup_offered());
    EXPECT_EQ(in_reach(), &p.game_object());
    EXPECT_EQ(*field_of(gm(), "TempHealth").as<double>(), p.Health);
    p.on_trigger_exit(stranger());
    EXPECT_TRUE(pickup_offered());
    p.on_trigger_exit(monster_collider());
    EXPECT_FALSE(pickup_offered());
    EXPECT_EQ(in_reach(), &p.game_object()) << "leaving does not forget the pickup";
}

// The game manager remembers a single pickup, so entering the second overwrites the first, and
// leaving either one hides the shared button without asking which is remembered.
TEST_F(InTheLevel, WithOverlappingPickupsTheLastEnteredIsInReachAndLeavingEitherHidesTheButton) {
    load();
    HealthPicker& a = pickup(1);
    HealthPicker& b = pickup(2);
    // A value unlike the usual one, so the sum shows whose health was added: 100 + 40 = 140.
    b.Health = 40;
    a.on_trigger_enter(monster_collider());
    b.on_trigger_enter(monster_collider());
    EXPECT_EQ(in_reach(), &b.game_object());
    a.on_trigger_exit(monster_collider());
    EXPECT_FALSE(pickup_offered()) << "hidden although the monster still stands in the other";
    monster_health().currentHealth = 100;
    // Checked handles, taken before the pickup is consumed: they read as empty once their object
    // is destroyed, where a plain reference would dangle.
    Ref<GameObject> ra(&a.game_object()), rb(&b.game_object());
    gm().AddHealth();
    EXPECT_EQ(monster_health().currentHealth, 140);
    frames(1);
    EXPECT_TRUE(ra);
    EXPECT_FALSE(rb);
}

TEST_F(InTheLevel, ThePickupButtonConsumesThePickupWithItsSoundAndAddsItsHealthUnclamped) {
    load();
    HealthPicker& p = pickup(1);
    Ref<GameObject> picked(&p.game_object());
    CharacterHealth& health = monster_health();
    // Close enough to the maximum for the pickup to overshoot it, which is what tells the stored
    // sum from the clamped value a frame later.
    health.currentHealth = 450;
    p.on_trigger_enter(monster_collider());
    int sounds = gm().PickUpSource->play_count();
    ASSERT_TRUE(gm().PickUPButton->get_component<Button>()->press());
    EXPECT_EQ(gm().PickUpSource->play_count(), sounds + 1);
    EXPECT_FALSE(pickup_offered());
    EXPECT_EQ(health.currentHealth, 450 + p.Health) << "stored as the sum, above the maximum";
    EXPECT_GT(health.currentHealth, health.maxHealth);
    frames(1);
    EXPECT_FALSE(picked);
    EXPECT_EQ(health.currentHealth, health.maxHealth) << "the kit's per-frame step clamps it";
}

TEST_F(InTheLevel, AddHealthWithThePickupAlreadyGoneStillAddsButPlaysAndDestroysNothing) {
    load();
    HealthPicker& p = pickup(3);
    // Copied now because the pickup is destroyed below and may not be read after that. The game
    // manager likewise adds the amount it noted on entry.
    float amount = p.Health;
    p.on_trigger_enter(monster_collider());
    scene::destroy(&p.game_object());
    frames(1);
    // Counted after the destroyed pickup has left the list, so an equal count at the end means
    // AddHealth took no other pickup with it.
    size_t pickups_left = detail::all_active_components(type_of<HealthPicker>()).size();
    CharacterHealth& health = monster_health();
    health.currentHealth = 200;
    int sounds = gm().PickUpSource->play_count();
    // Switched on by hand, so that finding it hidden afterwards is AddHealth's doing.
    gm().PickUPButton->set_active(true);
    gm().AddHealth();
    EXPECT_EQ(gm().PickUpSource->play_count(), sounds);
    EXPECT_FALSE(pickup_offered());
    EXPECT_EQ(health.currentHealth, 200 + amount);
    frames(1);
    EXPECT_EQ(detail::all_active_components(type_of<HealthPicker>()).size(), pickups_left);
    EXPECT_FALSE(log.contains("Exception"));
}

// The same offer and withdrawal as above, this time raised by the physics step. The few frames
// after each move give it time to notice the overlap begin or end.
TEST_F(InTheLevel, WalkingIntoAndOutOfAPickupThroughPhysicsOffersAndWithdrawsTheButton) {
    load();
    HealthPicker& p = pickup(1);
    monster().set_position(p.game_object().position() + Vec3{1, 0, 0});
    frames(3);
    EXPECT_TRUE(pickup_offered());
    EXPECT_EQ(in_reach(), &p.game_object());
    monster().set_position({0, 0, 0});
    frames(3);
    EXPECT_FALSE(pickup_offered());
}

// Reviving replaces the monster object, and the new one is handed over through the pickup role,
// which has one holder. The other pickups keep references to the old monster, which read as empty
// once it is destroyed.
TEST_F(InTheLevel, AfterAReviveOnlyTheRegisteredPickupFollowsTheNewMonster) {
    load();
    HealthPicker* registered = HealthPicker::instance.get();
    ASSERT_NE(registered, nullptr);
    std::vector<HealthPicker*> others;
    for (int n = 1; n <= 4; ++n)
        if (&pickup(n) != registered) others.push_back(&pickup(n));
    ASSERT_EQ(others.size(), 3u);
    gm().GameFail();
    gm().GameRevive();
    frames(1);
    EXPECT_EQ(registered->TpsPlayer.get(), &monster());
    for (HealthPicker* o : others) {
        EXPECT_FALSE(o->TpsPlayer) << o->game_object().name() << " still watches the old monster";
        // Lit by hand: without a player a check leaves the glow alone, so it must still be lit at
        // the end.
        o->particle->set_active(true);
    }
    registered->particle->set_active(false);
    monster().set_position(registered->game_object().position() + Vec3{3, 0, 0});
    // A whole check interval, so one check falls inside it wherever the pickup's timer stands.
    frames(120);
    EXPECT_TRUE(registered->particle->active_self());
    for (HealthPicker* o : others) EXPECT_TRUE(o->particle->active_self()) << o->game_object().name();
}

TEST_F(InTheLevel, EnteringAZoneSetsRegenerationTypesItsMessageShowsItsBaseAndRecordsItsNumber) {
    load();
    RedZone& z = zone(2);
    GameObject* soldier = scene::find("/Soldiers/Base2_Soldier1");
    ASSERT_FALSE(soldier->active_self());
    z.on_trigger_enter(monster_collider());
    EXPECT_TRUE(in_zone(z));
    EXPECT_EQ(monster_health().regenerationRate, z._Regeneration);
    EXPECT_EQ(gm().CurentBasenumber, 2);
    EXPECT_TRUE(soldier->active_self()) << "the base's registered objects are brought in";
    EXPECT_FALSE(scene::find("/Soldiers/Base1_Soldier1")->active_self());
    EXPECT_TRUE(gm().Msg->game_object().active_self());
    // The message is typed at one letter per 12 frames, so exactly the first letter is there now.
    frames(12);
    EXPECT_EQ(gm().Msg->text, z.msg.substr(0, 1));
    EXPECT_FALSE(heal_offered()) << "base two is not done";

    z.on_trigger_exit(monster_collider());
    EXPECT_FALSE(in_zone(z));
    EXPECT_EQ(monster_health().regenerationRate, z._Regeneration) << "regeneration outlasts the stay";
}

// Entering can switch the heal button on but does not switch it off, which is why two cases begin
// with it shown and expect it to stay. Leaving hides it whatever the base's state.
TEST_F(InTheLevel, TheHealButtonIsOfferedOnlyForADoneBaseWhoseVegetationIsNotShowing) {
    // ParentHidden has the tree's own switch on under a parent that is off. Such a tree is not
    // showing, so the button is still offered.
    enum class Tree { Hidden, Shown, ParentHidden };
    struct Case {
        const char* name;
        int zone;
        int done;  // the base flagged done, 0 for none
        Tree tree;
        bool shown_before;
        bool offered;
    } cases[] = {
        {"done, vegetation hidden", 2, 2, Tree::Hidden, false, true},
        {"done and restored", 2, 2, Tree::Shown, false, false},
        {"not done", 2, 0, Tree::Hidden, false, false},
        {"another base done", 1, 2, Tree::Hidden, false, false},
        {"vegetation switched on under a hidden parent", 3, 3, Tree::ParentHidden, false, true},
        {"base one done", 1, 1, Tree::Hidden, false, true},
        {"not done leaves a shown button shown", 1, 0, Tree::Hidden, true, true},
        {"restored leaves a shown button shown", 3, 3, Tree::Shown, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the level afresh for each case, so flags, trees and the button do not carry over
        // from the one before.
        load();
        bool* flags[] = {&gm().BaseOne, &gm().BaseTwo, &gm().BaseThree};
        Ref<GameObject> trees[] = {gm().base1Tree, gm().base2Tree, gm().base3Tree};
        // Bases count from 1 and the array from 0; a done of 0 leaves all three flags as loaded.
        if (c.done) *flags[c.done - 1] = true;
        GameObject& tree = *trees[c.zone - 1];
        tree.set_active(c.tree != Tree::Hidden);
        if (c.tree == Tree::ParentHidden) tree.parent()->set_active(false);
        gm().healButton->set_active(c.shown_before);
        zone(c.zone).on_trigger_enter(monster_collider());
        EXPECT_EQ(gm().CurentBasenumber, c.zone);
        EXPECT_EQ(heal_offered(), c.offered);
        zone(c.zone).on_trigger_exit(monster_collider());
        EXPECT_FALSE(heal_offered()) << "leaving always withdraws it";
    }
}

// The zone remembers that it is occupied, not by which monster. While that note stands a further
// entry is ignored, and only an exit by the monster's collider clears it.
TEST_F(InTheLevel, AZoneHearsOnlyTheMonsterAndOnlyOncePerStay) {
    load();
    RedZone& z = zone(1);
    z.on_trigger_enter(stranger());
    EXPECT_FALSE(in_zone(z));
    EXPECT_EQ(gm().CurentBasenumber, 0);
    EXPECT_EQ(monster_health().regenerationRate, 0);
    EXPECT_FALSE(gm().Msg->game_object().active_self());

    z.on_trigger_enter(monster_collider());
    ASSERT_EQ(gm().CurentBasenumber, 1);
    // A monster revived inside the zone does not enter it again.
    gm().GameFail();
    gm().GameRevive();
    frames(1);
    // Cleared so that an entry wrongly accepted would show by writing 1 again.
    gm().CurentBasenumber = 0;
    z.on_trigger_enter(monster_collider());
    EXPECT_EQ(gm().CurentBasenumber, 0);
    EXPECT_EQ(monster_health().regenerationRate, 0) << "the fresh monster got nothing";
    z.on_trigger_exit(stranger());
    EXPECT_TRUE(in_zone(z));

    // This monster's entry was ignored, yet its exit still frees the zone, and the next entry
    // counts in full.
    z.on_trigger_exit(monster_collider());
    z.on_trigger_enter(monster_collider());
    EXPECT_EQ(gm().CurentBasenumber, 1);
    EXPECT_EQ(monster_health().regenerationRate, z._Regeneration);
}

// A zone that belongs to no base brings in no soldiers and offers no healing, but its number and
// its regeneration, even a negative one, are still taken over.
TEST_F(InTheLevel, AZoneNamedOtherThanTheBasesTypesItsMessageOnly) {
    load();
    GameObject* o = make("Swamp");
    auto* z = o->add_component<RedZone>();
    z->msg = "Deep water.";
    z->baseNumber = 4;
    z->_Regeneration = -1;
    std::vector<GameObject*> hidden;
    for (GameObject* s : scene::find("/Soldiers")->children()) hidden.push_back(s);
    z->on_trigger_enter(monster_collider());
    for (GameObject* s : hidden) EXPECT_FALSE(s->active_self()) << s->name();
    EXPECT_EQ(gm().CurentBasenumber, 4);
    EXPECT_EQ(monster_health().regenerationRate, -1);
    EXPECT_FALSE(heal_offered());
    // Time for the whole text at 12 frames a letter: "Deep water." has 11 characters, so 132
    // frames.
    frames(12 * static_cast<int>(z->msg.size()));
    EXPECT_EQ(gm().Msg->text, z->msg);
}

TEST_F(InTheLevel, WalkingIntoAndOutOfAZoneThroughPhysics) {
    load();
    // Set before the monster arrives, because the heal button is decided at the moment of entry.
    gm().BaseTwo = true;
    RedZone& z = zone(2);
    monster().set_position(z.game_object().position());
    frames(3);
    EXPECT_TRUE(in_zone(z));
    EXPECT_EQ(gm().CurentBasenumber, 2);
    EXPECT_EQ(monster_health().regenerationRate, z._Regeneration);
    EXPECT_TRUE(heal_offered());
    monster().set_position({0, 0, 0});
    frames(3);
    EXPECT_FALSE(in_zone(z));
    EXPECT_FALSE(heal_offered());
}

}  // namespace
}  // namespace gs::testing
