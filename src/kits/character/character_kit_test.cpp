// The character kit (health, melee weapon, motor, soldier AI, health bar, camera), driven at the
// fixed 60 fps step. Weapon contacts are handed in directly, the way the physics world hands them
// out after its step.
#include <cmath>
#include <string>
#include <vector>

#include "kits/character/character.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// The kit's hooks are process-wide; these record only while a test points them at its lists.
struct DamageCall {
    // A copy of the name, so the record stays readable after the character itself has been
    // destroyed.
    std::string who;
    float amount;
    bool died;
    // Health as it stood while the hook ran. It lets a test tell whether the hook came before or
    // after the change, which the final health cannot show.
    float health_then;
};
struct ChangedCall {
    float previous, current;
};
struct ContactCall {
    std::string touched;
    float target_health_then;
};
// Null means nobody is listening. The hooks stay registered between tests, so each recorder checks
// its pointer before writing.
std::vector<DamageCall>* g_damage = nullptr;
std::vector<ChangedCall>* g_changed = nullptr;
std::vector<ContactCall>* g_contacts = nullptr;

void record_damage(CharacterHealth& h, float amount, bool died) {
    if (g_damage) g_damage->push_back({h.game_object().name(), amount, died, h.currentHealth});
}
void record_changed(CharacterHealth& h, float previous) {
    if (g_changed) g_changed->push_back({previous, h.currentHealth});
}
// Reads the touched character's health at the moment of contact by climbing from the touched
// object through its parents. A contact with an arm therefore reports the health of the soldier it
// belongs to.
void record_contact(MeleeWeapon&, Collider& other) {
    if (!g_contacts) return;
    // Doubles as "nothing found yet": the climb goes on while it is negative, and it is recorded
    // as -1 when neither the object nor a parent has health.
    float health = -1;
    for (GameObject* o = &other.game_object(); o && health < 0; o = o->parent())
        if (auto* h = o->get_component<CharacterHealth>()) health = h->currentHealth;
    g_contacts->push_back({other.game_object().name(), health});
}

// Heading in degrees around the vertical axis, from -180 to 180. The arguments are x then z, so
// facing +z gives 0 and facing +x gives 90.
float yaw(const GameObject& o) {
    Vec3 f = o.forward();
    return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
}

class KitTest : public EngineTest {
protected:
    std::vector<DamageCall> damage;
    std::vector<ChangedCall> changed;
    std::vector<ContactCall> contacts;

    // Runs before every test, while the checks on list sizes count on each recorder being called
    // once per event. The recorders only start to write when the pointers are set below.
    void SetUp() override {
        CharacterHealth::add_damage_hook(record_damage);
        CharacterHealth::add_changed_hook(record_changed);
        MeleeWeapon::add_contact_hook(record_contact);
        g_damage = &damage;
        g_changed = &changed;
        g_contacts = &contacts;
    }
    // The lists die with the fixture but the hooks do not, so the pointers must be cleared here or
    // a later event would write into freed vectors.
    void TearDown() override {
        g_damage = nullptr;
        g_changed = nullptr;
        g_contacts = nullptr;
    }

    /// An object with a motor (unless told otherwise) and a health component.
    CharacterHealth& character(const std::string& name, Vec3 at = {}, bool with_motor = true) {
        GameObject* o = make(name);
        o->set_position(at);
        // The motor goes on before the health because tests read the health's `motor` straight
        // away, without running a frame first.
        if (with_motor) o->add_component<CharacterMotor>();
        return *o->add_component<CharacterHealth>();
    }
    Collider& collider(GameObject& o) { return *o.add_component<Collider>(); }
};

// ---- health -----------------------------------------------------------------------------------

using CharacterKitHealth = KitTest;

// Each row gets its own character and a single blow, with no frame run, so neither regeneration
// nor clamping over time can affect the result. The multiplier row works out as 100 - 10 * 2.5 =
// 75.
TEST_F(CharacterKitHealth, DamageFollowsTheRulesAndReportsToTheHooks) {
    struct Case {
        const char* name;
        float current, multiplier;
        bool takes_damage, with_motor;
        float amount, expected;
        bool ignored, died;
    };
    const Case cases[] = {
        {"plain hit", 100, 1, true, true, 30, 70, false, false},
        {"multiplier scales the amount", 100, 2.5f, true, true, 10, 75, false, false},
        {"overkill stops at zero and kills", 10, 1, true, true, 30, 0, false, true},
        {"exact kill", 20, 1, true, true, 20, 0, false, true},
        {"kill without a motor", 20, 1, true, false, 50, 0, false, true},
        {"negative amount stops at the maximum", 90, 1, true, true, -30, 100, false, false},
        {"dead character ignores damage", 0, 1, true, true, 30, 0, true, false},
        {"takesDamage off ignores damage", 100, 1, false, true, 30, 100, true, false},
    };
    // Numbers the characters, because those of earlier rows are still alive in the scene and the
    // log is searched by name for each row's own death line.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "C" + std::to_string(i++);
        CharacterHealth& h = character(name, {}, c.with_motor);
        // Written directly, so no hook fires and the motor is not told. In the row that starts at
        // 0 the motor therefore still counts as alive: the blow is ignored because of the health
        // value alone.
        h.currentHealth = c.current;
        h.damageMultiplier = c.multiplier;
        h.takesDamage = c.takes_damage;
        damage.clear();
        h.apply_damage(c.amount);
        EXPECT_FLOAT_EQ(h.currentHealth, c.expected);
        // The row without a motor has nothing to ask, so its death shows only in the hook's flag.
        if (c.with_motor) {
            EXPECT_EQ(h.motor->is_dead(), c.died);
        }
        // The death line depends on a motor: a character without one still reports the kill to the
        // hooks but logs nothing.
        EXPECT_EQ(log.count(name + " died"), c.died && c.with_motor ? 1u : 0u);
        if (c.ignored) {
            EXPECT_TRUE(damage.empty());
        } else {
            ASSERT_EQ(damage.size(), 1u);
            // For the multiplier row this is 10, not the 25 that was taken off the health.
            EXPECT_EQ(damage[0].amount, c.amount) << "hooks get the amount as given";
            EXPECT_EQ(damage[0].died, c.died);
            EXPECT_FLOAT_EQ(damage[0].health_then, c.expected) << "hooks run after the health changed";
        }
    }
}

// Health goes 100, 40, 0: the second blow of 60 overshoots and kills, and the third finds a dead
// character, so it reaches neither the hooks nor the log.
TEST_F(CharacterKitHealth, OnlyTheKillingBlowSaysDiedAndLaterBlowsAreIgnored) {
    CharacterHealth& h = character("Grunt");
    h.apply_damage(60);
    h.apply_damage(60);
    h.apply_damage(10);
    ASSERT_EQ(damage.size(), 2u);
    EXPECT_FALSE(damage[0].died);
    EXPECT_TRUE(damage[1].died);
    EXPECT_EQ(log.count("Grunt died"), 1u);
    EXPECT_EQ(h.motor->is_dead(), true);
}

