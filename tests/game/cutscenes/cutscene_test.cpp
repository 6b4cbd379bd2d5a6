// The cutscene sequencer: its two sequences frame by frame in the gameplay scene, their variants,
// and what PlayAction writes into a dispersal component for one entry.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/cutscenes/StartCutscene.h"
#include "game/mission/GameManager.h"
#include "kits/dispersal/dispersal.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

using FOM = StartCutscene::FOM;

// A dispersal component with two targets and two substitute slots, on an object of its own.
struct Effect {
    // Plain pointers to objects the scene owns. They last as long as the parent they were made
    // under, so a fixture that loads the scene again must make a new Effect.
    GameObject* first;
    GameObject* second;
    ParticleSystem* sparks;
    PixelDispersal* kit;
};

GameObject* child(const std::string& name, GameObject* parent) {
    GameObject* o = scene::create(name);
    o->set_parent(parent, false);
    return o;
}

// Builds the targets, the particle source and the dispersal component under one parent. `active`
// decides whether the component's object ends up shown; the component itself is left disabled
// either way.
Effect make_effect(GameObject* parent, bool active) {
    Effect e;
    e.first = child("Statue", parent);
    e.first->add_component<Renderer>();
    e.second = child("Pedestal", parent);
    e.second->add_component<Renderer>();
    e.sparks = child("Sparks", parent)->add_component<ParticleSystem>();
    GameObject* holder = child("Kit", parent);
    // Hidden while the component is added and filled, and the component is disabled before the
    // object may be shown, so nothing starts until a sequencer or a test starts it.
    holder->set_active(false);
    e.kit = holder->add_component<PixelDispersal>();
    e.kit->set_enabled(false);
    e.kit->targets = {e.first->ref(), e.second->ref()};
    e.kit->materialSubstitutes = {"stone", "marble"};
    // Differs from the mode that sequencer() puts in its entry, so the mode in the log tells
    // whether the entry was written into the component or the component ran with its own settings.
    e.kit->fadingMode = FadingMode::outByCutoff;
    holder->set_active(active);
    return e;
}

/// One dispersal entry per index: entry i has interval 0.1·(i+1), multiplier i+1 and so on.
void give_entries(StartCutscene& c, const Effect& e, std::vector<FOM> modes) {
    // The lists are emptied first because a sequencer may already hold values in them, either
    // defaults or the entries of an earlier table case.
    c.executionInterval.clear();
    c.effects.clear();
    c.maxPartilceMultiplier.clear();
    c.fadingDelay.clear();
    c.fadingDuration.clear();
    c.outInDuration.clear();
    c.materialSubstitute.clear();
    c.audioClip.clear();
    for (size_t i = 0; i < modes.size(); ++i) {
        // Index 1 gives n = 2: interval 0.2, multiplier 2, fading delay 1, fading duration 2,
        // out-in duration 4 and clip chime1. Since the values change with the index, reading the
        // wrong entry shows up.
        const float n = static_cast<float>(i + 1);
        c.executionInterval.push_back(0.1f * n);
        c.effects.push_back(e.sparks->game_object().ref());
        c.maxPartilceMultiplier.push_back(n);
        c.fadingDelay.push_back(0.5f * n);
        c.fadingDuration.push_back(n);
        c.outInDuration.push_back(2 * n);
        c.materialSubstitute.push_back("");
        c.audioClip.push_back("chime" + std::to_string(i));
    }
    // Moved only after the loop, which takes its count from modes.
    c.fadingMode = std::move(modes);
    c.disperseScript = Ref<PixelDispersal>(e.kit);
}

// ---- the sequences, in the gameplay scene ----------------------------------------------------

class Cutscene : public GameplayTest {
protected:
    // These point into the currently loaded scene and are replaced by load(). A test that loops
    // over cases must use them afresh after each load.
    GameObject* root = nullptr;
    AudioSource* music = nullptr;
    GameObject* wave = nullptr;
    GameObject* tree = nullptr;
    GameObject* base_tree = nullptr;
    Effect effect{};

