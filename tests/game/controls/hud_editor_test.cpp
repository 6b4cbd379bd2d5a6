// The HUD layout editor on the gameplay scene: what loads, what a drag, the sliders, save, reset
// and exit do to the copies, the live controls and the stored layout.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/prefs/store.h"
#include "engine/ui/layout.h"
#include "game/controls/DragWindow.h"
#include "game/controls/UICustomization.h"
#include "platform/prefs.h"
#include "support/gameplay_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

using K = engine::PointerEvent::Kind;

// The order matters: a name's index here is its index in uiButtons and the number in front of its
// stored keys. PauseButton is 6, so its place is kept under "6positionX" and "6positionY".
constexpr const char* kNames[] = {"Joystick",   "AttackButton", "StompButton", "VorrelButton",
                                  "HealButton", "PickUpButton", "PauseButton"};
constexpr size_t kControls = std::size(kNames);

// Throws instead of returning null, so a wrong path ends the test with the path in the message and
// callers can use the result at once.
GameObject& object(const std::string& path) {
    GameObject* o = scene::find(path);
    if (!o) throw std::runtime_error("no object at " + path);
    return *o;
}
// The component is dereferenced unchecked, so the path must lead to an object that has a
// RectTransform.
RectTransform& rect(const std::string& path) { return *object(path).get_component<RectTransform>(); }
std::string live(const char* name) { return std::string("/Canvas/HUD/") + name; }
std::string copy(const char* name) { return std::string("/Canvas/HUDEditor/Copies/") + name; }
// A copy's tint sits on its Image child, while its place and size belong to the copy itself. On
// the live side the colours are held by the Animator child.
Image& copy_image(const char* name) { return *object(copy(name) + "/Image").get_component<Image>(); }
ButtonAnimator& button_animator(const char* name) {
    return *object(live(name) + "/Animator").get_component<ButtonAnimator>();
}

