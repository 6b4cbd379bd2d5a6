// The level as a player hears it: the gameplay scene mixed through OpenAL Soft's loopback device in
// step with its frames, each thing the player does or meets heard where and when it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "device/audio/mixer.h"
#include "game/mission/ExplodObject.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

constexpr size_t kRate = engine::audio::kSampleRate;

struct Heard {
    double left = 0, right = 0, peak = 0;
    double both() const { return std::sqrt((left * left + right * right) / 2); }
    double db() const { return both() > 0 ? 20 * std::log10(both()) : -INFINITY; }
};

class LevelSounds : public GameplayTest {
public:
    void axis(const char* name, float value) { engine->input().set_axis(name, value); }
    void run(int n) { frames(n); }

protected:
    void SetUp() override {
        ASSERT_TRUE(mixer().open_loopback());
        load();
    }
    static engine::AudioMixer& mixer() { return engine::service<engine::AudioMixer>(); }
    static size_t now() { return mixer().captured().size() / 2; }
    // What was heard between two moments (frames of the mix).
    static Heard heard(size_t from, size_t to = SIZE_MAX) {
        const auto& c = mixer().captured();
        Heard h;
        to = std::min(to, c.size() / 2);
        for (size_t i = from; i < to; ++i) {
            h.left += static_cast<double>(c[2 * i]) * c[2 * i];
            h.right += static_cast<double>(c[2 * i + 1]) * c[2 * i + 1];
            h.peak = std::max(
                {h.peak, std::fabs(static_cast<double>(c[2 * i])), std::fabs(static_cast<double>(c[2 * i + 1]))});
        }
        if (to > from)
            h.left = std::sqrt(h.left / static_cast<double>(to - from)),
            h.right = std::sqrt(h.right / static_cast<double>(to - from));
        return h;
    }
    // The first frame of the mix from `from` on that is clearly sounding, or SIZE_MAX.
    static size_t first_sound(size_t from) {
        const auto& c = mixer().captured();
        for (size_t i = from * 2; i < c.size(); ++i)
            if (std::fabs(c[i]) > 0.01f) return i / 2;
        return SIZE_MAX;
    }
    void music_off() { audio::set_group_volume("music", 0); }
    // Puts the monster somewhere and lets the camera settle behind it (and a zone's warning fade).
    void stand_at(Vec3 at, float seconds = 2) {
        monster().set_position(at);
        frames(static_cast<int>(seconds * 60));
    }
    static AudioSource& source(const char* path) {
        GameObject* o = scene::find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get_component<AudioSource>();
    }
    static ExplodObject& building(const char* path) { return *scene::find(path)->get_component<ExplodObject>(); }
    // Brings a building down and listens to the first half second of its fall; then its fire is put
    // out, so the next listening starts from silence.
    Heard fall_of(const char* path) {
        ExplodObject& b = building(path);
        GameObject* fire = b.Fire.get();
        const size_t from = now();
        b.TPSApplyDamage(1e6f);
        frames(30);
        const Heard h = heard(from);
        fire->set_active(false);
        frames(30);
        return h;
    }
};

TEST_F(LevelSounds, TheStompIsHeardWithin50MillisecondsOfThePressAndItsThudOfItsLanding) {
    music_off();
    frames(30);
    const size_t pressed = now();
    ASSERT_TRUE(scene::find("/Canvas/HUD/StompButton")->get_component<Button>()->press());
    // The roll's whoosh at once; the thud as the stomp lands, 0.7 s after the press.
    size_t landed = SIZE_MAX;
    for (int i = 0; i < 60 && landed == SIZE_MAX; ++i) {
        const size_t before = now();
        frames(1);
        if (scene::find("/StompEffect")) landed = before;
    }
    ASSERT_NE(landed, SIZE_MAX) << "the stomp did not land";
    const size_t rolled = first_sound(pressed);
    ASSERT_LT(rolled, landed) << "nothing heard at the press";
    EXPECT_LT(static_cast<double>(rolled - pressed) / kRate, 0.050);
    frames(6);
    const Heard before = heard(landed - kRate / 10, landed), thud = heard(landed, landed + kRate / 20);
    EXPECT_GT(thud.db(), before.db() + 10) << "the landing is not heard at once";
    EXPECT_GT(thud.db(), -25) << "a stomp is loud";
}

TEST_F(LevelSounds, ANearFallIsLouderThanAFarOneAndOneOnTheLeftIsLouderOnTheLeft) {
    music_off();
    // In front of base one, looking along +z: building 1 stands ahead on the left, building 3 on
    // the right, base three's buildings two hundred metres off.
    stand_at({0, 0, 50});
    const Heard left = fall_of("/Explod_Object/Base1/Base1_Building1");
    const Heard right = fall_of("/Explod_Object/Base1/Base1_Building3");
    const Heard far = fall_of("/Explod_Object/Base3/Base3_Building1");
    EXPECT_GT(left.left, 1.3 * left.right) << left.left << " / " << left.right;
    EXPECT_GT(right.right, 1.3 * right.left) << right.left << " / " << right.right;
    EXPECT_GT(left.both(), 3 * far.both()) << "near " << left.db() << " dB, far " << far.db() << " dB";
    EXPECT_GT(far.both(), 0.0) << "still heard from afar";
}