    void SetUp() override { load(); }

    // Hides the base fixture's load and calls it, then adds the props the sequences switch. Tests
    // call it again between cases to get an untouched level.
    void load() {
        time::set_scale(1);  // a completed mission left it at 0
        GameplayTest::load();
        root = make("Sequences");
        GameObject* m = child("CutsceneMusic", root);
        music = m->add_component<AudioSource>();
        // Music, wave, tree and vegetation all start switched off, so that play() can record the
        // frame in which a sequence turns them on.
        music->set_enabled(false);
        wave = child("Wave", root);
        wave->set_active(false);
        tree = child("Tree", root);
        tree->set_active(false);
        base_tree = child("Vegetation", root);
        base_tree->set_active(false);
        effect = make_effect(root, true);
        // Drops whatever the loading logged, so that later checks and counts concern the sequence
        // alone.
        log.clear();
    }

    /// A sequencer on a new object (inactive until the test plays it), wired to the scene.
    StartCutscene& sequencer() {
        GameObject* carrier = child("Cutscene", root);
        // The object stays inactive while the fields are filled, because enabling it is what
        // begins the sequence. The player, camera, controls and fade panel are the level's own,
        // shared with the mission controller.
        carrier->set_active(false);
        auto& c = *carrier->add_component<StartCutscene>();
        c.TpsPlayer = gm().TpsPlayer;
        c.TpsCamera = gm().ThirdPerson_Camera->game_object().ref();
        c.TpsControl = gm().PlayControl;
        c.FadePanel = gm().FadePanel;
        c.MusicAudio = Ref<AudioSource>(music);
        c.Wave = wave->ref();
        c.Tree = tree->ref();
        c.MyBaseTree = base_tree->ref();
        // Lasts 90 frames at 60 a second, which is the gap between frames 31 and 121 in the
        // hand-back.
        c.StartTime = 1.5f;
        give_entries(c, effect, {FOM::outByTransparencyColor});
        return c;
    }

    /// What happens, frame by frame, from the moment the sequencer's object is enabled ("0") on.
    std::vector<std::string> play(StartCutscene& c, int n,
                                  std::vector<std::pair<std::string, std::function<bool()>>> extra = {}) {
        // Held as a Ref because the hand-back can destroy the sequencer; the reference then turns
        // false, which the last watch reports as "sequencer off". `c` itself must not be used once
        // the sequence runs.
        Ref<StartCutscene> self(&c);
        std::vector<std::pair<std::string, std::function<bool()>>> watches = {
            {"monster", [] { return gm().TpsPlayer->active_self(); }},
            {"camera", [] { return gm().ThirdPerson_Camera->game_object().active_self(); }},
            {"controls", [] { return gm().PlayControl->active_self(); }},
            {"fade", [] { return gm().FadePanel->active_self(); }},
            {"music", [this] { return music->enabled(); }},
            {"base tree", [this] { return base_tree->active_self(); }},
            {"wave", [this] { return wave->active_self(); }},
            {"tree", [this] { return tree->active_self(); }},
            {"complete", [] { return gm().Complete; }},
            {"complete panel", [] { return gm().CompletePanel->active_self(); }},
            {"sequencer", [self] { return static_cast<bool>(self); }},
        };
        for (auto& w : extra) watches.push_back(std::move(w));
        std::vector<bool> last;
        // The starting states are taken before the object is enabled, so only changes are recorded
        // and not what was already on.
        for (auto& w : watches) last.push_back(w.second());
        std::vector<std::string> seen;
        size_t line = log.lines().size();
        // Appends the new log lines that begin with one of the sequence's prefixes, then the
        // watches that flipped, in table order. Within one frame the result is therefore not the
        // true order of events. At 721, for instance, the log text comes before "fade on" because
        // of this order.
        auto look = [&](int frame) {
            for (; line < log.lines().size(); ++line) {
                const std::string& text = log.lines()[line].text;
                for (const char* prefix : {"StartTime", "Enable", "Dispersal", "StartCutscene"})
                    if (text.rfind(prefix, 0) == 0) seen.push_back(std::to_string(frame) + ": " + text);
            }
            // States are compared once per frame, so something switched on and off again within a
            // frame leaves no trace.
            for (size_t i = 0; i < watches.size(); ++i) {
                bool now = watches[i].second();
                if (now != last[i])
                    seen.push_back(std::to_string(frame) + ": " + watches[i].first + (now ? " on" : " off"));
                last[i] = now;
            }
        };
        // Enabling the object already takes the monster, its camera and its controls away; frame 0
        // records that before any frame has run.
        c.game_object().set_active(true);
        look(0);
        for (int f = 1; f <= n; ++f) {
            frames(1);
            look(f);
        }
        return seen;
    }
};

