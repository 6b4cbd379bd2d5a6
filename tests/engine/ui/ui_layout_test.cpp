// The UI's layout math, hit tests, and what pointers and keys do to buttons and sticks.
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Checks the UI from two sides: tests of rectangles call compute with a screen size and read the
// result, while tests of input queue pointer or key events and run a frame to have them handled.
// Placement is written in canvas units with y up, but rectangles, hit tests and pointer positions
// are screen pixels with y down. Clicks are seen through a counter component bound to the button's
// click list.
class UiTest : public EngineTest {
protected:
    GameObject* canvas_object = nullptr;
    Canvas* canvas = nullptr;
    void SetUp() override {
        canvas_object = make("Canvas");
        canvas = canvas_object->add_component<Canvas>();
    }
    // Sets all five placement values, so a caller depends on no defaults. The size is added to the
    // span between the anchors: with anchors 0 and 1 across a 1280 wide canvas, a width of -40
    // gives 1240.
    RectTransform* rect(GameObject* o, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size) {
        auto* r = o->add_component<RectTransform>();
        r->anchorMin = amin, r->anchorMax = amax, r->pivot = pivot, r->anchoredPosition = pos, r->sizeDelta = size;
        return r;
    }
    // The position is the offset of the button's centre from the parent's centre, y up. On a 1280
    // x 720 canvas {-300, 0} puts the centre at pixel (340, 360), covering x 240..440 and y
    // 310..410. The image is what a press can hit; the button reacts to it.
    GameObject* button(const std::string& name, GameObject* parent, Vec2 pos) {
        GameObject* o = make(name, parent);
        rect(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, {200, 100});
        o->add_component<Image>();
        o->add_component<Button>();
        return o;
    }
    engine::UiLayout& layout() { return engine->ui().layout(); }
    void pointer(engine::PointerEvent::Kind k, float x, float y, int id = 0) {
        engine->input().push_pointer({k, id, x, y});
    }
    // Press and release are both queued before the one frame, so a click has to be recognised even
    // when the two arrive together.
    void tap(float x, float y) {
        pointer(engine::PointerEvent::Kind::Down, x, y);
        pointer(engine::PointerEvent::Kind::Up, x, y);
        frames(1);
    }
};

// A behaviour a button's click list can count on.
class ClickCounter : public Component {
public:
    int clicks = 0;
    void Count() { ++clicks; }
    // Bindings find their operation by its text name, so the name given here must match the one
    // that counted puts in the click list.
    static void reflect(TypeBuilder<ClickCounter>& t) {
        t.field("clicks", &ClickCounter::clicks).op("Count", &ClickCounter::Count);
    }
};
GS_REGISTER(ClickCounter)

ClickCounter* counted(GameObject* button_object) {
    auto* c = button_object->add_component<ClickCounter>();
    button_object->get_component<Button>()->onClick.push_back({Ref<Component>(c), {}, "Count", {}});
    return c;
}