TEST_F(LevelSounds, EveryBaseFallingAtOnceAmidGunfireAndMusicNeverClips) {
    // The busiest moment the level has: the blast in the middle of base one with its soldiers
    // firing, then every building of the level coming down together, fires crackling on, the
    // music playing over it.
    stand_at({0, 0, 66});
    ASSERT_TRUE(scene::find("/Canvas/HUD/VorrelButton")->get_component<Button>()->press());
    const size_t from = now();
    frames(30);
    for (Component* c : detail::all_active_components(type_of<ExplodObject>())) {
        auto* b = static_cast<ExplodObject*>(c);
        if (b->Health > 0) b->TPSApplyDamage(1e6f);  // the blast's have fallen already
    }
    GameObject* m = &monster();
    m->get_component<CharacterMotor>()->Attack();
    frames(180);
    const Heard h = heard(from);
    EXPECT_GT(h.peak, 0.3) << "a loud moment";
    EXPECT_LT(h.peak, 1.0) << "the mix clips";
}

// What the player does and meets, each heard from the source the level places for it.
TEST_F(LevelSounds, EachThingThePlayerDoesOrMeetsIsHeard) {
    music_off();
    struct Case {
        const char* what;
        const char* source;
        std::function<void(LevelSounds&)> act;
        int frames = 20;
    };
    const Case cases[] = {
        {"a walk", "/Monster/Footsteps", [](LevelSounds& t) { t.axis("Vertical", 1); }, 60},
        {"the swing", "/Monster/Weapon/Wave",
         [](LevelSounds& t) {
             t.axis("Vertical", 0);
             t.run(60);
             monster().get_component<CharacterMotor>()->Attack();
         },
         40},
        {"a danger zone's warning", "/Zones/Zone1",
         [](LevelSounds&) {
             monster().set_position({0, 0, 40});
         }},
        // The zone brought in base one's soldiers; the nearest fires a second after it sees the monster.
        {"a soldier's shot", "/Soldiers/Base1_Soldier1", [](LevelSounds&) {}, 90},
        {"a blow on a building", "/Explod_Object/Base1/Base1_Building2",
         [](LevelSounds&) {
             scene::find("/Explod_Object/Base1/Base1_Building2")->get_component<ExplodObject>()->TPSApplyDamage(1);
         }},
        {"the blast", "/Monster/VorrelEffect",
         [](LevelSounds&) { scene::find("/Canvas/HUD/VorrelButton")->get_component<Button>()->press(); }},
        // The bar refills one step a frame, 1112 steps: the button says it is charged again.
        {"the blast charged again", "/Canvas/HUD/VorrelButton", [](LevelSounds&) {}, 1115},
        {"a building's fall", "/Explod_Object/Base1/Base1_Building2/Fire/Explosion",
         [](LevelSounds&) {
             scene::find("/Explod_Object/Base1/Base1_Building2")->get_component<ExplodObject>()->TPSApplyDamage(1e6f);
         }},
        {"a bullet on the monster", "/Monster/Hurt",
         [](LevelSounds&) { monster().get_component<CharacterHealth>()->apply_damage(1); }},
        {"a pickup", "/Audio/PickupSound",
         [](LevelSounds&) {
             gm().FindHealth(Ref<GameObject>(scene::find("/Pickups/HealthPickup2")), 10);
             gm().AddHealth();
         }},
        {"the pause's click", "/Audio/ButtonSound", [](LevelSounds&) { gm().GamePause(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioSource& s = source(c.source);
        const int plays = s.play_count();
        const size_t from = now();
        c.act(*this);
        frames(c.frames);
        EXPECT_GT(s.play_count(), plays) << c.source << " did not play";
        EXPECT_GT(heard(from).db(), -50) << "nothing heard";
    }
}

TEST_F(LevelSounds, TheBreakUpTheReviveAndTheReFormingAreHeard) {
    music_off();
    frames(30);
    GameObject& old = monster();
    old.get_component<CharacterHealth>()->apply_damage(1e6f);
    // The break-up comes 2 s after the death, with the dispersal kit's clip, from the monster.
    frames(115);
    size_t from = now();
    frames(10);
    auto* voice = old.get_component<AudioSource>();
    ASSERT_NE(voice, nullptr) << "the dispersal played nothing";
    EXPECT_EQ(voice->clip, "disperse");
    EXPECT_EQ(voice->play_count(), 1);
    EXPECT_GT(heard(from).db(), -40);
    frames(130);
    ASSERT_TRUE(gm().Fail);
    from = now();
    gm().GameRevive();
    frames(20);
    GameObject& fresh = monster();
    ASSERT_NE(&fresh, &old);
    EXPECT_EQ(fresh.find_child("ReviveSound")->get_component<AudioSource>()->play_count(), 1);
    auto* reforming = fresh.get_component<AudioSource>();
    ASSERT_NE(reforming, nullptr) << "the re-forming played nothing";
    EXPECT_EQ(reforming->clip, "disperse");
    EXPECT_GT(heard(from).db(), -40);
}

}  // namespace
}  // namespace gs::testing