TEST_F(Cutscene, HandBackReturnsTheMonsterAfterElevenAndAHalfSecondsPlusStartTimeUnderTheFadePanel) {
    // With every base done, the end of the hand-back starts the finale.
    gm().BaseOne = gm().BaseTwo = gm().BaseThree = true;
    // The waits add up as frames: 0.5 s takes 1 to 31, the StartTime of 1.5 s leads to 121, 10 s
    // to 721, 1 s to 781 and 0.2 s to 793. Changing one wait shifts each line after it.
    StartCutscene& c = sequencer();
    // Frame 1 starts the routine; 60 frames a second from there: monster back at 1 + 13 · 60.
    EXPECT_EQ(play(c, 900), (std::vector<std::string>{
                                "0: monster off",
                                "0: camera off",
                                "0: controls off",
                                "1: StartTime 0.5",
                                "31: Enable Laser After 1.5",
                                "31: music on",
                                "121: Enable orignal Vorrel head 10",
                                "721: Enable Player 1",
                                "721: fade on",
                                "781: StartTime 0.2",
                                "781: monster on",
                                "781: camera on",
                                "781: controls on",
                                "781: base tree on",
                                "793: fade off",
                                "793: complete on",
                                "793: sequencer off",
                            }));
    // The sequencer's object is gone, but its parent is untouched; with isTovaWork set it is the
    // parent that gets switched off.
    EXPECT_TRUE(root->active_self());
}

TEST_F(Cutscene, CompletionShowsTheWaveDispersesGrowsTheTreeAndCompletesTheMission) {
    gm().Complete = true;
    StartCutscene& c = sequencer();
    Ref<StartCutscene> self(&c);
    // Frames 1 to 73 are 1.2 s, 73 to 79 a tenth of a second, and 79 to 379 five seconds, 6.3 s in
    // all. Mode 3 comes from the entry, which has replaced the mode the component was made with.
    EXPECT_EQ(play(c, 400), (std::vector<std::string>{
                                "0: monster off",
                                "0: camera off",
                                "0: controls off",
                                "1: music on",
                                "1: wave on",
                                "73: Dispersal /Sequences/Kit started in mode 3",
                                "79: tree on",
                                "379: complete panel on",
                            }));
    // Completion leaves time stopped, which is why load() sets the scale back to 1 before anything
    // else.
    EXPECT_EQ(time::scale(), 0.0f);
    EXPECT_TRUE(self) << "the sequencer's object stays";
    EXPECT_TRUE(gm().TpsPlayer && !gm().TpsPlayer->active_self());
}