// Health is written by hand and then only frames run, so every change seen here comes from the
// per-frame update. At 60 fps a rate of 6 adds 0.1 a frame: 50 + 60 * 0.1 = 56.
TEST_F(CharacterKitHealth, RegeneratesEveryFrameWithinZeroAndTheMaximum) {
    struct Case {
        const char* name;
        float start, rate;
        int frames;
        float expected;
        bool dead_after;
    };
    const Case cases[] = {
        {"rate per second of game time", 50, 6, 60, 56, false},
        {"stops at the maximum", 95, 10, 60, 100, false},
        {"pickup overflow comes back to the maximum", 150, 0, 1, 100, false},
        {"overflow with regeneration too", 130, 5, 1, 100, false},
        {"dead characters do not regenerate", 0, 10, 60, 0, true},
        {"a draining rate stops at zero and kills", 1, -6, 60, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterHealth& h = character(c.name);
        h.currentHealth = c.start;
        h.regenerationRate = c.rate;
        // Setting health to 0 by hand does not pass through a blow, so the row that starts dead
        // has its motor killed here to match.
        if (c.start <= 0) h.motor->die();
        frames(c.frames);
        // Sixty small float additions do not sum exactly, hence a tolerance rather than an
        // equality.
        EXPECT_NEAR(h.currentHealth, c.expected, 1e-3);
        EXPECT_EQ(h.motor->is_dead(), c.dead_after);
        // Removed with a frame to finish in, so that the next row's frames do not also update this
        // character.
        scene::destroy(&h.game_object());
        frames(1);
    }
}

// The notification compares health with the last value it reported, once a frame. Two blows of 30
// and 10 between frames therefore arrive as one change from 100 to 60.
TEST_F(CharacterKitHealth, ChangedFiresOnceWhenHealthDiffersFromTheLastNotifiedValue) {
    CharacterHealth& h = character("Brute");
    frames(3);
    EXPECT_TRUE(changed.empty()) << "the starting value is the baseline";
    h.apply_damage(30);
    h.apply_damage(10);
    EXPECT_TRUE(changed.empty()) << "checked once per frame, not per change";
    frames(1);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_FLOAT_EQ(changed[0].previous, 100);
    EXPECT_FLOAT_EQ(changed[0].current, 60);
    frames(5);
    EXPECT_EQ(changed.size(), 1u);
    // A pickup overflow is clamped in the same frame: only the clamped value is notified.
    h.currentHealth = 160;
    // The 160 is never reported: the clamp to 100 comes before the comparison, so the step seen is
    // 60 to 100.
    frames(1);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_FLOAT_EQ(changed[1].previous, 60);
    EXPECT_FLOAT_EQ(changed[1].current, 100);
    h.currentHealth = 50;
    h.regenerationRate = 6;
    // Four frames at 0.1 each add four records to the two already there. The first goes from 100,
    // the last reported value, and not from the 50 written by hand.
    frames(4);
    ASSERT_EQ(changed.size(), 6u) << "regeneration changes health every frame";
    // The records form a chain: each one starts where the one before it ended, so no change is
    // lost or told twice.
    EXPECT_FLOAT_EQ(changed[5].previous, changed[4].current);
}

// ---- melee weapon -----------------------------------------------------------------------------

class CharacterKitWeapon : public KitTest {
protected:
    // Built in member initialisers, which run before SetUp, so the engine has to be ready by the
    // time the fixture is constructed. The order of declaration matters too, since later members
    // use the earlier ones as parents.
    GameObject* monster = make("Monster");
    CharacterMotor* motor = monster->add_component<CharacterMotor>();
    CharacterHealth* monster_health = monster->add_component<CharacterHealth>();
    Collider* monster_body = &collider(*monster);
    // On a child of the monster, to check that a part further down still counts as the wielder's
    // own body.
    Collider* tail = &collider(*make("Tail", monster));
    GameObject* hand = make("Hand", monster);
    MeleeWeapon* weapon = hand->add_component<MeleeWeapon>();
    GameObject* wave = make("Wave", hand);

    GameObject* soldier = make("Soldier");
    CharacterHealth* soldier_health = soldier->add_component<CharacterHealth>();
    Collider* soldier_body = &collider(*soldier);
    // Has a collider but no health of its own, so a hit on it must be carried up to the soldier.
    Collider* arm = &collider(*make("Arm", soldier));

    void SetUp() override {
        KitTest::SetUp();
        soldier->set_position({10, 0, 0});  // away from the monster's colliders
        weapon->wielder = Ref<CharacterMotor>(motor);
        weapon->Wave = Ref<GameObject>(wave);
        // Starts hidden, so that a visible wave can only come from a scan.
        wave->set_active(false);
    }
};

// Without a running scan a contact must leave no trace except the log line. The text is compared
// in full, spaces around the colon included, so rewording the message breaks this test.
TEST_F(CharacterKitWeapon, ContactOutsideAScanIsLoggedExactlyAndIgnored) {
    weapon->on_trigger_enter(*arm);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().text, "Returning from attack: _isScanning : false");
    EXPECT_EQ(log.lines().back().level, log::Level::Info);
    EXPECT_TRUE(contacts.empty()) << "hooks only see contacts while scanning";
    EXPECT_TRUE(weapon->hit_this_scan().empty());
    EXPECT_EQ(soldier_health->currentHealth, 100);
}

// The second pass leaves `wielder` empty, so the weapon has to climb from the hand to the monster
// to find whose it is. Both the body's own collider and the tail on a child must be recognised
// either way.
TEST_F(CharacterKitWeapon, TheWieldersOwnCollidersAreIgnoredWhetherGivenOrFoundAbove) {
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "wielder set" : "wielder found from the weapon's parents");
        weapon->wielder = given ? Ref<CharacterMotor>(motor) : Ref<CharacterMotor>();
        weapon->begin_scan();
        weapon->on_trigger_enter(*monster_body);
        weapon->on_trigger_enter(*tail);
        EXPECT_TRUE(contacts.empty());
        EXPECT_TRUE(weapon->hit_this_scan().empty());
        EXPECT_EQ(monster_health->currentHealth, 100);
        // Closes the scan so that the second pass opens a fresh one with the other wielder
        // setting.
        weapon->end_scan();
    }
}

// What is remembered is the character, not the collider. Three contacts through two colliders cost
// one hit of 20, from 100 to 80, and the next scan takes one more, to 60.
TEST_F(CharacterKitWeapon, EachTargetIsHitOncePerScanThroughAnyOfItsColliders) {
    weapon->begin_scan();
    weapon->on_trigger_enter(*arm);
    weapon->on_trigger_enter(*soldier_body);
    weapon->on_trigger_enter(*arm);
    EXPECT_FLOAT_EQ(soldier_health->currentHealth, 80);
    ASSERT_EQ(weapon->hit_this_scan().size(), 1u);
    EXPECT_EQ(weapon->hit_this_scan()[0].get(), soldier) << "a limb's hit lands on its character";
    weapon->end_scan();
    weapon->begin_scan();
    EXPECT_TRUE(weapon->hit_this_scan().empty()) << "a new scan forgets the last one";
    weapon->on_trigger_enter(*arm);
    EXPECT_FLOAT_EQ(soldier_health->currentHealth, 60);
}

// The first contact is recorded at 100 and then hits for 20. The second is recorded at 80 and does
// no damage, yet the hook still sees it, so a hook must not take a contact for a hit.
TEST_F(CharacterKitWeapon, ContactHooksRunOnEveryContactBeforeTheHit) {
    weapon->begin_scan();
    weapon->on_trigger_enter(*arm);
    weapon->on_trigger_enter(*soldier_body);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].touched, "Arm");
    EXPECT_FLOAT_EQ(contacts[0].target_health_then, 100) << "the hook ran before the damage";
    EXPECT_EQ(contacts[1].touched, "Soldier");
    EXPECT_FLOAT_EQ(contacts[1].target_health_then, 80) << "and again for a target already hit";
}