TEST(CanvasScale, FollowsWidthHeightOrBetweenThemInLogSpace) {
    // The logarithms of the two ratios are blended, not the ratios. For 720 x 1280 they are 0.5625
    // and 1.7778, and halfway in log space is the root of their product, 1; a plain average would
    // give 1.17. For 2560 x 720 the ratios 2 and 1 give the root of 2, not 1.5.
    struct Case {
        int w, h;
        float match, expected;
    } cases[] = {
        {1280, 720, 0.5f, 1.0f},  {1920, 1080, 0.0f, 1.5f},       {1920, 1080, 1.0f, 1.5f},
        {1920, 1080, 0.5f, 1.5f}, {720, 1280, 0.0f, 0.5625f},     {720, 1280, 1.0f, 1280.0f / 720},
        {720, 1280, 0.5f, 1.0f},  {2560, 720, 0.5f, 1.41421356f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(canvas_scale_factor({1280, 720}, c.match, c.w, c.h), c.expected, 1e-4)
            << c.w << "x" << c.h << " match " << c.match;
}

TEST_F(UiTest, RectanglesFollowAnchorsPivotPositionAndScaleOnEveryScreen) {
    // Expected rectangles are in pixels from the top left. In the top right case the scale is 1.5,
    // so the offset of -10 puts the pivot at (1905, 15) and the size becomes 150 x 75, giving
    // 1755..1905 by 15..90. In the case scaled about its pivot, the lower left corner stays at
    // (640, 360) while the box grows to 200 wide and shrinks to 50 tall.
    struct Case {
        const char* what;
        Vec2 amin, amax, pivot, pos, size;
        Vec3 scale;
        int w, h;
        float match;
        engine::UiRect expected;
    } cases[] = {
        {"centred point",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {1, 1, 1},
         1280,
         720,
         0.5f,
         {540, 310, 740, 410}},
        {"bottom left, pivot at its corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {20, 30},
         {100, 50},
         {1, 1, 1},
         1280,
         720,
         0.5f,
         {20, 640, 120, 690}},
        {"top right, pivot top right",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {1, 1, 1},
         1920,
         1080,
         0.5f,
         {1755, 15, 1905, 90}},
        {"stretched full width, inset",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, 0},
         {-40, 60},
         {1, 1, 1},
         1280,
         720,
         0.5f,
         {20, 0, 1260, 60}},
        {"stretched both ways",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {1, 1, 1},
         720,
         1280,
         0.5f,
         {0, 0, 720, 1280}},
        {"scaled about its pivot",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {100, 100},
         {2, 0.5f, 1},
         1280,
         720,
         0.5f,
         {640, 310, 840, 360}},
        {"portrait, width matched",
         {0.5f, 0},
         {0.5f, 0},
         {0.5f, 0},
         {0, 0},
         {400, 100},
         {1, 1, 1},
         720,
         1280,
         0.0f,
         {247.5f, 1223.75f, 472.5f, 1280}},
    };
    // One object serves all the cases, so each pass must set every placement value, the local
    // scale and the canvas match, or a value from the case before would leak into the next.
    GameObject* o = make("Thing", canvas_object);
    auto* r = o->add_component<RectTransform>();
    for (const Case& c : cases) {
        r->anchorMin = c.amin, r->anchorMax = c.amax, r->pivot = c.pivot, r->anchoredPosition = c.pos,
        r->sizeDelta = c.size;
        o->set_local_scale(c.scale);
        canvas->matchWidthOrHeight = c.match;
        layout().compute(c.w, c.h);
        const engine::UiNode* n = layout().find(*o);
        // Stops the test here if the object was not laid out, because the lines below read through
        // the pointer.
        ASSERT_TRUE(n) << c.what;
        EXPECT_NEAR(n->rect.x0, c.expected.x0, 0.01) << c.what;
        EXPECT_NEAR(n->rect.y0, c.expected.y0, 0.01) << c.what;
        EXPECT_NEAR(n->rect.x1, c.expected.x1, 0.01) << c.what;
        EXPECT_NEAR(n->rect.y1, c.expected.y1, 0.01) << c.what;
    }
}

TEST_F(UiTest, ChildrenSitInTheirParentsScaledRectangleAndObjectsWithoutOneFillIt) {
    GameObject* panel = make("Panel", canvas_object);
    rect(panel, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200});
    panel->set_local_scale({2, 2, 1});
    GameObject* child = make("Child", panel);
    // Pinned by its top right corner to the panel's, at (900, 220) on the screen. The panel's
    // scale of 2 applies to the child as well, so its 50 units become 100 pixels.
    rect(child, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
    // Gets no RectTransform, which is why it is expected to take the panel's whole 800 x 400
    // rectangle.
    GameObject* filler = make("Filler", panel);
    filler->add_component<Image>();
    layout().compute(1280, 720);
    // The rectangles are copied out, so they don't depend on the nodes of a layout that is
    // computed again below.
    const engine::UiRect c = layout().find(*child)->rect, f = layout().find(*filler)->rect;
    // The panel spans x 100..900 and y (from the top) 620-400=220..620 on the screen.
    EXPECT_FLOAT_EQ(c.x0, 800);
    EXPECT_FLOAT_EQ(c.x1, 900);
    EXPECT_FLOAT_EQ(c.y0, 220);
    EXPECT_FLOAT_EQ(c.y1, 320);
    EXPECT_FLOAT_EQ(f.x0, 100);
    EXPECT_FLOAT_EQ(f.y1, 620);
    EXPECT_FLOAT_EQ(f.width(), 800);
    EXPECT_FLOAT_EQ(f.height(), 400);
    // Only the panel is switched off; the child's own flag stays on, so this checks that a
    // parent's state reaches down.
    panel->set_active(false);
    layout().compute(1280, 720);
    EXPECT_FALSE(layout().find(*child)) << "inactive objects are not laid out";
}

TEST_F(UiTest, TheLastDrawnRaycastTargetTakesThePress) {
    GameObject* b = button("Button", canvas_object, {0, 0});
    ClickCounter* clicks = counted(b);
    // Made after the button, so it is drawn over it, and without a RectTransform it fills the
    // canvas. It would take the press at the centre if it were a raycast target.
    GameObject* overlay = make("Overlay", canvas_object);
    overlay->add_component<Image>()->raycastTarget = false;
    layout().compute(1280, 720);
    EXPECT_EQ(layout().hit_test(640, 360), b) << "an image that is no raycast target lets the press through";
    tap(640, 360);
    EXPECT_EQ(clicks->clicks, 1);

    GameObject* panel = make("Panel", canvas_object);
    panel->add_component<Image>();
    // The panel did not exist at the last compute, so the layout is worked out again before the
    // hit test is asked about it.
    layout().compute(1280, 720);
    EXPECT_EQ(layout().hit_test(640, 360), panel);
    tap(640, 360);
    EXPECT_EQ(clicks->clicks, 1) << "the panel over the button took the press";
    panel->set_active(false);
    tap(640, 360);
    EXPECT_EQ(clicks->clicks, 2);
    // With the panel hidden and the overlay letting presses through, only the button's 540..740 by
    // 310..410 can be hit, and this point lies outside it.
    EXPECT_EQ(layout().hit_test(100, 100), nullptr);
}

TEST_F(UiTest, AClickIsAReleaseOverTheButtonThatWasPressed) {
    GameObject* a = button("A", canvas_object, {-300, 0});
    GameObject* b = button("B", canvas_object, {300, 0});
    ClickCounter* ca = counted(a);
    ClickCounter* cb = counted(b);
    // The label has no RectTransform, so it covers the whole of A and, drawn later, is what the
    // pointer meets. The press must pass up from it to the button on its parent.
    GameObject* label = make("Label", a);
    label->add_component<Text>()->text = "A";
    label->add_component<Image>();  // a press on the label is a press on its button

    pointer(engine::PointerEvent::Kind::Down, 340, 360);
    frames(1);
    EXPECT_TRUE(engine->ui().is_pressed(*a->get_component<Button>())) << "held down, drawn pressed";
    EXPECT_EQ(ca->clicks, 0) << "nothing runs before the release";
    // Released 5 pixels away from the press but still on A: a click needs the same button, not the
    // same point.
    pointer(engine::PointerEvent::Kind::Up, 345, 365);
    frames(1);
    EXPECT_EQ(ca->clicks, 1);
    EXPECT_FALSE(engine->ui().is_pressed(*a->get_component<Button>()));

    pointer(engine::PointerEvent::Kind::Down, 340, 360);
    pointer(engine::PointerEvent::Kind::Up, 940, 360);  // released over the other button
    // A second finger, with its own id, presses in the same frame as the first gesture, so each
    // release has to be matched to its own press.
    pointer(engine::PointerEvent::Kind::Down, 340, 360, 1);
    pointer(engine::PointerEvent::Kind::Up, 10, 10, 1);  // and over nothing
    frames(1);
    EXPECT_EQ(ca->clicks, 1);
    EXPECT_EQ(cb->clicks, 0);

    a->get_component<Button>()->interactable = false;
    tap(340, 360);
    EXPECT_EQ(ca->clicks, 1) << "a button that is not interactable is not clicked";
}

TEST_F(UiTest, TheStickSetsItsAxesClampedToItsRadiusAndLetsGoOnRelease) {
    GameObject* stick_object = make("Stick", canvas_object);
    rect(stick_object, {0, 0}, {0, 0}, {0.5f, 0.5f}, {200, 200}, {200, 200});
    stick_object->add_component<Image>();
    GameObject* knob_object = make("Knob", stick_object);
    auto* knob = rect(knob_object, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
    // The knob rests over the stick's centre, where the finger comes down; not being a raycast
    // target, it leaves that press to the stick's image.
    knob_object->add_component<Image>()->raycastTarget = false;
    auto* stick = stick_object->add_component<OnScreenStick>();
    // The radius is in canvas units: at scale 1.5 it is 120 pixels on the screen, the length by
    // which the offsets below are divided.
    stick->radius = 80;
    stick->knob = Ref<RectTransform>(knob);
    engine->input().set_screen({1920, 1080, 96});  // scale 1.5: the centre is at (300, 780)
    const auto& input = engine->input();

    // An offset of 60 pixels is half of 120, so the axis reads 0.5, and the vertical sign flips
    // because the axis points up. Beyond the radius the direction is kept and the length cut to 1:
    // (300, -300) is about 424 pixels long and gives 0.7071 on both axes.
    struct Case {
        float dx, dy;  // screen pixels from the centre, y down
        float h, v;
    } cases[] = {{60, 0, 0.5f, 0}, {0, -60, 0, 0.5f}, {-30, 30, -0.25f, -0.25f},
                 {600, 0, 1, 0},   {0, 900, 0, -1},   {300, -300, 0.70710678f, 0.70710678f}};
    // This finger stays down through all the cases. Each move is an absolute position, so every
    // case is measured from the centre and not from the case before.
    pointer(engine::PointerEvent::Kind::Down, 300, 780, 3);
    frames(1);
    EXPECT_FLOAT_EQ(input.axis("Horizontal"), 0);
    for (const Case& c : cases) {
        pointer(engine::PointerEvent::Kind::Move, 300 + c.dx, 780 + c.dy, 3);
        frames(1);
        EXPECT_NEAR(input.axis("Horizontal"), c.h, 1e-4) << c.dx << "," << c.dy;
        EXPECT_NEAR(input.axis("Vertical"), c.v, 1e-4) << c.dx << "," << c.dy;
        // The knob moves in canvas units, so it is the axis times the radius of 80, whatever the
        // screen's scale.
        EXPECT_NEAR(knob->anchoredPosition.x, c.h * 80, 1e-3);
        EXPECT_NEAR(knob->anchoredPosition.y, c.v * 80, 1e-3);
    }
    pointer(engine::PointerEvent::Kind::Move, 1500, 100, 4);  // another finger, not on the stick
    frames(1);
    EXPECT_NEAR(input.axis("Horizontal"), 0.70710678f, 1e-4);
    // The release happens far from the stick; the finger that took hold of it lets go wherever it
    // is lifted.
    pointer(engine::PointerEvent::Kind::Up, 1000, 100, 3);
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0);
    EXPECT_EQ(input.axis("Vertical"), 0);
    EXPECT_EQ(knob->anchoredPosition, Vec2{});

    // Keys or a pad pushing the axes with no finger on it show on its knob, which a finger then
    // takes over.
    engine->input().set_axis("Horizontal", 1);
    // Both axes at 1 make a push of length 1.414, longer than the stick allows, so the knob is
    // held to 0.7071 of the radius each way.
    engine->input().set_axis("Vertical", 1);
    frames(1);
    EXPECT_NEAR(knob->anchoredPosition.x, 0.70710678f * 80, 1e-3) << "as far as the radius";
    EXPECT_NEAR(knob->anchoredPosition.y, 0.70710678f * 80, 1e-3);
    pointer(engine::PointerEvent::Kind::Down, 300, 810, 3);  // 30 pixels below the centre
    frames(1);
    EXPECT_NEAR(knob->anchoredPosition.x, 0, 1e-3);
    // The 30 pixels are 20 units at scale 1.5, negative because y points up. The knob shows the
    // finger alone although both axes were last set to 1 by hand.
    EXPECT_NEAR(knob->anchoredPosition.y, -20, 1e-3);
    pointer(engine::PointerEvent::Kind::Up, 300, 810, 3);
    // The axes set by hand are put back as the finger lifts, so nothing pushes the stick in the
    // next frame and the knob can return to its centre.
    engine->input().set_axis("Horizontal", 0);
    engine->input().set_axis("Vertical", 0);
    frames(1);
    EXPECT_EQ(knob->anchoredPosition, Vec2{});

    pointer(engine::PointerEvent::Kind::Down, 320, 780, 3);
    frames(1);
    EXPECT_GT(input.axis("Horizontal"), 0);
    // No release is sent for the finger, so hiding the stick must itself clear the axis, or it
    // would stay pushed.
    stick_object->set_active(false);
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0) << "a stick hidden while held lets go";
}