TEST_F(Cutscene, TheEndingFollowsCompleteWhicheverCutsceneObjectCarriesTheSequencer) {
    // The level's own sequencers, on the objects the mission controller enables.
    struct Case {
        const char* name;
        // A pointer to a member rather than to an object, because the level is loaded again for
        // each case and the carrier has to be looked up in the new mission controller.
        Ref<GameObject> GameManager::*carrier;
        bool complete;
    } cases[] = {
        {"a base's cutscene, mission complete", &GameManager::base2CutScene, true},
        {"the opening, mission complete", &GameManager::CutScene, true},
        {"the final cutscene, mission not complete", &GameManager::FinalCutScene, false},
    };
    for (const Case& c : cases) {
        load();
        gm().Complete = c.complete;
        GameObject& carrier = *(gm().*c.carrier);
        ASSERT_TRUE(carrier.get_component<StartCutscene>()) << c.name;
        carrier.set_active(true);
        frames(1);
        // "StartTime 0.5" is the first message of the hand-back, so its presence on the first
        // frame tells which of the two sequences was chosen.
        EXPECT_EQ(log.contains("StartTime 0.5"), !c.complete) << c.name;
        // Together with the frame before, 378 have run, one short of the panel: 6.3 s is 378
        // frames counted from frame 1, which makes it frame 379.
        frames(377);
        EXPECT_FALSE(gm().CompletePanel->active_self()) << c.name;
        frames(1);
        EXPECT_EQ(gm().CompletePanel->active_self(), c.complete) << c.name << ": GameComplete 6.3 s in";
    }
}

TEST_F(Cutscene, MusicIsEnabledEitherWayButPlaysOnlyWhileTheMusicSettingIsZero) {
    struct Case {
        int stored;
        float volume;
    } cases[] = {{0, 1}, {1, 0}, {5, 0}, {-2, 0}};
    // Zero gives full volume; the other values, including one above 1 and one below 0, must mute.
    for (const Case& c : cases) {
        load();
        // Stored before the sequencer is enabled, since the volume is already expected after its
        // first frame.
        prefs::set_int("Music", c.stored);
        StartCutscene& s = sequencer();
        s.game_object().set_active(true);
        frames(1);
        EXPECT_EQ(music->volume, c.volume) << c.stored;
        // The volume is settled first and the source is switched on 30 frames later, at frame 31.
        EXPECT_FALSE(music->enabled()) << c.stored;
        frames(30);
        EXPECT_TRUE(music->enabled()) << c.stored;
        EXPECT_EQ(music->volume, c.volume) << c.stored;
    }
}

TEST_F(Cutscene, AStartTimeOfZeroResumesOnTheNextFrame) {
    StartCutscene& c = sequencer();
    c.StartTime = 0;
    auto seen = play(c, 40);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "31: Enable Laser After 0"), seen.end());
    // A wait of zero still gives up the current frame, so the step lands on 32 and not on 31.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "32: Enable orignal Vorrel head 10"), seen.end());
}

TEST_F(Cutscene, WithoutMyBaseTreeTheHandBackReturnsOnlyTheMonsterItsCameraAndItsControls) {
    StartCutscene& c = sequencer();
    c.MyBaseTree = {};
    // Runs exactly up to the hand-back frame, where the vegetation would normally come back along
    // with the monster.
    auto seen = play(c, 781);
    std::vector<std::string> at_781;
    for (const std::string& s : seen)
        if (s.rfind("781: ", 0) == 0) at_781.push_back(s);
    EXPECT_EQ(at_781, (std::vector<std::string>{"781: StartTime 0.2", "781: monster on", "781: camera on",
                                                "781: controls on"}));
    EXPECT_FALSE(base_tree->active_self());
}