// Alphas pass through sliders, the store and float arithmetic, so each channel is compared with a
// small tolerance.
void expect_color(Color got, Color want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

class HudEditorTest : public GameplayTest {
protected:
    // Looked up again on each call and not kept, because several tests load the scene more than
    // once.
    UICustomization& uic() {
        UICustomization* u = UICustomization::Instance.get();
        if (!u) throw std::runtime_error("no UICustomization");
        return *u;
    }
    // Enters the editor by calling its method directly, then runs a frame. From here the game's
    // time stands at 0 until the editor is closed by save or exit.
    void open() {
        uic().CustomizeControll();
        frames(1);
    }
    // A finger on the centre of the object, moved dx, dy screen pixels (y down), released.
    void drag(const std::string& path, float dx, float dy) {
        const engine::Screen& s = engine->input().screen();
        // The layout is computed again here because a test may have set anchoredPosition since the
        // last frame; the finger must land where the object is now.
        engine->ui().layout().compute(s.width, s.height);
        const engine::UiNode* n = engine->ui().layout().find(object(path));
        ASSERT_TRUE(n) << path << " is not on the screen";
        const float x = (n->rect.x0 + n->rect.x1) / 2, y = (n->rect.y0 + n->rect.y1) / 2;
        // Down, Move and Up each get a frame of their own, so the drag can be observed while the
        // finger is still held.
        engine->input().push_pointer({K::Down, 1, x, y});
        frames(1);
        engine->input().push_pointer({K::Move, 1, x + dx, y + dy});
        frames(1);
        // Read between Move and Up, because the highlight goes when the finger lifts. It is the
        // first child of the copy, a sibling of the image being dragged.
        highlighted_while_dragging = object(path).parent()->child(0)->active_self();
        engine->input().push_pointer({K::Up, 1, x + dx, y + dy});
        frames(1);
    }
    // Each control `shift` to the left of and above its default place, larger and fainter.
    void store_layout(size_t controls, float shift) {
        for (size_t i = 0; i < controls; ++i) {
            const std::string n = std::to_string(i);
            const VectorPosition& at = uic().uiButtons[i].vectorPosition;
            // Anchored y grows upwards, unlike screen pixels, so subtracting from x and adding to
            // y moves the control left and up.
            prefs::set_float(n + "positionX", at.x - shift);
            prefs::set_float(n + "positionY", at.y + shift);
            prefs::set_float(n + "scaleX", 1.25f);
            prefs::set_float(n + "scaleY", 1.25f);
            prefs::set_float(n + "scaleZ", 1);
            prefs::set_float(n + "Transparency", 0.4f);
        }
        // The flag is what makes the next load look at the stored values; without it they are
        // ignored.
        prefs::set_int("IsPositionChanged", 1);
        // Stored values are committed at the end of a frame, so one is run before the caller goes
        // on.
        frames(1);
    }
    // An engine of its own with an empty store, for a case of a table.
    void fresh_engine() {
        // The old engine is destroyed first. Assigning the new one straight over it would
        // construct the second while the first was still alive.
        engine.reset();
        engine = std::make_unique<engine::Engine>(game_options());
    }
    // A finger down and up on the middle of the object as it stands on the screen.
    void press_on(const std::string& path) {
        const engine::Screen& s = engine->input().screen();
        // Computed afresh, so the press goes to the control's present place.
        engine->ui().layout().compute(s.width, s.height);
        const engine::UiNode* n = engine->ui().layout().find(object(path));
        ASSERT_TRUE(n) << path << " is not on the screen";
        const float x = (n->rect.x0 + n->rect.x1) / 2, y = (n->rect.y0 + n->rect.y1) / 2;
        // A control pushed off the screen is reported here, not later as a game that failed to
        // pause. A fatal assertion leaves only this helper, and the calling test carries on with
        // its own checks.
        ASSERT_TRUE(x >= 0 && x <= s.width && y >= 0 && y <= s.height) << path << " is off the screen";
        engine->input().push_pointer({K::Down, 1, x, y});
        frames(1);
        engine->input().push_pointer({K::Up, 1, x, y});
        frames(1);
    }
    // Presses a button as a person would (its bindings run at once).
    void click(const std::string& path) { ASSERT_TRUE(object(path).get_component<Button>()->press()) << path; }
    void click_save() { click("/Canvas/HUDEditor/Panel/SaveButton"); }
    // Set by drag, which has to return void to use ASSERT_TRUE and so cannot hand the result back.
    // Each drag overwrites it.
    bool highlighted_while_dragging = false;
};

TEST_F(HudEditorTest, OnAFirstRunTheScenesLayoutStandsAndNothingIsLoaded) {
    load();
    EXPECT_FALSE(prefs::has_key("IsPositionChanged"));
    ASSERT_EQ(uic().uiButtons.size(), kControls);
    for (size_t i = 0; i < kControls; ++i) {
        const UIButtons& b = uic().uiButtons[i];
        // Entry i must refer to the live control and the copy named by kNames[i]; the numbered
        // keys in the other tests rest on this.
        EXPECT_EQ(b.controllButton.get(), &rect(live(kNames[i]))) << i;
        EXPECT_EQ(b.dragableButton.get(), &rect(copy(kNames[i]))) << i;
        // The place the scene gives a control must equal the entry's default place. The tests of
        // rejected layouts use vectorPosition as the scene's own place, and a reset returns
        // controls to it.
        EXPECT_EQ(b.controllButton->anchoredPosition.x, b.vectorPosition.x) << kNames[i];
        EXPECT_EQ(b.controllButton->anchoredPosition.y, b.vectorPosition.y) << kNames[i];
        EXPECT_EQ(b.controllButton->game_object().local_scale().x, 1) << kNames[i];
    }
    EXPECT_EQ(log.count("HUD layout applied"), 0u);
    EXPECT_FALSE(object("/Canvas/HUDEditor").active_self());
    EXPECT_TRUE(object("/Canvas/HUD").active_self());
}

TEST_F(HudEditorTest, AStoredLayoutIsAppliedAtLoad) {
    load();
    // The first load is needed because store_layout works out its values from the default places
    // in the loaded scene; the second load is the one that reads them back.
    store_layout(kControls, 30);
    load();
    for (size_t i = 0; i < kControls; ++i) {
        const VectorPosition& d = uic().uiButtons[i].vectorPosition;
        // Both the live control and its copy take the layout, so the editor opens showing what the
        // player already has.
        for (const std::string& path : {live(kNames[i]), copy(kNames[i])}) {
            EXPECT_FLOAT_EQ(rect(path).anchoredPosition.x, d.x - 30) << path;
            EXPECT_FLOAT_EQ(rect(path).anchoredPosition.y, d.y + 30) << path;
            EXPECT_EQ(object(path).local_scale(), (Vec3{1.25f, 1.25f, 1})) << path;
        }
        const Color c{1, 1, 1, 0.4f};  // the scene's red, green and blue with the stored alpha
        expect_color(copy_image(kNames[i]).color, c, copy(kNames[i]));
        // The joystick has no ButtonAnimator. Its tint is held by two JoystickAnimators, one on
        // the ring and one on the knob, and one colour of each is checked.
        if (i == 0) {
            expect_color(object(live(kNames[0]) + "/Ring").get_component<JoystickAnimator>()->idleColor, c, "ring");
            expect_color(object(live(kNames[0]) + "/Knob").get_component<JoystickAnimator>()->heldColor, c, "knob");
        } else {
            expect_color(button_animator(kNames[i]).normalColor, c, kNames[i]);
            expect_color(button_animator(kNames[i]).pressedColor, c, kNames[i]);
        }
    }
    // One line covers the whole layout, with the number of controls in it, and no line is written
    // per control.
    EXPECT_EQ(log.count("HUD layout applied at load: 7 controls"), 1u);
    EXPECT_EQ(log.count("HUD layout not applied"), 0u);
}

// A stored layout with a value that cannot be applied (written before the level loads, as a store
// from another version, a bad disk or a hand edit leaves it) is not applied at all: every control
// keeps the place, size and colour the scene gave it, the warning names the key, and the pause
// button is where a finger finds it.
TEST_F(HudEditorTest, AStoredLayoutWithABadValueLeavesTheScenesLayoutAndNamesTheKey) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Each control has six keys, so with none stored 7 × 6 = 42 are missing: the first is named
    // and 41 more are counted. With six controls stored, only the pause button's six are missing,
    // 6positionX and 5 more.
    struct Case {
        const char* name;
        size_t controls_stored;  // the others have no keys
        const char* key;         // then set to `value`; nullptr: none
        float value;
        // The text expected right after "stored" in the warning. It may stop early, as in "6scaleY
        // is 1e", which leaves open how the rest of a huge number is printed.
        const char* said;
    } cases[] = {
        {"the flag and no values", 0, nullptr, 0, "0positionX is missing (and 41 more)"},
        {"saved before the pause button was editable", kControls - 1, nullptr, 0, "6positionX is missing (and 5 more)"},
        {"a NaN size", kControls, "6scaleX", nan, "6scaleX is not a finite number"},
        {"an infinite size", kControls, "6scaleY", -inf, "6scaleY is not a finite number"},
        {"an infinite place", kControls, "6positionY", inf, "6positionY is not a finite number"},
        {"a NaN place", kControls, "0positionX", nan, "0positionX is not a finite number"},
        {"a size of nothing", kControls, "6scaleX", 0, "6scaleX is 0, outside the sizes 0.5 to 2"},
        {"a size the slider cannot give", kControls, "6scaleY", 1e30f, "6scaleY is 1e"},
        {"a mirrored size", kControls, "1scaleX", -1, "1scaleX is -1, outside the sizes"},
        {"a place far off the screen", kControls, "6positionX", 1e9f, "6positionX, 6positionY (1"},
        {"a place just above the screen", kControls, "6positionY", 20,
         "6positionX, 6positionY (-90, 20) put the control off the screen"},
        {"a transparency beyond opaque", kControls, "2Transparency", 7, "2Transparency is 7, outside 0 to 1"},
        {"a NaN transparency", kControls, "2Transparency", nan, "2Transparency is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys stored by one case would otherwise still be there in the next, and the cases about
        // missing keys would find them.
        fresh_engine();
        load();
        store_layout(c.controls_stored, 30);
        if (c.controls_stored == 0) {
            prefs::set_int("IsPositionChanged", 1);
            frames(1);
        }
        // Written over an otherwise good layout, so this one value is the only reason to refuse
        // it. For the place just above the screen, the default x of -60 less the shift of 30 gives
        // the -90 in the message, beside the y of 20.
        if (c.key) prefs::set_float(c.key, c.value);
        frames(1);
        // Cleared so that the counts below cover only the load that meets the bad layout.
        log.clear();
        load();
        // All the controls are checked, not only the one with the bad key: a layout is applied
        // whole or not at all, so the good values beside the bad one must have no effect either.
        for (size_t i = 0; i < kControls; ++i) {
            const UIButtons& b = uic().uiButtons[i];
            for (const std::string& path : {live(kNames[i]), copy(kNames[i])}) {
                EXPECT_EQ(rect(path).anchoredPosition.x, b.vectorPosition.x) << path;
                EXPECT_EQ(rect(path).anchoredPosition.y, b.vectorPosition.y) << path;
                EXPECT_EQ(object(path).local_scale(), (Vec3{1, 1, 1})) << path;
            }
        }
        // The stored layout carries an alpha of 0.4 for the controls it covers, so a partly
        // applied one would show here as a fainter colour.
        expect_color(button_animator("PauseButton").normalColor, {1, 1, 1, 1}, "the scene's look untinted");
        EXPECT_EQ(log.count("HUD layout applied"), 0u);
        EXPECT_EQ(log.count(std::string("HUD layout not applied, the scene's own layout stands: stored ") + c.said), 1u)
            << (log.lines().empty() ? "" : log.lines().back().text);
        // Nothing stored is lost: the next save writes over it.
        if (c.key) {
            EXPECT_TRUE(prefs::has_key(c.key));
        }
        // A finger on the pause button pauses the game.
        ASSERT_FALSE(gm().PausePanel->active_self());
        press_on(live("PauseButton"));
        EXPECT_TRUE(gm().PausePanel->active_self());
        EXPECT_EQ(time::scale(), 0);
    }
}

TEST_F(HudEditorTest, ControlNumbersInKeysHaveNoLeadingZeros) {
    load();
    RectTransform& r = rect(copy("AttackButton"));
    r.anchoredPosition = {-42, 250};
    object(copy("AttackButton")).set_local_scale({1.5f, 1.25f, 1});
    copy_image("AttackButton").color.a = 0.3f;
    // Number 10 lies beyond the seven entries of uiButtons. That works because SaveDataToPrefs is
    // handed both the copy and the number to store it under.
    uic().SaveDataToPrefs(r, 10);
    const struct {
        const char* key;
        float value;
    } written[] = {{"10positionX", -42}, {"10positionY", 250}, {"10scaleX", 1.5f},
                   {"10scaleY", 1.25f},  {"10scaleZ", 1},      {"10Transparency", 0.3f}};
    // The fallback of -1 equals none of the expected values, so a missing key cannot pass.
    for (const auto& w : written) EXPECT_FLOAT_EQ(prefs::get_float(w.key, -1), w.value) << w.key;
    // Cutting the number to its first digit would write over control 1, and padding it would give
    // "010positionX".
    EXPECT_FALSE(prefs::has_key("1positionX"));
    EXPECT_FALSE(prefs::has_key("010positionX"));
}

TEST_F(HudEditorTest, WithTheAnchorLockADragNeverLeavesACopyBelow190) {
    load();
    open();
    EXPECT_EQ(time::scale(), 0);
    // Every drag starts at (0, 300), and here a screen pixel is one canvas unit. Moving 200 pixels
    // down asks for y = 300 - 200 = 100, which the lock holds at 190; 100 pixels up gives 400; 110
    // pixels down lands exactly on the bound of 190.
    struct Case {
        bool lock;
        float dx, dy;  // screen pixels, y down
        Vec2 expected;
    } cases[] = {
        {true, 30, 200, {30, 190}},     // held at 190, x moved
        {true, -20, -100, {-20, 400}},  // up is not bounded
        {false, 30, 200, {30, 100}},
        {true, 0, 110, {0, 190}},
    };
    for (const Case& c : cases) {
        RectTransform& r = rect(copy("HealButton"));
        // Put back before each case, since the previous drag left the copy elsewhere.
        r.anchoredPosition = {0, 300};
        // The lock is a setting of the DragWindow on the copy's image, so it can differ from one
        // copy to another.
        object(copy("HealButton") + "/Image").get_component<DragWindow>()->isLockAcnhorPosition = c.lock;
        drag(copy("HealButton") + "/Image", c.dx, c.dy);
        EXPECT_FLOAT_EQ(r.anchoredPosition.x, c.expected.x) << c.lock << " " << c.dy;
        EXPECT_FLOAT_EQ(r.anchoredPosition.y, c.expected.y) << c.lock << " " << c.dy;
        EXPECT_TRUE(highlighted_while_dragging);
        EXPECT_FALSE(object(copy("HealButton") + "/Highlight").active_self()) << "the highlight goes at the drag's end";
    }
}

TEST_F(HudEditorTest, DragsAreInCanvasUnitsOnAScaledScreen) {
    load();
    engine->input().set_screen({1920, 1080, 160});
    open();
    const Vec2 before = rect(copy("PauseButton")).anchoredPosition;
    // On this screen a canvas unit is 1.5 pixels: 60 pixels left become 40 units left, and 30
    // pixels down become 20 units down. Without the division the copy would run ahead of the
    // finger.
    drag(copy("PauseButton") + "/Image", -60, 30);
    EXPECT_FLOAT_EQ(rect(copy("PauseButton")).anchoredPosition.x, before.x - 40);
    EXPECT_FLOAT_EQ(rect(copy("PauseButton")).anchoredPosition.y, before.y - 20);
}

TEST_F(HudEditorTest, SelectingACopyBringsItToTheFrontAndPutsItsSizeUniformAndTransparencyOnTheSliders) {
    load();
    open();
    GameObject& stomp = object(copy("StompButton"));
    // The axes differ on purpose. The slider holds a single number, so selecting the copy takes
    // the x size, 1.2, and writes it to all three axes, z included.
    stomp.set_local_scale({1.2f, 0.8f, 1});
    copy_image("StompButton").color = {0.2f, 0.3f, 0.4f, 0.6f};
    // A drag of no distance still counts as selecting the copy; it is the way these tests choose
    // what the sliders act on.
    drag(copy("StompButton") + "/Image", 0, 0);
    EXPECT_EQ(uic().index, 2);
    // The last sibling is drawn on top, so the selected copy is not hidden behind a neighbour it
    // overlaps.
    EXPECT_EQ(stomp.sibling_index(), static_cast<int>(stomp.parent()->child_count()) - 1);
    EXPECT_FLOAT_EQ(uic().buttonSize->value, 1.2f);
    EXPECT_EQ(stomp.local_scale(), (Vec3{1.2f, 1.2f, 1.2f}));
    EXPECT_FLOAT_EQ(uic().transparency->value, 0.6f);
    // The copy's red, green and blue are not kept: they return to the scene's white and only the
    // alpha of 0.6 survives.
    expect_color(copy_image("StompButton").color, {1, 1, 1, 0.6f}, "re-applied in the scene's colour");
}

TEST_F(HudEditorTest, SaveAppliesTheCopiesToTheLiveControlsStoresThemAndCloses) {
    load();
    open();
    EXPECT_FALSE(object("/Canvas/HUD").active_self());
    drag(copy("Joystick") + "/Image", 40, 0);
    // Moves nothing, but makes AttackButton the selected copy, so the two slider values below go
    // to it and not to the joystick dragged just before.
    drag(copy("AttackButton") + "/Image", 0, 0);
    uic().buttonSize->set_value(1.5f);
    uic().transparency->set_value(0.5f);
    click_save();
    EXPECT_EQ(time::scale(), 1);
    EXPECT_TRUE(object("/Canvas/HUD").active_self());
    EXPECT_FALSE(object("/Canvas/HUDEditor").active_self());
    EXPECT_EQ(prefs::get_int("IsPositionChanged", 0), 1);
    // The stick is locked above 190, so its drag lifted it too.
    EXPECT_FLOAT_EQ(rect(live("Joystick")).anchoredPosition.x, 220);
    EXPECT_FLOAT_EQ(rect(live("Joystick")).anchoredPosition.y, 190);
    EXPECT_FLOAT_EQ(prefs::get_float("0positionX"), 220);
    // The slider's size reaches the live control on all three axes, and the store holds the same
    // number under control 1's keys.
    EXPECT_EQ(object(live("AttackButton")).local_scale(), (Vec3{1.5f, 1.5f, 1.5f}));
    EXPECT_FLOAT_EQ(prefs::get_float("1scaleY"), 1.5f);
    EXPECT_FLOAT_EQ(prefs::get_float("1Transparency"), 0.5f);
    const ButtonAnimator& a = button_animator("AttackButton");
    // The alpha has to be in every state's colour, or the button would turn opaque again when it
    // is pressed or disabled.
    for (Color c : {a.normalColor, a.pressedColor, a.disabledColor}) expect_color(c, {1, 1, 1, 0.5f}, "every state");
    frames(1);
    // The chosen transparency multiplies the image's own alpha and does not replace it: 0.9 × 0.5
    // = 0.45.
    expect_color(object(live("AttackButton")).get_component<Image>()->color, {0.85f, 0.2f, 0.15f, 0.45f},
                 "the live image: its own red at half its alpha");
    // Every control was stored, the untouched ones as they were.
    for (size_t i = 0; i < kControls; ++i) EXPECT_TRUE(prefs::has_key(std::to_string(i) + "Transparency")) << i;
    // The pause button was never touched, so its default x is what was stored. A full set of keys
    // matters because a layout with missing keys is refused at the next load.
    EXPECT_FLOAT_EQ(prefs::get_float("6positionX"), -60);
}

// What a player sees after saving a faded layout: every control in its own colours at the chosen
// transparency over the level, not a white square.
TEST_F(HudEditorTest, ASavedLayoutDrawsEachControlInItsOwnColoursAtTheChosenTransparency) {
    GS_NEED_OFFSCREEN(gl);
    // The layout below is computed for this same size, so its rectangles can be used directly as
    // pixel positions in the pictures.
    engine->input().set_screen({1280, 720, 96});
    load();
    open();
    uic().transparency->set_value(0.5f);
    for (const char* name : kNames) {
        drag(copy(name) + "/Image", 0, 0);  // selecting a copy applies the slider's transparency to it
        // Selecting a copy puts that copy's own transparency on the slider, so the wanted value is
        // set again after each selection.
        uic().transparency->set_value(0.5f);
    }
    click_save();
    std::string error;
    struct Spot {
        const char* name;
        int x, y;
        Color own;
    };
    std::vector<Spot> spots;
    engine->ui().layout().compute(1280, 720);
    for (const char* name : {"AttackButton", "PauseButton", "Joystick"}) {
        const engine::UiRect r = engine->ui().layout().find(object(live(name)))->rect;
        // Near the top of the button, inside its round face and clear of its icon and label.
        spots.push_back({name, static_cast<int>((r.x0 + r.x1) / 2), static_cast<int>(r.y0 + 0.1f * r.height()),
                         object(live(name)).get_component<Image>()->color});
    }
    // Checked once here; the two draws that follow are dereferenced without a check.
    ASSERT_TRUE(engine->draw_now(&error)) << error;
    const render::Picture with_hud = engine->draw_now(&error)->read_pixels();
    // The level is drawn again without the HUD and with no frame run in between, so each spot can
    // be compared with what lies behind it.
    object("/Canvas/HUD").set_active(false);
    const render::Picture level = engine->draw_now(&error)->read_pixels();
    for (const Spot& s : spots) {
        // The live image holds the scene's colour at half the scene's alpha ...
        EXPECT_LT(s.own.a, 0.5f) << s.name;
        // ... and the picture shows that colour over the level.
        const Rgb under = pixel(level, s.x, s.y), own = to_rgb(s.own), got = pixel(with_hud, s.x, s.y);
        // Ordinary alpha blending of one channel, rounded: a level value of 100 under an own value
        // of 200 at alpha 0.45 gives 100 + 100 × 0.45 = 145.
        auto mix = [&](int u, int o) { return static_cast<int>(std::lround(u + (o - u) * s.own.a)); };
        const Rgb want{mix(under.r, own.r), mix(under.g, own.g), mix(under.b, own.b)};
        EXPECT_LE(difference(got, want), 12) << s.name << ": " << got.r << "," << got.g << "," << got.b << " want "
                                             << want.r << "," << want.g << "," << want.b;
        // Opaque white would add up to 765 over the three channels.
        EXPECT_LT(got.r + got.g + got.b, 600) << s.name << " is drawn white";
    }
    const Rgb attack = pixel(with_hud, spots[0].x, spots[0].y);
    EXPECT_GT(attack.r, attack.g + 30) << "Attack stays red";
}

TEST_F(HudEditorTest, ExitPutsCopiesBackAtTheirLiveControlsButKeepsTheirNewSize) {
    load();
    open();
    drag(copy("AttackButton") + "/Image", -100, -50);
    uic().buttonSize->set_value(1.8f);
    // Makes sure the drag really moved the copy; otherwise the equal places after the exit would
    // prove nothing.
    ASSERT_NE(rect(copy("AttackButton")).anchoredPosition.x, rect(live("AttackButton")).anchoredPosition.x);
    click("/Canvas/HUDEditor/Panel/ExitButton");
    EXPECT_EQ(time::scale(), 1);
    EXPECT_TRUE(object("/Canvas/HUD").active_self());
    EXPECT_FALSE(object("/Canvas/HUDEditor").active_self());
    EXPECT_EQ(rect(copy("AttackButton")).anchoredPosition.x, rect(live("AttackButton")).anchoredPosition.x);
    EXPECT_EQ(rect(copy("AttackButton")).anchoredPosition.y, rect(live("AttackButton")).anchoredPosition.y);
    EXPECT_EQ(object(copy("AttackButton")).local_scale().x, 1.8f) << "the size stays on the copy";
    EXPECT_EQ(object(live("AttackButton")).local_scale().x, 1) << "and is not applied";
    // Leaving this way stores no flag, so the next load keeps the scene's layout.
    EXPECT_FALSE(prefs::has_key("IsPositionChanged"));
}

TEST_F(HudEditorTest, ResetStoresTheDefaultsAtOnceButLeavesTheFlagTimeAndLayersAlone) {
    load();
    open();
    drag(copy("VorrelButton") + "/Image", 50, 0);
    uic().buttonSize->set_value(0.7f);
    uic().transparency->set_value(0.3f);
    // The live control is moved as well, so the reset has to put back both it and the copy to
    // pass.
    rect(live("VorrelButton")).anchoredPosition = {1, 2};
    click("/Canvas/HUDEditor/Panel/ResetButton");
    EXPECT_EQ(time::scale(), 0);
    EXPECT_TRUE(object("/Canvas/HUDEditor").active_self());
    for (const std::string& path : {live("VorrelButton"), copy("VorrelButton")}) {
        // The default place of control 3 is (-150, 340), the vectorPosition of its entry.
        EXPECT_EQ(rect(path).anchoredPosition.x, -150) << path;
        EXPECT_EQ(rect(path).anchoredPosition.y, 340) << path;
        EXPECT_EQ(object(path).local_scale(), (Vec3{1, 1, 1})) << path;
    }
    expect_color(copy_image("VorrelButton").color, {1, 1, 1, 1}, "opaque in the scene's colour");
    expect_color(button_animator("VorrelButton").normalColor, {1, 1, 1, 1}, "live");
    // The fallback of 0 differs from both expected values, so these also prove that the keys were
    // written.
    EXPECT_FLOAT_EQ(prefs::get_float("3positionX", 0), -150);
    EXPECT_FLOAT_EQ(prefs::get_float("3Transparency", 0), 1);
    EXPECT_FALSE(prefs::has_key("IsPositionChanged"));
    // Without the flag, the stored defaults are not loaded: a changed default would stand.
    prefs::set_float("3positionX", 999);
    frames(1);
    load();
    EXPECT_EQ(rect(live("VorrelButton")).anchoredPosition.x, -150);
    EXPECT_EQ(log.count("HUD layout applied"), 0u);
}

TEST_F(HudEditorTest, ALiveControlWithoutAnimatorsIsMovedAndResizedButNeverRecoloured) {
    load();
    // The objective button is no kit control of the editor's: made one, with a plain first child.
    GameObject& objective = object("/Canvas/HUD/ObjectiveButton");
    GameObject* plain = scene::create("Plain");
    plain->set_parent(&objective, false);
    plain->set_sibling_index(0);
    Image* own = plain->add_component<Image>();
    own->color = {0.1f, 0.2f, 0.3f, 1};
    // Only the live side of entry 6 is exchanged. It keeps the pause button's copy, so changes to
    // that copy are now saved onto the objective button.
    uic().uiButtons[6].controllButton = Ref<RectTransform>(objective.get_component<RectTransform>());
    open();
    rect(copy("PauseButton")).anchoredPosition = {-300, -200};
    object(copy("PauseButton")).set_local_scale({1.4f, 1.4f, 1});
    copy_image("PauseButton").color = {1, 1, 1, 0.25f};
    // Called directly, as the test is about what saving does to the live control and not about the
    // button that triggers it.
    uic().SaveData();
    EXPECT_EQ(rect("/Canvas/HUD/ObjectiveButton").anchoredPosition.x, -300);
    EXPECT_EQ(objective.local_scale().x, 1.4f);
    // The copy's alpha of 0.25 would show here if saving coloured any first child it found instead
    // of only animators.
    expect_color(own->color, {0.1f, 0.2f, 0.3f, 1}, "untouched");
}

TEST_F(HudEditorTest, ClosingAlwaysRestoresTimeScaleOne) {
    for (bool save : {true, false}) {
        load();
        open();
        // The time must have stopped first, or a scale of 1 after closing would be no evidence
        // that closing restored it.
        EXPECT_EQ(time::scale(), 0);
        click(save ? "/Canvas/HUDEditor/Panel/SaveButton" : "/Canvas/HUDEditor/Panel/ExitButton");
        EXPECT_EQ(time::scale(), 1) << save;
    }
}

// The layout's many keys reach the file in the commit at the end of the frame that saved them.
TEST(HudEditorStore, ALayoutSavedInAFrameIsCommittedWholeWithThatFrame) {
    // Declared before the engine and so destroyed after it; the engine is given this folder to
    // work in.
    TempDir dir;
    engine::LogCapture log;
    auto e = std::make_unique<engine::Engine>(game_options(dir.path()));
    load(*e);
    UICustomization& u = *UICustomization::Instance.get();
    u.CustomizeControll();
    // Opening the editor gets a frame of its own, so the commit checked below belongs to the save
    // alone.
    e->run_frame();
    u.SaveData();
    auto stored_keys = [&] {
        // A second store opened on the same path sees what is in the file, not what the running
        // engine holds in memory.
        engine::PrefStore reader(e->prefs().path());
        size_t n = 0;
        // Only the layout's keys are counted, picked out by name, so other values the game stores
        // do not disturb the total.
        for (const auto& [key, value] : reader.entries())
            n += key == "IsPositionChanged" || key.find("position") != std::string::npos ||
                 key.find("scale") != std::string::npos || key.find("Transparency") != std::string::npos;
        return n;
    };
    EXPECT_EQ(stored_keys(), 0u) << "nothing is on disk before the frame ends";
    e->run_frame();
    // The flag and six values for each of the seven controls: 1 + 6 × 7 = 43.
    EXPECT_EQ(stored_keys(), 1 + 6 * kControls);
}

}  // namespace
}  // namespace gs::testing