// A blocked target must not go on the list of those already hit. If it did, the second touch of
// the same scan, made after the shield is switched off, would be skipped and the health would stay
// at 100.
TEST_F(CharacterKitWeapon, AShieldOnTheTargetOrOnThePartTouchedStopsTheHit) {
    for (bool on_part : {false, true}) {
        SCOPED_TRACE(on_part ? "shield on the part touched" : "shield on the target");
        GameObject* guard = make("Guard");
        guard->set_position({0, 0, 10});
        auto* health = guard->add_component<CharacterHealth>();
        GameObject* part = make("ShieldArm", guard);
        Collider& touched = collider(*part);
        // The touched collider is on the child in both passes. Only the shield moves, which proves
        // that the weapon looks at the part as well as at the character above it.
        Shield* shield = (on_part ? part : guard)->add_component<Shield>();
        // The list is shared by both passes, so the count of one below needs a clean start.
        contacts.clear();
        weapon->begin_scan();
        weapon->on_trigger_enter(touched);
        EXPECT_EQ(contacts.size(), 1u) << "hooks still see a shielded contact";
        EXPECT_TRUE(weapon->hit_this_scan().empty());
        EXPECT_EQ(health->currentHealth, 100);
        shield->set_enabled(false);
        weapon->on_trigger_enter(touched);
        EXPECT_EQ(health->currentHealth, 80) << "a disabled shield stops nothing";
        weapon->end_scan();
        scene::destroy(guard);
    }
}

// With no health on the object or above it, the touched object itself stands in as the target. It
// goes on the list, so it too counts once per scan.
TEST_F(CharacterKitWeapon, TargetsWithoutHealthAreRememberedButNotDamaged) {
    GameObject* wall = make("Wall");
    wall->set_position({-10, 0, 0});
    weapon->begin_scan();
    weapon->on_trigger_enter(collider(*wall));
    ASSERT_EQ(weapon->hit_this_scan().size(), 1u);
    EXPECT_EQ(weapon->hit_this_scan()[0].get(), wall);
}

// The wave is switched on by hand first, so that hiding it has to be the work of `begin_attack`
// and not just the state left by SetUp.
TEST_F(CharacterKitWeapon, TheWaveShowsOnlyWhileScanning) {
    wave->set_active(true);
    weapon->begin_attack();
    EXPECT_FALSE(wave->active_self()) << "an attack begins with the wave hidden";
    weapon->begin_scan();
    EXPECT_TRUE(wave->active_self());
    EXPECT_TRUE(weapon->is_scanning());
    weapon->end_scan();
    EXPECT_FALSE(wave->active_self());
    EXPECT_FALSE(weapon->is_scanning());
}

// ---- motor ------------------------------------------------------------------------------------

using CharacterKitMotor = KitTest;

// The horizontal axis moves along world x and the vertical one along world z, at 6 units a second.
// Half a stick gives half the speed (-0.5 gives -3), while a stick longer than 1 is cut back to
// length 1.
TEST_F(CharacterKitMotor, WalksFromTheStickAxesAtMoveSpeed) {
    struct Case {
        float x, y;
        Vec3 after_one_second;
    };
    // The stick (1, 1) is about 1.41 long. Cut to length 1, each axis carries 6 / 1.41, about
    // 4.24, instead of 6.
    const float diag = 6 / std::sqrt(2.0f);
    const Case cases[] = {
        {1, 0, {6, 0, 0}},      {0, -1, {0, 0, -6}},     {0.6f, 0.8f, {3.6f, 0, 4.8f}},
        {-0.5f, 0, {-3, 0, 0}}, {1, 1, {diag, 0, diag}},  // a full diagonal is no faster than straight on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stick " << c.x << ", " << c.y);
        GameObject* o = make("Monster");
        auto* m = o->add_component<CharacterMotor>();
        m->playerControlled = true;
        input::set_axis("Horizontal", c.x);
        input::set_axis("Vertical", c.y);
        // Sixty fixed steps are one second, so the distance covered equals the speed.
        frames(60);
        Vec3 p = o->position();
        EXPECT_NEAR(p.x, c.after_one_second.x, 1e-4);
        EXPECT_NEAR(p.y, c.after_one_second.y, 1e-4);
        EXPECT_NEAR(p.z, c.after_one_second.z, 1e-4);
        // Switched off before the destroy, so that this character no longer listens to the axes
        // set for the next row.
        m->playerControlled = false;
        scene::destroy(o);
    }
}

TEST_F(CharacterKitMotor, SteeredByCodeItIgnoresTheAxesAndTurnsAtTurnSpeed) {
    GameObject* o = make("Soldier");
    auto* m = o->add_component<CharacterMotor>();  // 360 degrees per second: 6 per frame
    // Pushes the opposite way from the steering below, so a motor that still read the stick would
    // drift left and fail the position check.
    input::set_axis("Horizontal", -1);
    auto walk_right = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Must be repeated before every frame, because a move is used up by the frame that
            // follows it.
            m->set_move(1, 0);
            frames(1);
        }
    };
    // The character starts facing +z, at yaw 0, and the way right is yaw 90. Five frames at 6
    // degrees give 30, ten more reach 90, and the last five must leave it there.
    walk_right(5);
    EXPECT_NEAR(yaw(*o), 30, 1e-3);
    walk_right(10);
    EXPECT_NEAR(yaw(*o), 90, 1e-3);
    walk_right(5);
    EXPECT_NEAR(yaw(*o), 90, 1e-3) << "no overshoot";
    // Twenty frames at 6 / 60 = 0.1 each. The character moves at full speed from the first frame,
    // while its body is still turning.
    EXPECT_NEAR(o->position().x, 2, 1e-4);
    frames(10);
    EXPECT_NEAR(o->position().x, 2, 1e-4) << "set_move holds for one frame only";
}

TEST_F(CharacterKitMotor, WithACharacterControllerItWalksOnTheGroundAndFallsOntoIt) {
    GameObject* ground = make("Ground");
    ground->set_active(false);  // so its body is built once, at its full size
    ground->set_position({0, -0.5f, 0});
    // One unit thick and centred at -0.5, so its top surface lies at height 0, the height the
    // checks below expect to stand on.
    collider(*ground).size = {100, 1, 100};
    ground->set_active(true);
    GameObject* o = make("Monster");
    // Starts two units up, so that only falling can bring it to the ground.
    o->set_position({0, 2, 0});
    auto* cc = o->add_component<CharacterController>();
    auto* m = o->add_component<CharacterMotor>();
    frames(60);
    EXPECT_NEAR(o->position().y, 0, 0.05) << "gravity brought it down";
    EXPECT_TRUE(cc->is_grounded());
    for (int i = 0; i < 60; ++i) {
        // Steers sideways only. Staying at height 0 shows that walking through the controller
        // neither lifts the character nor lets it sink.
        m->set_move(1, 0);
        frames(1);
    }
    EXPECT_NEAR(o->position().x, 6, 0.05);
    EXPECT_NEAR(o->position().y, 0, 0.05) << "and keeps it there while walking";
}