TEST_F(Cutscene, IsTovaWorkStartsTheEffectByItsObjectAndDeactivatesTheRootInsteadOfDestroying) {
    struct Case {
        const char* name;
        bool tova;
        bool with_effect;
        bool effect_started;  // at step 2, frame 121
        bool root_active_after, sequencer_after;
    } cases[] = {
        {"tova with an effect", true, true, true, false, true},
        {"tova without an effect: step 2 only logs", true, false, false, false, true},
        {"plain, effect left alone", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        load();
        // The reverse of how make_effect leaves it: the object is off and the component enabled,
        // so switching the object on is enough to start the effect. The object goes off first, or
        // enabling the component would start it right here.
        effect.kit->game_object().set_active(false);
        effect.kit->set_enabled(true);
        StartCutscene& s = sequencer();
        Ref<StartCutscene> self(&s);
        s.isTovaWork = c.tova;
        if (!c.with_effect) s.disperseScript = {};
        // 800 frames reach past 793, where the hand-back ends, so the states checked below are
        // final. The extra watch records the frame in which the effect's object comes on.
        auto seen = play(s, 800, {{"effect", [this] { return effect.kit->game_object().active_self(); }}});
        auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
        EXPECT_EQ(has("121: effect on"), c.effect_started) << c.name;
        // Mode 4 is the component's own outByCutoff. The entry asks for outByTransparencyColor,
        // which is logged as mode 3, so this shows that the entry was not written.
        EXPECT_EQ(has("121: Dispersal /Sequences/Kit started in mode 4"), c.effect_started) << c.name;
        EXPECT_TRUE(has("121: Enable orignal Vorrel head 10")) << c.name;
        EXPECT_TRUE(has("781: monster on")) << c.name;
        EXPECT_EQ(root->active_self(), c.root_active_after) << c.name;
        EXPECT_EQ(static_cast<bool>(self), c.sequencer_after) << c.name;
        EXPECT_FALSE(log.contains("StartCutscene /")) << c.name << ": no warnings";
    }
}

TEST_F(Cutscene, IsTovaWorkLeavesTheDispersalOutOfTheCompletion) {
    gm().Complete = true;
    StartCutscene& c = sequencer();
    c.isTovaWork = true;
    auto seen = play(c, 380);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& s) { return s.find("Dispersal") != std::string::npos; }),
              0);
    // The tree and the panel keep the frames they have with a dispersal, so leaving it out does
    // not shorten the sequence.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "79: tree on"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "379: complete panel on"), seen.end());
}

TEST_F(Cutscene, WithoutTpsPlayerTheMonsterIsFoundByItsTag) {
    // Covers both ways of having no player: a reference that was never set, and one whose object
    // has since been destroyed.
    for (bool destroyed : {false, true}) {
        load();
        StartCutscene& c = sequencer();
        if (destroyed) {
            GameObject* stand_in = make("StandIn");
            c.TpsPlayer = stand_in->ref();
            scene::destroy(stand_in);
            // Gives the destruction a frame to go through, so the reference is dead by the time
            // the sequencer wakes.
            frames(1);
        } else {
            c.TpsPlayer = {};
        }
        c.game_object().set_active(true);
        // The monster that was found is stored back in the field and hidden at once, before a
        // frame has run.
        EXPECT_EQ(c.TpsPlayer.get(), gm().TpsPlayer.get()) << destroyed;
        EXPECT_FALSE(gm().TpsPlayer->active_self()) << destroyed;
    }
}

TEST_F(Cutscene, APauseHoldsTheSequenceAndDeactivationStopsItForGood) {
    StartCutscene& c = sequencer();
    c.game_object().set_active(true);
    frames(1);
    time::set_scale(0);
    // The routine's waits follow scaled time: 3000 frames at scale 0 bring it no further, and the
    // 30 frames after the pause complete the half second.
    frames(3000);
    EXPECT_FALSE(log.contains("Enable Laser After"));
    time::set_scale(1);
    frames(30);
    EXPECT_TRUE(log.contains("Enable Laser After 1.5"));

    // Switching the object off ends the routine for good. Neither the 1200 frames while off nor
    // the 1200 after it is on again reach the next step, and the single "StartTime 0.5" shows that
    // no second routine began.
    c.game_object().set_active(false);
    frames(1200);
    c.game_object().set_active(true);
    frames(1200);
    EXPECT_FALSE(log.contains("Enable orignal Vorrel head"));
    EXPECT_EQ(log.count("StartTime 0.5"), 1u) << "enabling again does not restart it";
    // Stopped halfway, the sequence never reaches its hand-back, so the monster stays hidden.
    EXPECT_FALSE(gm().TpsPlayer->active_self());
}

