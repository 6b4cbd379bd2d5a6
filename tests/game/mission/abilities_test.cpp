// The stomp and the blast: their delays, where the stomp lands, the power-bar refills, and the effect
// objects that damage what they touch and switch themselves off.
#include "game/mission/DeactivateByTime.h"
#include "game/mission/ExplodObject.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

// Drives a level or a few hand-built objects a frame at a time and compares what a button press or
// a contact leaves behind: bar fill, button state, health and effect objects. Delays are pinned
// from both sides, with nothing changed one frame before the limit and the change in place on the
// next. The Abilities tests call load() before they touch the level, and again for each table row,
// so pointers into the level must be fetched after it. The Effects tests build their own objects
// and either call on_trigger_enter directly or let physics deliver the contact.
constexpr int kStompDelayFrames = 42;  // 0.7 s at 60 fps
// At 0.0009 a step, 1111 steps reach 0.9999 and the 1112th passes 1. For the stomp the steps begin
// only after its delay, so its button needs 42 + 1112 = 1154 frames to come back.
constexpr int kRefillSteps = 1112;     // one per frame at 60 fps

class Abilities : public GameplayTest {
protected:
    // The path must exist in the loaded level and carry the component, as the result is
    // dereferenced at once.
    static Button& button(const char* path) { return *scene::find(path)->get_component<Button>(); }
    static Image& image(const char* path) { return *scene::find(path)->get_component<Image>(); }
    // The blast carries DeactivateByTime too, so the object name picks out the stomps. Only active
    // components are searched: an effect that is hidden or destroyed drops out of the list.
    static std::vector<GameObject*> stomp_effects() {
        std::vector<GameObject*> out;
        for (Component* c : detail::all_active_components(type_of<DeactivateByTime>()))
            if (c->game_object().name() == "StompEffect") out.push_back(&c->game_object());
        return out;
    }
};

TEST_F(Abilities, StompRollsAtOnceAndLandsPointSevenSecondsLaterWhereTheSpawnPointIsThen) {
    load();
    Button& stomp = button("/Canvas/HUD/StompButton");
    GameObject* point = scene::find("/Monster/StompPoint");
    // Copied before the monster moves, so the landing spot can later be told from where the point
    // stood at the press.
    Vec3 at_press = point->position();
    ASSERT_TRUE(stomp.press());
    // No frame has run since the press: the disabled button, the roll and the emptied bar must
    // come from the press itself.
    EXPECT_FALSE(stomp.interactable);
    EXPECT_EQ(gm().PlayerAnimator->last_trigger(), "Roll");
    EXPECT_EQ(image("/Canvas/HUD/StompButton/Fill").fillAmount, 0.0f);

    // The monster turns and walks off while it rolls; the stomp follows the point.
    GameObject* monster = gm().TpsPlayer.get();
    // The move alone shifts the point by more than 11 m, and the quarter turn changes its forward,
    // so an effect placed with the values from the press would fail both the position and the
    // direction check.
    monster->set_position(monster->position() + Vec3{6, 0, 10});
    monster->set_rotation(Quat::euler({0, 90, 0}));
    frames(kStompDelayFrames - 1);
    EXPECT_TRUE(stomp_effects().empty());
    frames(1);
    auto fx = stomp_effects();
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_LT(distance(fx[0]->position(), point->position()), 1e-4f);
    EXPECT_GT(distance(fx[0]->position(), at_press), 1.0f);
    EXPECT_LT(distance(fx[0]->forward(), point->forward()), 1e-4f);
    EXPECT_FALSE(stomp.interactable) << "the refill has only begun";

    // The spawned effect is set to remove itself.
    frames(120);
    EXPECT_TRUE(stomp_effects().empty());
}