class CharacterKitAttack : public KitTest {
protected:
    GameObject* monster = make("Monster");
    // Its `weapon` is left unset on purpose: the first attack has to find the one on the hand
    // below.
    CharacterMotor* motor = monster->add_component<CharacterMotor>();
    Animator* animator = monster->add_component<Animator>();
    MeleeWeapon* weapon = make("Hand", monster)->add_component<MeleeWeapon>();

    /// Frames (1-based, counted from now) after which `pred` held, over `n` frames.
    template <class F>
    std::vector<int> frames_where(int n, F pred) {
        std::vector<int> out;
        // The state is read after each frame, so 1 stands for what holds once the first frame has
        // run, and not for the moment of the call.
        for (int i = 1; i <= n; ++i) {
            frames(1);
            if (pred()) out.push_back(i);
        }
        return out;
    }
};

TEST_F(CharacterKitAttack, AnAttackOpensItsWeaponsScanOnTheFramesItsTimesName) {
    // At 60 fps: scan from 0.15 s (frame 9) to 0.45 s (frame 27), attack over at 0.6 s (frame 36).
    ASSERT_TRUE(motor->attack());
    EXPECT_EQ(animator->last_trigger(), "Attack");
    EXPECT_EQ(motor->weapon.get(), weapon) << "the weapon below the motor is found";
    EXPECT_FALSE(motor->attack()) << "one attack at a time";
    std::vector<int> scanning, attacking;
    // Runs to frame 40, past the attack's end at 36, so both lists hold whole spans and their last
    // entries are real ends.
    for (int i = 1; i <= 40; ++i) {
        frames(1);
        if (weapon->is_scanning()) scanning.push_back(i);
        if (motor->is_attacking()) attacking.push_back(i);
    }
    ASSERT_FALSE(scanning.empty());
    EXPECT_EQ(scanning.front(), 9);
    // The scan closes during frame 27, so the last frame after which it is still open is 26.
    // Frames 9 to 26 make the 18 counted below.
    EXPECT_EQ(scanning.back(), 26);
    EXPECT_EQ(scanning.size(), 18u);
    ASSERT_FALSE(attacking.empty());
    EXPECT_EQ(attacking.back(), 35);
    // The refused second attack must not have set a trigger either.
    EXPECT_EQ(animator->triggers().size(), 1u);
    EXPECT_TRUE(motor->attack()) << "the next attack may start";
}

TEST_F(CharacterKitAttack, ADeadMotorNeitherAttacksNorMoves) {
    motor->attack();
    // Frame 10 lies just inside the scan, which opens at frame 9, so death strikes while the
    // weapon is live.
    frames(10);
    ASSERT_TRUE(weapon->is_scanning());
    // Called twice on purpose: the second call must do nothing, which the single log line and the
    // total of two triggers (one attack, one death) confirm.
    motor->die();
    motor->die();
    EXPECT_FALSE(weapon->is_scanning()) << "dying cuts the attack short";
    EXPECT_FALSE(motor->is_attacking());
    EXPECT_EQ(animator->last_trigger(), "Die");
    EXPECT_EQ(log.count("Monster died"), 1u);
    // Forty frames reach well beyond the 26 that the attack had left, so a routine that survived
    // the death would show up.
    EXPECT_TRUE(frames_where(40, [&] { return weapon->is_scanning(); }).empty()) << "the cut routine never resumes";

    EXPECT_FALSE(motor->attack());
    EXPECT_EQ(animator->triggers().size(), 2u);
    // The stick is pushed with player control on, so it is death alone that keeps the monster
    // exactly at the origin.
    motor->playerControlled = true;
    input::set_axis("Vertical", 1);
    frames(30);
    EXPECT_EQ(monster->position(), Vec3{});
}

TEST_F(CharacterKitAttack, DeactivationEndsARunningAttack) {
    motor->attack();
    frames(10);
    // Both checks follow without a frame in between: deactivation itself has to end the attack and
    // the scan, not a later update.
    monster->set_active(false);
    EXPECT_FALSE(motor->is_attacking());
    EXPECT_FALSE(weapon->is_scanning());
    monster->set_active(true);
    // Would be refused if the interrupted attack had left the motor marked as attacking.
    EXPECT_TRUE(motor->attack());
}

// ---- soldier AI -------------------------------------------------------------------------------

class CharacterKitSoldier : public KitTest {
protected:
    GameObject* soldier = make("Soldier");
    // Range 25, a 5-damage shot a second, 0.4 s from first seeing the monster to the first shot.
    SoldierAI* ai = soldier->add_component<SoldierAI>();
    // The soldier has health but no motor here. Tests that need it to walk add one themselves.
    CharacterHealth* own_health = soldier->add_component<CharacterHealth>();

    // The tag is what makes this character a target. Without it the AI passes it over, as it does
    // the comrade in the cover test below.
    CharacterHealth& player(Vec3 at) {
        CharacterHealth& h = character("Monster", at);
        h.game_object().set_tag("Player");
        return h;
    }
    // A building-sized block standing on the ground, centred at `at`.
    GameObject& wall(Vec3 at, Vec3 size) {
        GameObject* w = make("Wall");
        // Built while inactive, so its body is made once, with its size.
        w->set_active(false);
        w->set_position(at);
        Collider& c = collider(*w);
        c.size = size;
        // Raised by half the height, so that the base rests at `at`: a block 6 high spans heights
        // 0 to 6.
        c.center = {0, size.y / 2, 0};
        w->set_active(true);
        return *w;
    }
};

// The target is seen in frame 1 and 0.4 s is 24 frames, so the first shot falls in frame 25 and
// the second in frame 85. Ten more seconds add ten shots, 12 in all. At 3 degrees a frame the
// soldier has turned at most 75 of the 90 degrees by the first shot, so firing does not wait for
// the turn to finish.
TEST_F(CharacterKitSoldier, ShootsOneReactionTimeAfterSeeingTheTargetThenOnceEveryIntervalAndFacesIt) {
    CharacterHealth& target = player({10, 0, 0});
    frames(1);
    EXPECT_TRUE(ai->has_target());
    EXPECT_TRUE(ai->sees_target());
    frames(23);
    EXPECT_EQ(ai->shots_fired(), 0) << "the first shot waits the reaction time";
    frames(1);
    EXPECT_EQ(ai->shots_fired(), 1) << "0.4 s after it first saw the target";
    EXPECT_FLOAT_EQ(target.currentHealth, 95);
    frames(59);
    EXPECT_NEAR(yaw(*soldier), 90, 1e-3) << "turned to the target at 180 degrees per second";
    EXPECT_EQ(ai->shots_fired(), 1);
    frames(1);
    EXPECT_EQ(ai->shots_fired(), 2);
    EXPECT_FLOAT_EQ(target.currentHealth, 90);
    frames(60 * 10);
    EXPECT_EQ(ai->shots_fired(), 12) << "no drift over many intervals";
}

