// The frame-rate cap, the lit display and the portrait main camera, the drag threshold that
// follows the screen's density, and the key that restarts a finished effect.
#include <cmath>

#include "engine/input/input.h"
#include "game/controls/Tuning.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

// Checks small display and effect behaviours, some as they wake, some on their first frame and
// some by calling their methods directly. Objects are made hidden when their fields must be filled
// before waking, then shown to trigger the setup. Results are read from global settings such as
// the drag threshold and frame-rate cap, from camera and particle state, or from the log. Because
// those settings are shared, tests first store a marker value or check the old one, so that a
// missing write cannot pass.
class Tuning : public GameTest {
protected:
    // A hidden object, so what is added is set up before it wakes.
    GameObject* hidden(const char* name) {
        GameObject* o = make(name);
        o->set_active(false);
        return o;
    }
    // Fills the field by name through the type's field table. A failed ASSERT here leaves this
    // helper only, not the calling test, which would carry on with the event system unset.
    static void set_event_system(uiSCrollerAdjustment& a, GameObject* o) {
        ASSERT_TRUE(type_of<uiSCrollerAdjustment>().field("eventSystem")->set(&a, Value(Ref<GameObject>(o))));
    }
};

TEST_F(Tuning, TheDragThresholdIsEightPixelsAtAHundredDpiScaledAndRoundedHalfToEven) {
    // The expected value is dpi × 8 / 100: 160 gives 12.8 and so 13. The halves show the rounding:
    // 156.25 gives 12.5 and goes down to 12, 168.75 gives 13.5 and goes up to 14. A negative
    // density ends at 0 instead of -4.
    struct Case {
        float dpi;
        int pixels;
    } cases[] = {{100, 8}, {160, 13}, {420, 34}, {480, 38}, {0, 0}, {156.25f, 12}, {168.75f, 14}, {-50, 0}};
    GameObject* o = make("EventSystem");
    auto* adjust = o->add_component<uiSCrollerAdjustment>();
    set_event_system(*adjust, o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // No case expects 99, so a call that wrote nothing would fail.
        ui::set_drag_threshold(99);
        adjust->UpdatePixelDrag(c.dpi);
        EXPECT_EQ(ui::drag_threshold(), c.pixels);
    }
}

TEST_F(Tuning, AtCreationTheThresholdFollowsTheScreensReportedDensity) {
    // The density has to be in place before the object is shown, because the threshold is taken on
    // waking, with no frame run in between.
    engine->input().set_screen({1080, 1920, 320});
    GameObject* o = hidden("EventSystem");
    set_event_system(*o->add_component<uiSCrollerAdjustment>(), o);
    o->set_active(true);
    EXPECT_EQ(ui::drag_threshold(), 26);  // 25.6
}

TEST_F(Tuning, WithoutAnEventSystemCreationWarnsOnceAndChangesNothing) {
    int before = ui::drag_threshold();
    GameObject* o = hidden("Adjuster");
    o->add_component<uiSCrollerAdjustment>();
    o->set_active(true);
    // Three more frames would expose a warning that came once per frame.
    frames(3);
    EXPECT_EQ(ui::drag_threshold(), before);
    EXPECT_EQ(log.count("Trying to set pixel drag for adapting to screen dpi, but there is no event system assigned "
                        "to the script (/Adjuster:uiSCrollerAdjustment)"),
              1u);
}

TEST_F(Tuning, ADensityThatIsNoNumberKeepsTheThresholdAndSaysSo) {
    GameObject* o = make("EventSystem");
    auto* adjust = o->add_component<uiSCrollerAdjustment>();
    set_event_system(*adjust, o);
    // The marker 11 must survive the call and also appear in the message, which reports the
    // threshold being kept.
    ui::set_drag_threshold(11);
    adjust->UpdatePixelDrag(std::nanf(""));
    EXPECT_EQ(ui::drag_threshold(), 11);
    EXPECT_TRUE(log.contains("gives no drag threshold; it stays at 11"));
}

TEST_F(Tuning, TheFrameRateCapIsSetWhenCreated) {
    GameObject* o = hidden("Cap");
    // Assigned while hidden, since the cap is applied at waking; the check that follows rules out
    // a cap that was already 30.
    o->add_component<limitFramerate>()->fps = 30;
    EXPECT_NE(time::target_frame_rate(), 30);
    o->set_active(true);
    EXPECT_EQ(time::target_frame_rate(), 30);
}