TEST_F(Abilities, EachBarRefillsInStepsOfPointZeroZeroZeroNineOnePerFrameAndEndsAtExactlyOne) {
    struct Case {
        const char* button;
        const char* bar;
        // Frames between the press and the start of the refill: the blast's bar starts filling on
        // the first frame after its press.
        int delay_frames;
    } cases[] = {
        {"/Canvas/HUD/StompButton", "/Canvas/HUD/StompButton/Fill", kStompDelayFrames},
        {"/Canvas/HUD/VorrelButton", "/Canvas/HUD/VorrelButton/Fill", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        load();
        Button& b = button(c.button);
        Image& bar = image(c.bar);
        ASSERT_TRUE(b.press());
        EXPECT_FALSE(b.press()) << "a charging button takes no press";
        frames(c.delay_frames);
        // The delay's last frame spawns the stomp but adds nothing to the bar; the first step
        // comes one frame later. For the blast no frame has run yet.
        EXPECT_EQ(bar.fillAmount, 0.0f);
        float previous = 0;
        int step = 0;
        // The ten spare steps end the loop if the button never comes back; step is then 1122 and
        // the count check below fails instead of the test hanging.
        while (step < kRefillSteps + 10) {
            frames(1);
            ++step;
            // Leaves before the step size is checked, because the last step is shorter: from about
            // 0.9999 the bar gains only 0.0001 before it is held at 1.
            if (b.interactable) break;
            ASSERT_NEAR(bar.fillAmount - previous, 0.0009f, 1e-6f) << "step " << step;
            ASSERT_LT(bar.fillAmount, 1.0009f) << "step " << step;
            previous = bar.fillAmount;
        }
        EXPECT_EQ(step, kRefillSteps) << "the button comes back in the step that fills the bar";
        EXPECT_EQ(bar.fillAmount, 1.0f);
        // Runs on past the end to show that the refill has stopped and does not push the bar over
        // 1 or disable the button again.
        frames(30);
        EXPECT_EQ(bar.fillAmount, 1.0f);
        EXPECT_TRUE(b.interactable);
    }
}

TEST_F(Abilities, PausingFreezesTheStompDelayAndTheRefills) {
    load();
    Button& stomp = button("/Canvas/HUD/StompButton");
    Button& blast = button("/Canvas/HUD/VorrelButton");
    Image& stomp_bar = image("/Canvas/HUD/StompButton/Fill");
    Image& blast_bar = image("/Canvas/HUD/VorrelButton/Fill");
    ASSERT_TRUE(stomp.press());
    ASSERT_TRUE(blast.press());
    frames(20);
    // Twenty steps in, about 0.018: above zero and far from full, so a bar that kept filling or
    // was reset during the pause would show.
    float blast_level = blast_bar.fillAmount;
    gm().GamePause();
    // Frames still run while the game is paused. 600 of them are far more than the 22 the stomp
    // has left, so a delay that ignored the pause would spawn it here.
    frames(600);
    EXPECT_TRUE(stomp_effects().empty());
    EXPECT_EQ(stomp_bar.fillAmount, 0.0f);
    EXPECT_EQ(blast_bar.fillAmount, blast_level);
    gm().GameResume();
    // 20 frames before the pause and 21 now make 41, one short of the delay.
    frames(kStompDelayFrames - 20 - 1);
    EXPECT_TRUE(stomp_effects().empty());
    frames(1);
    EXPECT_EQ(stomp_effects().size(), 1u);
    // Both refills run side by side and end as many frames after their start as without the pause.
    frames(kRefillSteps - kStompDelayFrames - 1);
    EXPECT_FALSE(blast.interactable);
    frames(1);
    EXPECT_TRUE(blast.interactable);
    EXPECT_FALSE(stomp.interactable);
    // The stomp's refill began 42 frames after the blast's, so it ends 42 frames later, at 1154
    // unpaused frames.
    frames(kStompDelayFrames);
    EXPECT_TRUE(stomp.interactable);
    EXPECT_EQ(stomp_bar.fillAmount, 1.0f);
}

TEST_F(Abilities, TheSpawnPointIsFoundByTagWhenUnsetOrDestroyedAndKeptOtherwise) {
    struct Case {
        const char* name;
        // Sets EffectSpwnPostion up; returns the object the stomp should land on.
        std::function<GameObject*(GameManager&)> setup;
    } cases[] = {
        {"unset",
         [](GameManager& gm) {
             gm.EffectSpwnPostion = {};
             return scene::find("/Monster/StompPoint");
         }},
        {"destroyed",
         [](GameManager& gm) {
             // The reference is set while the object lives, and the frame run after destroy() lets
             // the destruction take effect. The press then meets a reference whose object is gone,
             // not one that was never set.
             GameObject* old = scene::create("OldPoint");
             gm.EffectSpwnPostion = Ref<GameObject>(old);
             scene::destroy(old);
             engine::Engine::current().run_frame();
             return scene::find("/Monster/StompPoint");
         }},
        {"set and alive",
         [](GameManager& gm) {
             // Stands away from the monster's own point, so a search by tag that replaced a living
             // reference would put the stomp in the wrong place.
             GameObject* mark = scene::create("Elsewhere");
             mark->set_position({30, 0, 30});
             gm.EffectSpwnPostion = Ref<GameObject>(mark);
             return mark;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        GameObject* expected = c.setup(gm());
        ASSERT_TRUE(button("/Canvas/HUD/StompButton").press());
        // Checked before a frame runs: the reference is already settled by the press, not first
        // when the stomp lands.
        EXPECT_EQ(gm().EffectSpwnPostion.get(), expected);
        frames(kStompDelayFrames);
        auto fx = stomp_effects();
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_LT(distance(fx[0]->position(), expected->position()), 1e-4f);
    }
}

TEST_F(Abilities, AfterAReviveTheStompLandsAtTheNewMonstersPointEvenWhenRevivedDuringTheRoll) {
    struct Case {
        const char* name;
        int frames_before_revive;  // after the press; negative: revive before pressing
    } cases[] = {{"revived before the press", -1}, {"revived during the roll", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        Button& stomp = button("/Canvas/HUD/StompButton");
        // Revives the way the game does, by failing first. The new monster is moved away so that
        // its point and the old one's cannot be mistaken for each other, and the frame run at the
        // end counts toward the stomp's delay.
        auto revive = [&] {
            gm().GameFail();
            gm().GameRevive();
            gm().TpsPlayer->set_position({-20, 0, 10});
            frames(1);  // the old monster and its point are gone at the end of the frame
        };
        if (c.frames_before_revive < 0) revive();
        ASSERT_TRUE(stomp.press());
        int elapsed = 0;
        if (c.frames_before_revive >= 0) {
            frames(c.frames_before_revive);
            revive();
            // Ten frames plus the one inside revive() make 11, which leaves 31 of the 42 to run.
            elapsed = c.frames_before_revive + 1;
        }
        frames(kStompDelayFrames - elapsed);
        // Looked up under the current TpsPlayer, so it is the new monster's point whatever became
        // of the old one.
        GameObject* fresh_point = gm().TpsPlayer->find_child("StompPoint");
        ASSERT_NE(fresh_point, nullptr);
        EXPECT_EQ(gm().EffectSpwnPostion.get(), fresh_point);
        auto fx = stomp_effects();
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_LT(distance(fx[0]->position(), fresh_point->position()), 1e-4f);
        // Exactly the length of a refill counted from the landing, so a revive may not lengthen it
        // either.
        frames(kRefillSteps);
        EXPECT_TRUE(stomp.interactable) << "the button is never left disabled";
    }
}

TEST_F(Abilities, TheBlastShowsAtOnceAndHidesAfterThreeSeconds) {
    load();
    GameObject* blast = gm().VorrelEffcet.get();
    ASSERT_FALSE(blast->active_self());
    ASSERT_TRUE(button("/Canvas/HUD/VorrelButton").press());
    EXPECT_TRUE(blast->active_self());
    // 3 s are 180 frames, and the count starts with the first frame after the showing, so the
    // switch-off falls on frame 181.
    frames(180);
    EXPECT_TRUE(blast->active_self());
    frames(1);
    EXPECT_FALSE(blast->active_self());
    EXPECT_TRUE(gm().VorrelEffcet) << "the blast is hidden, not destroyed";
}

// ---- the effect objects -----------------------------------------------------------------------

class Effects : public GameTest {
protected:
    // Built inactive so that the time and the destroy flag are in place before the object is first
    // shown; showing it is what arms the switch-off.
    GameObject* effect(float time = 3, bool destroy = false) {
        GameObject* o = make("Effect");
        o->set_active(false);
        auto* d = o->add_component<DeactivateByTime>();
        d->DeactivateTime = time;
        d->_Destroy = destroy;
        o->set_active(true);
        return o;
    }
    // Adds a collider only when there is none, so later calls for the same object return the one
    // already set up.
    static Collider& collider(GameObject* o) {
        auto* c = o->get_component<Collider>();
        return c ? *c : *o->add_component<Collider>();
    }
};

TEST_F(Effects, SwitchOffComesDeactivateTimeAfterTheFirstFrameAndHidesOrDestroys) {
    struct Case {
        float time;
        bool destroy;
        // DeactivateTime x 60 + 1: 0.5 s gives 30 + 1 = 31.
        int frames;  // from the showing to the frame that switches it off
    } cases[] = {{3, false, 181}, {0.5f, true, 31}, {1, true, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << (c.destroy ? " destroy" : " hide"));
        // Held by Ref because the destroy rows end with the object gone: the Ref then tests false,
        // where a raw pointer would dangle.
        Ref<GameObject> fx(effect(c.time, c.destroy));
        frames(c.frames - 1);
        ASSERT_TRUE(fx);
        EXPECT_TRUE(fx->active_self());
        frames(1);
        if (c.destroy) {
            EXPECT_FALSE(fx);
        } else {
            ASSERT_TRUE(fx);
            EXPECT_FALSE(fx->active_self());
        }
    }
}

TEST_F(Effects, EachShowingArmsItsOwnSwitchOff) {
    GameObject* fx = effect();
    frames(181);
    ASSERT_FALSE(fx->active_self());
    fx->set_active(true);
    frames(180);
    EXPECT_TRUE(fx->active_self());
    frames(1);
    EXPECT_FALSE(fx->active_self()) << "hidden again 3 s after the second showing";

    // Hidden early by something else and shown again: the first showing's switch-off is void.
    fx->set_active(true);
    // Shown for 60 frames and hidden for 60, a switch-off left over from this showing would come
    // 61 frames into the next one, well inside the 180 in which the effect must stay visible.
    frames(60);
    fx->set_active(false);
    frames(60);
    fx->set_active(true);
    frames(180);
    EXPECT_TRUE(fx->active_self());
    frames(1);
    EXPECT_FALSE(fx->active_self());
}

TEST_F(Effects, PausingHoldsTheSwitchOff) {
    GameObject* fx = effect();
    frames(100);
    time::set_scale(0);
    // With the time scale at 0 frames pass but game time does not: 100 before and 80 after make
    // the 180 frames at which the effect is still shown.
    frames(600);
    EXPECT_TRUE(fx->active_self());
    time::set_scale(1);
    frames(80);
    EXPECT_TRUE(fx->active_self());
    frames(1);
    EXPECT_FALSE(fx->active_self());
}

TEST_F(Effects, DamageBuildingsByThreeHundredAndOtherCharactersByOneHundredButNeverTheMonster) {
    // Wired up while inactive, so that the health, the fire and the bar are set before the
    // building first becomes active. The bar's two fields are set by name through set_field.
    auto building = [&](float health) {
        GameObject* b = make("Building");
        b->set_active(false);
        collider(b);
        auto* e = b->add_component<ExplodObject>();
        e->Health = health;
        GameObject* canvas = make("HealthCanvas", b);
        GameObject* fill = make("Fill", canvas);
        fill->add_component<Image>();
        GameObject* fire = make("Fire", b);
        fire->set_active(false);
        e->Fire = Ref<GameObject>(fire);
        set_field(*e, "healthCanvas", Ref<GameObject>(canvas));
        set_field(*e, "healthImage", Ref<Component>(fill->get_component<Image>()));
        b->set_active(true);
        return b;
    };
    // The soldier and the monster get the same parts and the same health; the tag is what must
    // decide between them.
    auto character = [&](const char* tag, float health) {
        GameObject* ch = make(tag);
        ch->set_tag(tag);
        collider(ch);
        auto* m = ch->add_component<CharacterMotor>();
        auto* h = ch->add_component<CharacterHealth>();
        h->currentHealth = h->maxHealth = health;
        h->motor = Ref<CharacterMotor>(m);
        return ch;
    };
    GameObject* strong = building(400);
    GameObject* weak = building(250);
    GameObject* soldier = character("Untagged", 80);
    GameObject* monster = character("Player", 80);
    GameObject* fx = effect();
    frames(1);  // buildings start: their bars are hidden
    auto& d = *fx->get_component<DeactivateByTime>();

    // Contacts are handed over directly, so the amounts are tested without depending on shapes or
    // positions.
    d.on_trigger_enter(collider(strong));
    auto& strong_e = *strong->get_component<ExplodObject>();
    EXPECT_EQ(strong_e.Health, 100);
    EXPECT_TRUE(strong->find_child("HealthCanvas")->active_self());
    // 400 - 300 leaves 100, and 100 / 400 is a quarter of the bar.
    EXPECT_FLOAT_EQ(strong->find_child("HealthCanvas/Fill")->get_component<Image>()->fillAmount, 0.25f);
    EXPECT_FALSE(strong_e.Fire->active_self());
    // The effect keeps a reference to the building it touched last; the next building replaces it.
    EXPECT_EQ(field_of(d, "_ExplodObject").as<Ref<Component>>()->get(), &strong_e);

    d.on_trigger_enter(collider(weak));
    // A building's health is not held at zero: 250 - 300 stays at -50. A character's is, as the
    // soldier shows below with 80 - 100 ending at 0.
    EXPECT_EQ(weak->get_component<ExplodObject>()->Health, -50);
    EXPECT_TRUE(weak->get_component<ExplodObject>()->Fire->active_self()) << "the building fell";
    EXPECT_EQ(field_of(d, "_ExplodObject").as<Ref<Component>>()->get(), weak->get_component<ExplodObject>());

    d.on_trigger_enter(collider(soldier));
    EXPECT_EQ(soldier->get_component<CharacterHealth>()->currentHealth, 0);
    EXPECT_TRUE(soldier->get_component<CharacterMotor>()->is_dead());

    d.on_trigger_enter(collider(monster));
    EXPECT_EQ(monster->get_component<CharacterHealth>()->currentHealth, 80);
    EXPECT_FALSE(monster->get_component<CharacterMotor>()->is_dead());
    // Characters here have no ExplodObject and buildings no CharacterHealth, so a contact has to
    // cope with either part missing.
    EXPECT_FALSE(log.contains("Exception"));
}

TEST_F(Effects, AContactThroughPhysicsHitsOnceAndStayingInsideHitsNoMore) {
    GameObject* b = make("Building");
    auto& c = collider(b);
    c.size = {4, 4, 4};
    // Switched off and on after the size is set, so the collider is enabled afresh with its new
    // shape; the trigger below gets the same treatment.
    c.set_enabled(false);
    c.set_enabled(true);
    auto* e = b->add_component<ExplodObject>();
    e->Health = 1000;
    // Ten seconds outlast the 70 frames of this test, so the effect cannot stop hitting merely
    // because it switched itself off.
    GameObject* fx = effect(10);
    fx->set_position({30, 0, 0});
    auto& trigger = collider(fx);
    trigger.shape = "sphere";
    trigger.radius = 3;
    trigger.isTrigger = true;
    trigger.set_enabled(false);
    trigger.set_enabled(true);
    frames(5);
    EXPECT_EQ(e->Health, 1000);
    // At 1 m the sphere of radius 3 overlaps the box, which reaches 2 m from its centre; at 30 m
    // it was well clear.
    fx->set_position({1, 0, 0});
    frames(5);
    EXPECT_EQ(e->Health, 700);
    // The overlap lasts through these frames: damage belongs to entering, and a hit per frame
    // would have emptied the 1000 at once.
    frames(60);
    EXPECT_EQ(e->Health, 700);
}

// ---- the effects among the bases ----------------------------------------------------------------

TEST_F(Abilities, AnEffectCountsABaseCharacterOnceWhetherOrNotTheKitTookTheHit) {
    struct Case {
        bool takes_damage;
        // The soldier's 60 falls to 0 when the hit is taken and stays 60 when it is ignored; the
        // base count must move the same way in both rows.
        float health_after;
    } cases[] = {{true, 0}, {false, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.takes_damage ? "takes damage" : "ignores damage");
        load();
        auto& blast = *gm().VorrelEffcet->get_component<DeactivateByTime>();
        GameObject* soldier = scene::find("/Soldiers/Base1_Soldier1");
        soldier->set_active(true);
        auto* health = soldier->get_component<CharacterHealth>();
        health->takesDamage = c.takes_damage;
        // Counted after the soldier is activated and before the hit, so it is the number the
        // contact should lower by one.
        size_t remaining = scene::find_with_tag("baseone").size();
        int total = GameManager::TotalBaseOneObject;

        blast.on_trigger_enter(*soldier->get_component<Collider>());
        EXPECT_EQ(health->currentHealth, c.health_after);
        // Losing the base's tag is what takes the soldier out of the count, and it keeps a second
        // touch from counting again.
        EXPECT_EQ(soldier->tag(), "Untagged");
        EXPECT_EQ(scene::find_with_tag("baseone").size(), remaining - 1);
        int destroyed = total - static_cast<int>(remaining - 1);
        // Whole-number division after the multiplication: 1 of 7 would read 100 / 7 = 14%, where
        // dividing first would give 0%.
        std::string label = std::to_string(destroyed * 100 / total) + "%";
        EXPECT_EQ(gm().TeskText[0]->text, label);
        Value counter = field_of(gm(), "BaseDestroyCounter");
        // The pointer is null if the field holds another type, so this is checked before it is
        // read.
        ASSERT_NE(counter.as<int64_t>(), nullptr);
        EXPECT_EQ(*counter.as<int64_t>(), destroyed);

        blast.on_trigger_enter(*soldier->get_component<Collider>());
        EXPECT_EQ(gm().TeskText[0]->text, label) << "a second touch counts nothing";
        EXPECT_EQ(scene::find_with_tag("baseone").size(), remaining - 1);
    }
}

TEST_F(Abilities, AStompNextToABuildingDamagesItThroughPhysics) {
    load();
    GameObject* building = scene::find("/Explod_Object/Base1/Base1_Building2");
    auto* e = building->get_component<ExplodObject>();
    float before = e->Health;
    // The stomp point is 4 m ahead of the monster.
    gm().TpsPlayer->set_position(building->position() - Vec3{0, 0, 9});
    ASSERT_TRUE(button("/Canvas/HUD/StompButton").press());
    // The five extra frames give physics time to report the contact after the effect appears; they
    // must bring one hit of 300, not several.
    frames(kStompDelayFrames + 5);
    EXPECT_EQ(e->Health, before - 300);
}

}  // namespace
}  // namespace gs::testing