TEST_F(Cutscene, AMissingSceneObjectSkipsOnlyItsOwnStep) {
    StartCutscene& c = sequencer();
    c.FadePanel = {};
    Ref<StartCutscene> self(&c);
    play(c, 800);
    EXPECT_TRUE(log.contains("StartCutscene /Sequences/Cutscene: FadePanel is not set"));
    EXPECT_TRUE(gm().TpsPlayer->active_self());
    // The sequence still ran to its end without the panel, as the sequencer has removed itself.
    EXPECT_FALSE(self);
}

// ---- one dispersal entry ---------------------------------------------------------------------

class CutsceneEntry : public GameTest {
protected:
    Effect effect{};
    StartCutscene* cut = nullptr;

    // Builds the props and the sequencer without the gameplay level, which gives the paths
    // /Props/Kit and /Cutscene that the log checks look for. The three entries use an out, an in
    // and an out-in mode.
    void SetUp() override {
        GameObject* holder = make("Props");
        // Inactive: PlayAction is exercised on its own, without the sequence.
        GameObject* carrier = make("Cutscene");
        carrier->set_active(false);
        cut = carrier->add_component<StartCutscene>();
        effect = make_effect(holder, true);
        give_entries(*cut, effect, {FOM::outByCutoff, FOM::inByCutoff, FOM::outInByCutoff});
    }
};

TEST_F(CutsceneEntry, PlayActionWritesTheEntrysSettingsAndRestartsTheEffect) {
    cut->materialSubstitute[1] = "dissolve";
    // Index 1 carries n = 2, so the multiplier is 2, the delay 1, the fading duration 2 and the
    // out-in duration 4.
    cut->PlayAction(1);
    PixelDispersal& k = *effect.kit;
    EXPECT_EQ(k.particleSource.get(), effect.sparks);
    EXPECT_EQ(k.maxParticleMultiplier, 2);
    EXPECT_EQ(k.fadingMode, FadingMode::inByCutoff);
    // The entry has one substitute name, and it goes into both slots.
    EXPECT_EQ(k.materialSubstitutes, (std::vector<std::string>{"dissolve", "dissolve"}));
    // An exact comparison works here because doubling a float changes only its exponent, so 0.1f ×
    // 2 equals 0.2f.
    EXPECT_EQ(k.executionInterval, 0.2f);
    EXPECT_EQ(k.fadingDelay, 1);
    EXPECT_EQ(k.fadingDuration, 2);
    EXPECT_EQ(k.outInDuration, 4);
    EXPECT_EQ(k.audioClip, "chime1");
    EXPECT_TRUE(k.is_running());
    EXPECT_TRUE(log.contains("Dispersal /Props/Kit started in mode 8"));
}

TEST_F(CutsceneEntry, TheInGroupHidesEveryTargetBeforeTheEffectAndEveryOtherModeShowsThem) {
    effect.kit->game_object().set_active(false);  // so that only the sequencer switches them
    // Goes one past the kit's modes at both ends: -1 and 13 are not valid modes, yet they must
    // show the targets like the modes outside 5 to 8.
    for (int mode = -1; mode <= 13; ++mode) {
        const bool in = mode >= 5 && mode <= 8;
        // Each renderer starts in the opposite of the expected state, so a call that switched
        // nothing would fail.
        for (GameObject* t : {effect.first, effect.second}) t->get_component<Renderer>()->set_enabled(in);
        cut->fadingMode[2] = static_cast<FOM>(mode);
        cut->PlayAction(2);
        EXPECT_EQ(shown(effect.first), !in) << "mode " << mode;
        EXPECT_EQ(shown(effect.second), !in) << "mode " << mode;
    }
}

TEST_F(CutsceneEntry, AnEntryWithoutASubstituteLeavesTheSlotsAsTheyWere) {
    cut->PlayAction(0);
    EXPECT_EQ(effect.kit->materialSubstitutes, (std::vector<std::string>{"stone", "marble"}));
}