TEST_F(CharacterKitSoldier, EveryShotGivesAMuzzleFlashAndATracerToWhereItLands) {
    auto* muzzle = make("Muzzle", soldier)->add_component<ParticleSystem>();
    // Six frames at 60 fps, which is why waiting seven frames at the end is enough for everything
    // to vanish.
    muzzle->lifetime = 0.1f;
    ai->muzzle = Ref<ParticleSystem>(muzzle);
    player({12, 0, 0});
    // One frame to see the target and 24 of reaction time: the shot is fired in the last of these
    // frames, while its particles are still fresh.
    frames(25);
    ASSERT_EQ(ai->shots_fired(), 1);
    Vec3 from = ai->last_shot_from(), to = ai->last_shot_to();
    EXPECT_NEAR(distance(from, soldier->position()), 1.5f, 0.5f) << "from the soldier's hands";
    EXPECT_GT(to.x, 10) << "to the target";
    // The streak lies along the shot, end to end.
    const auto& ps = muzzle->particles();
    ASSERT_GT(ps.size(), 30u);
    // Large starting values that the first particle replaces. The smallest distance to each end
    // then tells whether the streak reaches it.
    float nearest_to_target = 1e9f, nearest_to_muzzle = 1e9f;
    for (const auto& p : ps) {
        nearest_to_target = std::min(nearest_to_target, distance(p.origin, to));
        nearest_to_muzzle = std::min(nearest_to_muzzle, distance(p.origin, from));
    }
    EXPECT_LT(nearest_to_target, 0.01f);
    EXPECT_LT(nearest_to_muzzle, 0.01f);
    frames(7);
    EXPECT_EQ(muzzle->particle_count(), 0) << "the flash and the tracer are gone a moment later";
}

// The block covers x 7 to 9, between the soldier at 0 and the target at 16, and the comrade stands
// at 4 on the same line. Having a target is a matter of range, while seeing it needs a free line,
// so the two answers differ until the block is gone.
TEST_F(CharacterKitSoldier, ABuildingInTheWayHidesTheTargetButAComradeDoesNot) {
    player({16, 0, 0});
    GameObject& block = wall({8, 0, 0}, {2, 6, 6});
    GameObject& comrade = character("Comrade", {4, 0, 0}).game_object();
    // Inactive while its collider is moved, for the same reason as the wall: the body is then
    // built once, with the right centre.
    comrade.set_active(false);
    collider(comrade).center = {0, 1, 0};
    comrade.set_active(true);
    frames(120);
    EXPECT_TRUE(ai->has_target());
    EXPECT_FALSE(ai->sees_target());
    EXPECT_EQ(ai->shots_fired(), 0) << "no shot through a wall";
    block.set_active(false);
    frames(12);
    EXPECT_TRUE(ai->sees_target()) << "seen past the comrade within the next look";
    int seen_at = 0;
    // Counts frames until the first shot and gives up at 60. Sight came at some point during the
    // 12 frames before, so the 24 frames of reaction time are the most that can remain.
    for (int f = 0; f < 60 && ai->shots_fired() == 0; ++f, ++seen_at) frames(1);
    EXPECT_EQ(ai->shots_fired(), 1);
    EXPECT_LE(seen_at, 24) << "fired within the reaction time of seeing it";
}

TEST_F(CharacterKitSoldier, AfterABurstItRunsToCoverBesideABuildingAndShootsFromThere) {
    soldier->add_component<CharacterMotor>()->moveSpeed = 4;
    // Two shots make a burst here. They fall in frames 25 and 85, so the run to cover begins in
    // the frame after the second.
    ai->burst = 2;
    player({0, 0, 20});
    wall({6, 0, 6}, {4, 6, 4});
    frames(25 + 60);
    ASSERT_EQ(ai->shots_fired(), 2);
    frames(1);
    EXPECT_TRUE(ai->is_moving());
    // Two seconds at speed 4 allow 8 units of running, enough to reach the block centred at (6, 6)
    // and stop.
    frames(120);
    EXPECT_FALSE(ai->is_moving());
    // Beside the block, just off its side, on a flank from which the target is still in sight.
    Vec3 at = soldier->position();
    EXPECT_GT(distance(at, Vec3{0, 0, 0}), 3.0f) << "it moved";
    Vec3 off = at - Vec3{6, 0, 6};
    // Measured on the ground from the block's centre. Its half width is 2, so 3.2 means about 1.2
    // clear of a side, give or take 0.6.
    EXPECT_NEAR(std::sqrt(off.x * off.x + off.z * off.z), 3.2f, 0.6f) << at.x << ", " << at.z;
    int shots = ai->shots_fired();
    // Longer than one shot interval and the reaction time together, 60 + 24 frames, so at least
    // one more shot must fall.
    frames(90);
    EXPECT_GT(ai->shots_fired(), shots) << "and fires again from there";
}