TEST_F(Tuning, MultiRezKeepsTheScreenLitAtCreationAndMakesOnlyTheMainCameraPortraitBeforeTheFirstFrame) {
    GameObject* main_cam = make("MainCamera");
    main_cam->set_tag("MainCamera");
    auto* cam = main_cam->add_component<Camera>();
    // Without the MainCamera tag this camera is not the main one, so its aspect must stay at 0
    // while the tagged one becomes 9 / 16.
    auto* other = make("Minimap")->add_component<Camera>();
    GameObject* o = hidden("Display");
    o->add_component<multiRez>();
    o->set_active(true);
    EXPECT_EQ(time::sleep_timeout(), time::kNeverSleep);
    EXPECT_EQ(cam->aspect, 0) << "not before its first frame";
    frames(1);
    EXPECT_FLOAT_EQ(cam->aspect, 0.5625f);
    EXPECT_EQ(other->aspect, 0);
}

TEST_F(Tuning, MultiRezWithoutAMainCameraSaysSo) {
    make("Display")->add_component<multiRez>();
    frames(1);
    EXPECT_TRUE(log.contains("multiRez on /Display: no main camera to set the aspect of"));
}

class EffectKey : public Tuning {
protected:
    ParticleSystem *root = nullptr, *spark = nullptr;
    magicEffectButton* key = nullptr;
    void SetUp() override {
        GameObject* o = hidden("Magic");
        root = o->add_component<ParticleSystem>();
        // Both systems are set to play on waking, so the stop before the first frame has something
        // to stop. Half a second of play and the burst of 10 give the later tests a known end and
        // a known count.
        root->playOnAwake = true;
        root->duration = 0.5f;
        root->lifetime = 0.5f;
        root->burst = 10;
        spark = make("Spark", o)->add_component<ParticleSystem>();
        spark->playOnAwake = true;
        key = o->add_component<magicEffectButton>();
        key->button = "M";
        o->set_active(true);
        frames(1);
    }
    // Takes two frames: one with the key down, one with it up, so that the next call is a fresh
    // press and not a held key.
    void press() {
        input::set_key("M", true);
        frames(1);
        input::set_key("M", false);
        frames(1);
    }
};

TEST_F(EffectKey, BeforeTheFirstFrameTheEffectAndItsChildrenAreStoppedAndCleared) {
    EXPECT_FALSE(root->is_alive());
    EXPECT_FALSE(spark->is_alive());
    EXPECT_EQ(root->particle_count(), 0);
}

TEST_F(EffectKey, TheKeyRestartsAFinishedEffectAndDoesNothingWhileItRuns) {
    press();
    EXPECT_TRUE(root->is_playing());
    EXPECT_TRUE(spark->is_playing());
    EXPECT_EQ(root->particle_count(), 10);
    // The child plays on: the effect still runs, so the key does nothing.
    spark->stop();
    frames(60);
    EXPECT_FALSE(root->is_alive()) << "half a second of play, half a second of life";
    // The root has finished, but its child is playing again, and that is enough for the key to be
    // ignored. Once the child is stopped, the same press restarts the root with its burst of 10.
    spark->play();
    press();
    EXPECT_FALSE(root->is_alive());
    spark->stop();
    press();
    EXPECT_TRUE(root->is_playing());
    EXPECT_EQ(root->particle_count(), 10);
}

TEST_F(EffectKey, WithoutAnEffectTheRestartSaysSo) {
    GameObject* o = make("Plain");
    auto* k = o->add_component<magicEffectButton>();
    frames(1);
    // Called directly, without a key press, to reach the restart on an object that has no particle
    // system.
    k->offOnButton();
    EXPECT_TRUE(log.contains("magicEffectButton on /Plain has no particle system to restart"));
}

TEST_F(Tuning, TheTagPickerHoldsItsFieldsFromAScene) {
    auto* tags = make("Picker")->add_component<TagSelectorExample>();
    // Writing by field name checks that both fields are known to the type's table and accept a
    // string and a list of strings.
    const TypeInfo& t = type_of<TagSelectorExample>();
    ASSERT_TRUE(t.field("TagFilter")->set(tags, Value(std::string("baseone"))));
    ASSERT_TRUE(t.field("TagFilterArray")->set(tags, Value(ValueList{std::string("basetwo"), std::string("Player")})));
    EXPECT_EQ(tags->TagFilter, "baseone");
    EXPECT_EQ(tags->TagFilterArray, (std::vector<std::string>{"basetwo", "Player"}));
}

}  // namespace
}  // namespace gs::testing