TEST_F(CutsceneEntry, ASubstituteForAComponentWithFewerThanTwoSlotsFillsWhatThereIsAndWarns) {
    // With one slot, the first write fits and the second has no place. The list must not grow to
    // make room, and the entry goes on after the warning.
    effect.kit->materialSubstitutes = {"stone"};
    cut->materialSubstitute[0] = "dissolve";
    cut->PlayAction(0);
    EXPECT_EQ(effect.kit->materialSubstitutes, (std::vector<std::string>{"dissolve"}));
    EXPECT_TRUE(log.contains("StartCutscene /Cutscene: dispersal /Props/Kit has no substitute slot 1"));
    EXPECT_TRUE(effect.kit->is_running()) << "the rest of the entry still plays";
}

TEST_F(CutsceneEntry, AFadingModeOutsideTheKitsRangeLeavesThePreviousModeWhileTheRestChanges) {
    for (int bad : {13, -1, 77}) {
        // Reset in every round to a mode the entry does not ask for, and the clip is cleared too,
        // so chime0 must come from this round's call.
        effect.kit->fadingMode = FadingMode::outByTransparencyColor;
        effect.kit->audioClip = "";
        cut->fadingMode[0] = static_cast<FOM>(bad);
        cut->PlayAction(0);
        EXPECT_EQ(effect.kit->fadingMode, FadingMode::outByTransparencyColor) << bad;
        EXPECT_EQ(effect.kit->audioClip, "chime0") << bad;
        EXPECT_EQ(effect.kit->fadingDelay, 0.5f) << bad;
    }
    // The mode `none` is a valid one, unlike the three above, and must replace the previous mode.
    // FOMConvert is called alone here, so no other setting takes part.
    cut->fadingMode[0] = FOM::none;
    cut->FOMConvert(0);
    EXPECT_EQ(effect.kit->fadingMode, FadingMode::none);
}

TEST_F(CutsceneEntry, AnIndexWithoutAnEntryInEveryListIsSkippedWithAWarning) {
    // The warning names a list that is too short, with its length: index 2 fails on an audioClip
    // list cut to 2. For index 3, past the end of all the lists, executionInterval is the one
    // named. A negative index is refused without naming a list.
    struct Case {
        const char* name;
        std::function<void(StartCutscene&)> shorten;
        int index;
        const char* warning;
    } cases[] = {
        {"past every list", [](StartCutscene&) {}, 3,
         "StartCutscene /Cutscene: no dispersal entry 3 (executionInterval has 3)"},
        {"negative", [](StartCutscene&) {}, -1, "StartCutscene /Cutscene: no dispersal entry -1"},
        {"one short list", [](StartCutscene& c) { c.audioClip.pop_back(); }, 2,
         "StartCutscene /Cutscene: no dispersal entry 2 (audioClip has 2)"},
        {"the default multiplier list", [](StartCutscene& c) { c.maxPartilceMultiplier = {1.0f}; }, 1,
         "StartCutscene /Cutscene: no dispersal entry 1 (maxPartilceMultiplier has 1)"},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case because the one before may have shortened a list.
        give_entries(*cut, effect, {FOM::outByCutoff, FOM::inByCutoff, FOM::outInByCutoff});
        c.shorten(*cut);
        // This marker shows that the lengths are checked before anything is written: even with a
        // single short list, the component keeps its clip.
        effect.kit->audioClip = "untouched";
        // Without this, a message left from an earlier case could satisfy the check.
        log.clear();
        cut->PlayAction(c.index);
        EXPECT_TRUE(log.contains(c.warning)) << c.name;
        EXPECT_EQ(effect.kit->audioClip, "untouched") << c.name;
        EXPECT_FALSE(log.contains("Dispersal /Props/Kit started")) << c.name;
    }
}

}  // namespace
}  // namespace gs::testing
