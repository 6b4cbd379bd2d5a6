// The UI event system: pointer handlers' press, drag start past the threshold, drag, drag end and
// release; sliders that follow a pointer and run their bindings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/layout.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Records what it is told, with the deltas of its drags.
class PointerRecorder : public PointerHandler {
public:
    std::vector<std::string> events;
    std::vector<Vec2> deltas;
    Vec2 press;
    void on_pointer_down(const PointerEventData& e) override { events.push_back("down"), press = e.pressPosition; }
    void on_pointer_up(const PointerEventData&) override { events.push_back("up"); }
    void on_begin_drag(const PointerEventData&) override { events.push_back("begin"); }
    void on_drag(const PointerEventData& e) override { events.push_back("drag"), deltas.push_back(e.delta); }
    void on_end_drag(const PointerEventData&) override { events.push_back("end"); }
};
GS_REGISTER_DERIVED(PointerRecorder, PointerHandler)

// A slider's bound operation, with the values it was given.
class ValueSink : public Component {
public:
    std::vector<float> got;
    void Take(float v) { got.push_back(v); }
    static void reflect(TypeBuilder<ValueSink>& t) { t.op("Take", &ValueSink::Take); }
};
GS_REGISTER(ValueSink)

class UiEventsTest : public EngineTest {
protected:
    GameObject* canvas = nullptr;
    void SetUp() override {
        canvas = make("Canvas");
        canvas->add_component<Canvas>();
    }
    // A 200 x 100 rectangle at the centre of the 1280 x 720 screen: x 540..740, y 310..410.
    GameObject* target(const std::string& name) {
        GameObject* o = make(name, canvas);
        auto* r = o->add_component<RectTransform>();
        r->sizeDelta = {200, 100};
        o->add_component<Image>();
        return o;
    }
    void pointer(engine::PointerEvent::Kind k, float x, float y, int id = 0) {
        engine->input().push_pointer({k, id, x, y});
    }
};

using K = engine::PointerEvent::Kind;

TEST_F(UiEventsTest, APressBecomesADragOnceItHasTravelledTheThreshold) {
    struct Case {
        int threshold;
        float travel;
        std::vector<std::string> expected;
    } cases[] = {
        {10, 9.9f, {"down", "up"}},
        {10, 10, {"down", "begin", "drag", "end", "up"}},
        {0, 1, {"down", "begin", "drag", "end", "up"}},
        {25, 24, {"down", "up"}},
        {25, 30, {"down", "begin", "drag", "end", "up"}},
    };
    for (const Case& c : cases) {
        GameObject* o = target("Target");
        auto* rec = o->add_component<PointerRecorder>();
        ui::set_drag_threshold(c.threshold);
        ASSERT_EQ(ui::drag_threshold(), c.threshold);
        pointer(K::Down, 640, 360);
        frames(1);
        // Diagonal travel counts its length, not its steps across and up (3, 4, 5).
        const float dx = c.travel * 0.6f, dy = c.travel * 0.8f;
        pointer(K::Move, 640 + dx, 360 - dy);
        frames(1);
        pointer(K::Up, 640 + dx, 360 - dy);
        frames(1);
        EXPECT_EQ(rec->events, c.expected) << "threshold " << c.threshold << ", travel " << c.travel;
        if (rec->deltas.size() == 1) {
            // The first drag carries the whole travel since the press, y up.
            EXPECT_NEAR(rec->deltas[0].x, dx, 1e-3);
            EXPECT_NEAR(rec->deltas[0].y, dy, 1e-3);
        }
        scene::destroy(o);
        frames(1);
    }
}

TEST_F(UiEventsTest, LaterDragsCarryTheMovementSinceThePreviousOneAndPressesGoToTheNearestHandlerAbove) {
    GameObject* o = target("Target");
    auto* rec = o->add_component<PointerRecorder>();
    GameObject* inner = make("Inner", o);  // an image without a handler of its own
    inner->add_component<Image>();
    pointer(K::Down, 600, 350, 3);
    pointer(K::Move, 600, 300, 3);  // 50 up the screen: +50 in y up
    pointer(K::Move, 620, 310, 3);
    frames(1);
    EXPECT_EQ(rec->press.x, 600);
    EXPECT_EQ(rec->press.y, 720 - 350);
    ASSERT_EQ(rec->deltas.size(), 2u);
    EXPECT_EQ(rec->deltas[0].y, 50);
    EXPECT_EQ(rec->deltas[1].x, 20);
    EXPECT_EQ(rec->deltas[1].y, -10);
    // Another finger elsewhere does not disturb this one's drag.
    pointer(K::Down, 50, 50, 4);
    pointer(K::Up, 50, 50, 4);
    pointer(K::Up, 620, 310, 3);
    frames(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"down", "begin", "drag", "drag", "end", "up"}));
}

TEST_F(UiEventsTest, AHandlerDeactivatedDuringAPressHearsNoMoreOfIt) {
    GameObject* o = target("Target");
    auto* rec = o->add_component<PointerRecorder>();
    pointer(K::Down, 640, 360);
    frames(1);
    o->set_active(false);
    pointer(K::Move, 700, 360);
    pointer(K::Up, 700, 360);
    frames(1);
    EXPECT_EQ(rec->events, std::vector<std::string>{"down"});
}

TEST_F(UiEventsTest, ANegativeThresholdIsTakenAsZero) {
    ui::set_drag_threshold(-5);
    EXPECT_EQ(ui::drag_threshold(), 0);
}

TEST_F(UiEventsTest, ASliderFollowsThePointerAcrossItAndRunsItsBindingsOnEachChange) {
    GameObject* o = target("Slider");
    auto* s = o->add_component<Slider>();
    s->minValue = 0.5f, s->maxValue = 2.5f, s->value = 0.5f;
    auto* sink = o->add_component<ValueSink>();
    s->onValueChanged.push_back({Ref<Component>(sink), {}, "Take", {}});
    pointer(K::Down, 590, 360);  // a quarter across
    pointer(K::Move, 900, 360);  // past the right end: held at the top
    pointer(K::Move, 900, 380);  // no change, no call
    pointer(K::Up, 900, 380);
    pointer(K::Move, 540, 360);  // released: moves no more
    frames(1);
    EXPECT_EQ(sink->got, (std::vector<float>{1.0f, 2.5f}));
    EXPECT_EQ(s->value, 2.5f);
}

}  // namespace
}  // namespace gs::testing