// Each row puts up a fresh target, lets the soldier fire, and takes the target away in a different
// manner. The shot count keeps growing over the rows, so it is compared with the value taken just
// before the loss.
TEST_F(CharacterKitSoldier, LosesItsTargetAndHoldsFire) {
    struct Case {
        const char* name;
        void (*lose)(CharacterHealth&);
    };
    const Case cases[] = {
        {"it walks out of range",
         [](CharacterHealth& h) {
             // Past the range of 25.
             h.game_object().set_position({30, 0, 0});
         }},
        {"it dies", [](CharacterHealth& h) { h.apply_damage(1000); }},
        {"it is deactivated", [](CharacterHealth& h) { h.game_object().set_active(false); }},
        {"it is destroyed", [](CharacterHealth& h) { scene::destroy(&h.game_object()); }},
        {"it loses its tag", [](CharacterHealth& h) { h.game_object().set_tag("Untagged"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterHealth& target = player({10, 0, 0});
        // One row destroys the target, after which the plain reference must not be used. This
        // handle gives null in that case, so the clean-up below can tell whether there is still
        // something to destroy.
        Ref<GameObject> kept(&target.game_object());
        frames(30);
        ASSERT_TRUE(ai->has_target());
        int shots = ai->shots_fired();
        c.lose(target);
        frames(1);
        EXPECT_FALSE(ai->has_target());
        // Two full shot intervals, so a shot already due when the target was lost would not go
        // unnoticed.
        frames(120);
        EXPECT_EQ(ai->shots_fired(), shots);
        if (GameObject* o = kept.get()) scene::destroy(o);
        frames(1);
    }
}

// Four candidates stand at 2, 8, 20 and 40. The nearest is inactive and the farthest is out of
// range, so the one at 8 is chosen first and the one at 20 follows it.
TEST_F(CharacterKitSoldier, PicksTheNearestLivingTargetAndTakesTheNextWhenItDies) {
    CharacterHealth& far = player({0, 0, 20});
    CharacterHealth& near = player({8, 0, 0});
    player({2, 0, 0}).game_object().set_active(false);
    CharacterHealth& beyond = player({40, 0, 0});
    frames(25);
    EXPECT_EQ(ai->shots_fired(), 1);
    EXPECT_FLOAT_EQ(near.currentHealth, 95);
    EXPECT_FLOAT_EQ(far.currentHealth, 100);
    EXPECT_FLOAT_EQ(beyond.currentHealth, 100);
    near.apply_damage(1000);
    // The second shot still comes in frame 85, one interval after the first: a change of target
    // does not hold it back, as the reaction time is shorter than the interval.
    frames(60);
    EXPECT_EQ(ai->shots_fired(), 2);
    EXPECT_FLOAT_EQ(far.currentHealth, 95);
}

TEST_F(CharacterKitSoldier, AKilledSoldierFallsAndNeverShoots) {
    player({5, 0, 0});
    // Killed before any frame has run, so the AI never had a chance to pick a target.
    own_health->apply_damage(1000);
    frames(180);
    EXPECT_FALSE(ai->has_target());
    EXPECT_EQ(ai->shots_fired(), 0);
    // An up vector at right angles to the vertical means the body lies flat, whichever way it
    // fell.
    EXPECT_NEAR(dot(soldier->up(), Vec3{0, 1, 0}), 0, 1e-3) << "lying on the ground";
}

// What counts is whether the blow lands, not how much it takes. With a multiplier of 0 the health
// stays whole and the soldier still falls, while with `takesDamage` off it stands and goes on
// shooting.
TEST_F(CharacterKitSoldier, AnyBlowThatLandsKnocksItOntoItsBackForGood) {
    struct Case {
        const char* name;
        float amount, multiplier;
        bool takes_damage, down;
    };
    const Case cases[] = {
        {"a blow it survives", 20, 1, true, true},
        {"a killing blow", 1000, 1, true, true},
        {"a blow that takes no health", 20, 0, true, true},
        {"a blow it ignores", 20, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* s = make(std::string("Soldier ") + c.name);
        auto* health = s->add_component<CharacterHealth>();
        health->damageMultiplier = c.multiplier;
        health->takesDamage = c.takes_damage;
        // Its shots are counted on this AI alone. The fixture's own soldier at the origin is also
        // in range of the monster, about 15.6 away, and may fire at it too.
        auto* soldier_ai = s->add_component<SoldierAI>();
        s->add_component<CharacterMotor>();
        s->set_position({0, 0, -12});
        CharacterHealth& monster = player({10, 0, -12});
        frames(30);
        ASSERT_EQ(soldier_ai->shots_fired(), 1);
        // Struck while it still turns towards the monster.
        s->set_rotation(Quat::angle_axis(40, {0, 1, 0}));
        // Taken before the blow, because the fall changes `forward`. A body lying on its back has
        // its up vector pointing where its back used to face, so the two directions must coincide
        // afterwards.
        const Vec3 back = -s->forward();
        health->apply_damage(c.amount);
        frames(1);
        EXPECT_EQ(soldier_ai->is_down(), c.down);
        frames(120);
        if (c.down) {
            EXPECT_FALSE(soldier_ai->has_target());
            EXPECT_EQ(soldier_ai->shots_fired(), 1) << "no shot from the ground";
            EXPECT_NEAR(dot(s->up(), back), 1, 1e-3) << "lying on its back";
            EXPECT_NEAR(distance(s->position(), Vec3{0, 0, -12}), 0, 1e-4) << "where it was struck";
            // Moved to the opposite side: a fallen soldier that still turned to face its target
            // would swing round and lose the direction checked next.
            monster.game_object().set_position({-10, 0, -12});
            frames(60);
            EXPECT_NEAR(dot(s->up(), back), 1, 1e-3) << "it stays down when the monster goes round it";
        } else {
            // By now about 151 frames have passed, so the shots due in frames 85 and 145 have come
            // on top of the first.
            EXPECT_GT(soldier_ai->shots_fired(), 1);
            EXPECT_NEAR(s->up().y, 1, 1e-4);
        }
        scene::destroy(s);
        scene::destroy(&monster.game_object());
        frames(1);
    }
}

// ---- health bar and camera --------------------------------------------------------------------

using CharacterKitDisplay = KitTest;

TEST_F(CharacterKitDisplay, TheHealthBarFillsWithItsTargetsHealthShare) {
    CharacterHealth& h = character("Monster");
    GameObject* canvas = make("Canvas");
    auto* bar = canvas->add_component<HealthBar>();
    auto* image = make("Fill", canvas)->add_component<Image>();
    EXPECT_EQ(HealthBar::instance(), bar);
    // The target is given as an object, and the bar finds the health on it.
    bar->target = Ref<GameObject>(&h.game_object());
    bar->fill = Ref<Component>(image);
    // Written directly, without a blow: the bar has to follow the current value and not only
    // damage. With a maximum of 100, 25 fills a quarter.
    h.currentHealth = 25;
    frames(1);
    EXPECT_FLOAT_EQ(image->fillAmount, 0.25f);
    h.apply_damage(25);
    frames(1);
    EXPECT_FLOAT_EQ(image->fillAmount, 0);
    // A fill that is not an image is left alone.
    auto* label = canvas->add_component<Text>();
    label->text = "HP";
    // `fill` accepts any component, so the bar has to check what it was given before it sets a
    // fill amount.
    bar->fill = Ref<Component>(label);
    h.currentHealth = 50;
    frames(1);
    EXPECT_EQ(label->text, "HP");
    scene::destroy(canvas);
    // Lets the destruction finish, after which the shared instance must no longer point at the old
    // bar.
    frames(1);
    EXPECT_EQ(HealthBar::instance(), nullptr);
}

TEST_F(CharacterKitDisplay, TheCameraFollowsFromBehindAndAboveAndLooksAtTheTarget) {
    GameObject* monster = make("Monster");
    auto* motor = monster->add_component<CharacterMotor>();
    monster->set_position({2, 0, 3});
    monster->set_rotation(Quat::angle_axis(90, {0, 1, 0}));  // facing +x
    GameObject* cam = make("Camera");
    auto* follow = cam->add_component<ThirdPersonCamera>();
    follow->target = Ref<CharacterMotor>(motor);
    // No smoothing puts the camera at its goal in a single frame, so the position can be checked
    // exactly.
    follow->smoothing = 0;
    frames(1);
    Vec3 p = cam->position();
    // The monster faces +x, so behind it means 8 units towards -x, and the camera sits 4 above the
    // ground.
    EXPECT_NEAR(p.x, 2 - 8, 1e-4);
    EXPECT_NEAR(p.y, 4, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    // The camera aims at a point 1.5 above the monster's feet, not at its origin.
    Vec3 to_target = (Vec3{2, 1.5f, 3} - p).normalized();
    EXPECT_NEAR(dot(cam->forward(), to_target), 1, 1e-4);

    follow->smoothing = 8;
    monster->set_position({3, 0, 3});
    frames(1);
    float blend = 1 - std::exp(-8.0f / 60);
    // The goal moved from x = -6 to x = -5, so the way to go is 1. The blend is 1 - e^(-0.133),
    // about 0.125, which puts the camera near -5.875.
    EXPECT_NEAR(cam->position().x, -6 + blend, 1e-4) << "a smoothed step covers 1 - e^(-8 dt) of the way";
}

// Direction on the ground: the height is dropped before the length is set to 1. It means something
// only for a vector that is not vertical.
Vec3 flat_unit(Vec3 v) {
    v.y = 0;
    return v.normalized();
}

// A rig of the gameplay scene's shape: a monster read from the stick and the camera on its leash.
class CharacterKitCamera : public KitTest {
protected:
    GameObject* monster = make("Monster");
    CharacterMotor* motor = monster->add_component<CharacterMotor>();
    GameObject* cam = make("Camera");
    ThirdPersonCamera* follow = cam->add_component<ThirdPersonCamera>();

    void SetUp() override {
        KitTest::SetUp();
        motor->playerControlled = true;
        follow->target = Ref<CharacterMotor>(motor);
        follow->distance = 14;
        follow->height = 8;
        follow->lookHeight = 5;
        follow->smoothing = 4;
    }
    void TearDown() override {
        // An axis keeps its last value until it is set again, so the stick is released before the
        // next test.
        input::set_axis("Horizontal", 0);
        input::set_axis("Vertical", 0);
        KitTest::TearDown();
    }
    void stick(float x, float y) {
        input::set_axis("Horizontal", x);
        input::set_axis("Vertical", y);
    }
    /// Holds the stick right, a frame at a time, until the camera has swung `degrees` round to the
    /// right after the monster: the frames that took, or -1 when `most` were not enough. Counted
    /// turn by turn, so where in a circle the view happens to be at some moment does not matter.
    int hold_right_until_the_view_turned(float degrees, int most) {
        auto yaw_of = [](Vec3 f) { return std::atan2(f.x, f.z) * 180 / 3.14159265f; };
        float turned = 0, last = yaw_of(cam->forward());
        stick(1, 0);
        for (int i = 1; i <= most; ++i) {
            frames(1);
            const float now = yaw_of(cam->forward());
            // Takes the short way round. When the heading passes from 179 to -179 the plain
            // difference is -358, and the remainder makes it the true +2.
            turned += std::remainder(now - last, 360.0f);
            last = now;
            if (turned >= degrees) return i;
        }
        return -1;
    }
    /// A solid box standing on the ground, as a building is.
    GameObject& building(const std::string& name, Vec3 centre, Vec3 size) {
        GameObject* b = make(name);
        b->set_active(false);  // so its body is built once, at its full size
        b->set_position(centre);
        collider(*b).size = size;
        b->set_active(true);
        boxes.push_back({centre, size * 0.5f});
        return *b;
    }
    struct Box {
        Vec3 centre, half;
    };
    std::vector<Box> boxes;
    /// How far inside the nearest box the camera stands (negative: outside, by that much at least
    /// along one axis).
    float depth_inside() const {
        float worst = -1e9f;
        Vec3 p = cam->position();
        for (const Box& b : boxes) {
            float out = std::max({std::fabs(p.x - b.centre.x) - b.half.x, std::fabs(p.y - b.centre.y) - b.half.y,
                                  std::fabs(p.z - b.centre.z) - b.half.z});
            worst = std::max(worst, -out);
        }
        return worst;
    }
};

TEST_F(CharacterKitCamera, AfterTheCameraTurnedTheSticksUpWalksAlongItsForward) {
    frames(1);
    EXPECT_NEAR(dot(flat_unit(cam->forward()), {0, 0, 1}), 1, 1e-4) << "placed behind the monster's facing";
    // Walking right swings the camera round behind the new way: a quarter turn within two seconds.
    ASSERT_GT(hold_right_until_the_view_turned(90, 120), 0);
    Vec3 f = flat_unit(cam->forward());
    ASSERT_LT(dot(f, {0, 0, 1}), 0.5f) << "the camera has turned";
    struct Case {
        float x, y;
        const char* what;
        Vec3 expected;  // in the camera's ground frame: x along its right, z along its forward
    };
    const Case cases[] = {
        {0, 1, "up walks along the camera's forward", {0, 0, 1}},
        {1, 0, "right walks along the camera's right", {1, 0, 0}},
        {0, -1, "down walks towards the camera", {0, 0, -1}},
        {-0.6f, 0.8f, "a slant keeps its angle and its length", {-0.6f, 0, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for every row, because the camera keeps moving as the monster walks.
        Vec3 view = flat_unit(cam->forward());
        // The view turned a quarter to the right on the ground: for a view along +z this gives +x.
        Vec3 right{view.z, 0, -view.x};
        stick(c.x, c.y);
        Vec3 before = monster->position();
        frames(1);
        // Scaled so that 1 means full move speed. The last row's stick has length 1, so its step
        // must have length 1 as well.
        Vec3 step = (monster->position() - before) * 60.0f / motor->moveSpeed;
        Vec3 want = right * c.expected.x + view * c.expected.z;
        EXPECT_NEAR(step.x, want.x, 1e-3);
        EXPECT_NEAR(step.y, 0, 1e-3);
        EXPECT_NEAR(step.z, want.z, 1e-3);
    }
    // The monster turns towards its motion at its turn speed, not at once.
    stick(-1, 0);
    float yaw_before = yaw(*monster);
    frames(1);
    // Wrapped to the shorter way, so a turn across the 180 degree mark is not read as nearly a
    // full circle.
    float turned = std::fabs(std::remainder(yaw(*monster) - yaw_before, 360.0f));
    EXPECT_GT(turned, 0.1f);
    EXPECT_LE(turned, motor->turnSpeed / 60 + 1e-3f);
}

// The camera is first swung away from the world's axes. A new motor that had not yet been given
// the view would take its first step along world +z, which the last check would catch.
TEST_F(CharacterKitCamera, AReplacedTargetTakesTheViewBeforeItsFirstStep) {
    frames(1);
    stick(1, 0);
    frames(120);
    // The revive's replacement: a new character in the old one's place, steered from its first frame.
    GameObject* fresh = make("Revived");
    fresh->set_position(monster->position());
    auto* m = fresh->add_component<CharacterMotor>();
    m->playerControlled = true;
    // Only one of the two characters may answer the stick from here on.
    motor->playerControlled = false;
    follow->follow(m);
    const Vec3 view = flat_unit(cam->forward());
    // Checked before any frame runs, so `follow` has to hand the view over during the call itself.
    EXPECT_NEAR(dot(m->view_forward(), view), 1, 1e-5);
    stick(0, 1);
    Vec3 before = fresh->position();
    frames(1);
    EXPECT_GT(dot(flat_unit(fresh->position() - before), view), 0.9999f)
        << "its first step goes where the camera looks";
}

TEST_F(CharacterKitCamera, WalkingAwayFromTheCameraKeepsItBehindAndWalkingTowardsItBacksItOff) {
    frames(1);
    stick(0, 1);
    frames(120);
    Vec3 behind = flat_unit(monster->position() - cam->position());
    EXPECT_NEAR(dot(behind, flat_unit(monster->forward())), 1, 1e-3);
    Vec3 d = monster->position() - cam->position();
    d.y = 0;
    // A point that follows at a rate k trails a walker of speed v by v / k.
    EXPECT_NEAR(d.length(), 14 + motor->moveSpeed / follow->smoothing, 0.3) << "trailing at its distance";
    stick(0, -1);
    frames(120);
    // `behind` is the view direction from before the monster turned round. Walking at the camera
    // must leave it unchanged, although the monster now faces the other way.
    EXPECT_NEAR(dot(flat_unit(cam->forward()), behind), 1, 1e-3) << "backing off does not turn the view";
}

// Along a wall, round its corner, into a narrow alley between two tall buildings and back out: the
// way the camera trails behind passes through the buildings again and again, and it is pulled in
// each time.
TEST_F(CharacterKitCamera, IsNeverInsideABuildingWhileTheMonsterWalksAlongAWallOrBetweenBuildings) {
    building("Ground", {0, -0.5f, 0}, {400, 1, 400});
    boxes.clear();  // the camera stands above the ground, never in it: not a building to check
    building("Wall", {20, 10, 40}, {6, 20, 60});        // x 17..23, z 10..70
    building("AlleyWest", {-8, 12, 60}, {12, 24, 30});  // x -14..-2
    building("AlleyEast", {6, 12, 60}, {12, 24, 30});   // x 0..12: a 2 m alley at x -2..0
    auto* cc = monster->add_component<CharacterController>();
    // The body is 1.6 wide in an alley of 2, which leaves 0.2 on either side when it walks down
    // the middle.
    cc->radius = 0.8f;
    cc->height = 4;
    cc->center = {0, 2, 0};
    motor->moveSpeed = 8;
    frames(1);
    // Waypoints in the world; the stick is turned into the camera's frame as a thumb would.
    const Vec3 route[] = {{15, 0, 0}, {15.5f, 0, 75}, {26, 0, 75}, {26, 0, 5}, {-1, 0, 5}, {-1, 0, 70}, {-1, 0, 40}};
    float worst = -1e9f;
    for (Vec3 goal : route) {
        // A limit of 20 seconds per leg, so a monster that gets stuck fails the distance check
        // below instead of looping forever.
        for (int i = 0; i < 60 * 20; ++i) {
            Vec3 d = goal - monster->position();
            d.y = 0;
            // Arrival at half a unit is stricter than the check of 1.0 after the loop, so a leg
            // that ends here always passes it.
            if (d.length() < 0.5f) break;
            d = d.normalized();
            Vec3 view = flat_unit(cam->forward());
            Vec3 right{view.z, 0, -view.x};
            // The wanted world direction is split into its parts along the camera's right and
            // forward. The motor puts them together again in the same frame, so the monster walks
            // straight to the goal however the camera has swung.
            stick(dot(d, right), dot(d, view));
            frames(1);
            // Sampled after every frame, because a camera that dips into a wall for a single frame
            // would already be a failure.
            worst = std::max(worst, depth_inside());
        }
        Vec3 left = goal - monster->position();
        left.y = 0;
        ASSERT_LT(left.length(), 1.0f) << "the monster reached " << goal.x << ", " << goal.z;
    }
    EXPECT_LT(worst, -0.3f) << "the camera stays clear of every wall by more than its near plane";
}

TEST_F(CharacterKitCamera, AShakeMovesTheCameraOnlyWhereNoWallIsAndNeverTurnsIt) {
    frames(240);  // settled behind the still monster
    const Vec3 rest = cam->position(), facing = cam->forward();
    // Strength 1 for 0.6 s, or 36 frames. The 20 frames sampled below all lie within it, and the
    // 60 after them run well past its end.
    follow->shake(1.0f, 0.6f);
    float moved = 0;
    for (int i = 0; i < 20; ++i) {
        frames(1);
        moved = std::max(moved, distance(cam->position(), rest));
        EXPECT_LT(distance(cam->forward(), facing), 1e-5f) << "the shake turns nothing";
        EXPECT_LT(distance(motor->view_forward(), flat_unit(facing)), 1e-5f) << "the stick's view stays";
    }
    EXPECT_GT(moved, 0.3f);
    // The strength is also the limit: the camera may stray at most that far from its resting
    // place.
    EXPECT_LE(moved, 1.0f + 1e-3f);
    frames(60);
    EXPECT_LT(distance(cam->position(), rest), 1e-3f) << "over within its time, back where it was";
    EXPECT_EQ(follow->shake_strength(), 0);

    // A wall just beside the camera: the shake never takes it in there.
    Vec3 side = cam->right();
    // Centred 1.6 to the side and 1 deep on each side of its middle, so its face is only 0.6 from
    // the camera. A shake of strength 1.5 would carry it inside if nothing held it back.
    building("Wall", rest + side * 1.6f, {2, 40, 2});
    frames(120);
    float worst = -1e9f;
    for (int i = 0; i < 60; ++i) {
        // A shake lasts 30 frames and a new one starts every 10, so the camera is shaking
        // throughout the 60 frames.
        if (i % 10 == 0) follow->shake(1.5f, 0.5f);
        frames(1);
        worst = std::max(worst, depth_inside());
    }
    EXPECT_LT(worst, -0.3f) << "the camera stays clear of the wall by more than its near plane";
}

TEST_F(CharacterKitDisplay, AHitWashesTheScreenEdgesRedAndLowHealthMakesThemAndTheBarPulse) {
    CharacterHealth& h = character("Monster");
    // A large maximum makes the first blow of 2 only 0.4 percent of the health, which tests that
    // even a small hit gives a visible wash.
    h.maxHealth = h.currentHealth = 500;
    GameObject* canvas = make("Canvas");
    auto* bar = canvas->add_component<HealthBar>();
    auto* image = make("Fill", canvas)->add_component<Image>();
    image->color = {0.9f, 0.2f, 0.2f, 1};
    bar->target = Ref<GameObject>(&h.game_object());
    bar->fill = Ref<Component>(image);
    frames(2);
    EXPECT_EQ(render::screen_edge_tint().a, 0) << "no hit, no wash";
    h.apply_damage(2);
    frames(1);
    float first = render::screen_edge_tint().a;
    EXPECT_GT(first, 0.15f) << "even a soldier's shot shows";
    EXPECT_GT(render::screen_edge_tint().r, 0.5f);
    // Leaves 398 of 500, still far above a quarter, so the stronger tint comes from the hit and
    // not from the low-health pulse.
    h.apply_damage(100);
    frames(1);
    EXPECT_GT(render::screen_edge_tint().a, first) << "a harder hit, a stronger wash";
    frames(60);
    EXPECT_EQ(render::screen_edge_tint().a, 0) << "gone within a second";
    EXPECT_FALSE(bar->is_pulsing());
    // The pulse changes the fill's colour, so outside it the colour must be exactly the one set at
    // the start.
    EXPECT_EQ(image->color, (Color{0.9f, 0.2f, 0.2f, 1}));

    h.currentHealth = 100;  // below a quarter: no hit needed for the warning
    float lo = 1, hi = 0, glow_lo = 1, glow_hi = 0;
    // Collects the extremes of the tint and of the bar's green over a second and a half. The gap
    // between lowest and highest shows the beat without tying the test to its exact timing.
    for (int i = 0; i < 90; ++i) {
        frames(1);
        lo = std::min(lo, render::screen_edge_tint().a);
        hi = std::max(hi, render::screen_edge_tint().a);
        glow_lo = std::min(glow_lo, image->color.g);
        glow_hi = std::max(glow_hi, image->color.g);
    }
    EXPECT_TRUE(bar->is_pulsing());
    EXPECT_GT(lo, 0.05f) << "the edges never go out while health is low";
    EXPECT_GT(hi - lo, 0.15f) << "they beat";
    EXPECT_GT(glow_hi - glow_lo, 0.2f) << "and the bar beats with them";
    h.currentHealth = 300;
    frames(2);
    EXPECT_FALSE(bar->is_pulsing());
    // Paused right after a hit: the wash does not stay frozen on the screen.
    h.apply_damage(50);
    frames(1);
    EXPECT_GT(render::screen_edge_tint().a, 0);
    // Frames still run but game time stands still, so the wash can only fade if it is timed
    // independently of the scale. Health is 250 of 500 here, so no low-health glow hides the
    // result.
    time::set_scale(0);
    frames(60);
    EXPECT_EQ(render::screen_edge_tint().a, 0);
    time::set_scale(1);
    canvas->set_active(false);
    EXPECT_EQ(render::screen_edge_tint().a, 0) << "a hidden bar leaves no wash behind";
}

}  // namespace
}  // namespace gs::testing