TEST_F(UiTest, AKeyPressesItsButtonOnlyWhileThatButtonIsActiveAndInteractable) {
    GameObject* b = button("Pause", canvas_object, {0, 0});
    ClickCounter* clicks = counted(b);
    b->add_component<KeyShortcut>()->key = "Escape";
    // The key is down for two frames, so a shortcut that fired on each held frame would count two
    // clicks here.
    auto press_key = [&] {
        engine->input().set_key("Escape", true);
        frames(1);
        frames(1);  // held: no second press
        engine->input().set_key("Escape", false);
        frames(1);
    };
    press_key();
    EXPECT_EQ(clicks->clicks, 1);
    b->get_component<Button>()->interactable = false;
    press_key();
    EXPECT_EQ(clicks->clicks, 1);
    // Made interactable again before the object is switched off, so that being inactive is the
    // only thing left to stop the key.
    b->get_component<Button>()->interactable = true;
    b->set_active(false);
    press_key();
    EXPECT_EQ(clicks->clicks, 1);
    engine->input().set_key("Space", true);
    b->set_active(true);
    frames(1);
    EXPECT_EQ(clicks->clicks, 1) << "another key does nothing";
}

TEST_F(UiTest, AShortcutThatOpensAPanelDoesNotPressTheSameKeysButtonOnIt) {
    GameObject* open = button("Open", canvas_object, {0, 0});
    GameObject* panel = make("Panel", canvas_object);
    panel->set_active(false);
    GameObject* close = button("Close", panel, {0, 0});
    // This binding names a game object and passes it a bool, where counted names a component and
    // passes nothing.
    open->get_component<Button>()->onClick.push_back({{}, panel->ref(), "SetActive", true});
    close->get_component<Button>()->onClick.push_back({{}, panel->ref(), "SetActive", false});
    open->add_component<KeyShortcut>()->key = "Escape";
    close->add_component<KeyShortcut>()->key = "Escape";
    // Opening the panel makes its Close button active in the very frame in which Escape went down.
    // If that button took the same press, the panel would be shut again at once.
    engine->input().set_key("Escape", true);
    frames(1);
    EXPECT_TRUE(panel->active_self());
    engine->input().set_key("Escape", false);
    frames(1);
    // Open is still active and bound to the same key, so the panel ends up closed only if Open's
    // SetActive with true does not have the last word.
    engine->input().set_key("Escape", true);
    frames(1);
    EXPECT_FALSE(panel->active_self()) << "the next press reaches the panel's button";
}

}  // namespace
}  // namespace gs::testing
