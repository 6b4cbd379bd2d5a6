// The way to the next base: the marker stands over the nearest base not yet done where the camera
// shows it, round the screen's middle on its side when it does not, changes colour as a base is done and
// goes once every base is.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/frame_gather.h"
#include "engine/ui/layout.h"
#include "game/mission/BaseMarker.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

class BaseMarkerTest : public GameplayTest {
protected:
    // A fresh engine on a screen of this size, the level half a second into play.
    void start_level(int w, int h) {
        engine.reset();
        engine = std::make_unique<engine::Engine>(game_options());
        engine->input().set_screen({w, h, 96});
        load();
        frames(30);
    }
    BaseMarker& marker() { return *scene::find("/WayToBase")->get_component<BaseMarker>(); }
    RectTransform& marker_rect() { return *marker().marker; }
    Vec3 base(int n) { return scene::find("/Zones/Zone" + std::to_string(n))->position(); }
    // The base not done that lies nearest the monster, worked out here from the level itself.
    int nearest_open() {
        const bool done[] = {gm().BaseOne, gm().BaseTwo, gm().BaseThree};
        int best = 0;
        float best_d = 0;
        for (int n = 1; n <= 3; ++n) {
            if (done[n - 1]) continue;
            Vec3 d = base(n) - monster().position();
            d.y = 0;
            if (best == 0 || d.length() < best_d) best = n, best_d = d.length();
        }
        return best;
    }
    // Where the point the marker shows lands on the screen, from the top left; false behind the eye.
    bool on_screen(int n, float* x, float* y) {
        render::FrameDesc d;
        const engine::Screen& s = engine->input().screen();
        engine::gather_scene(s.width, s.height, d);
        return render::world_to_screen(d.camera, s.width, s.height, base(n) + Vec3{0, marker().height, 0}, x, y);
    }
    void set_done(int n) {
        bool* done[] = {&gm().BaseOne, &gm().BaseTwo, &gm().BaseThree};
        *done[n - 1] = true;
    }
};

TEST_F(BaseMarkerTest, ItStandsOverTheNearestBaseWhereTheCameraShowsItOrRoundTheMiddleTowardIt) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        start_level(w, h);
        ASSERT_EQ(marker().target(), nearest_open());
        ASSERT_TRUE(marker_rect().game_object().active_in_hierarchy());
        EXPECT_NE(marker().caption->text.find("Base " + std::to_string(marker().target())), std::string::npos);
        EXPECT_NE(marker().caption->text.find(" m"), std::string::npos) << "with its distance";
        // Turned round: in view the marker stands on the base, out of view it circles the middle on
        // the base's side.
        int seen_in_view = 0, seen_at_edge = 0;
        for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
            // The eye held still, looking along the yaw, a little down.
            GameObject& eye = *scene::find("/MainCamera");
            eye.get_component<ThirdPersonCamera>()->set_enabled(false);
            eye.set_position(monster().position() + Vec3{0, 8, 0});
            eye.set_rotation(Quat::euler({10, yaw, 0}));
            frames(2);
            const Vec2 at = marker_rect().anchorMin;
            float x = 0, y = 0;
            const bool in_front = on_screen(marker().target(), &x, &y);
            const bool inside = in_front && x > 0.2f * w && x < 0.8f * w && y > 0.2f * h && y < 0.8f * h;
            const bool off = !in_front || x < 0 || x > w || y < 0 || y > h;
            seen_in_view += inside, seen_at_edge += off;
            if (inside) {
                EXPECT_NEAR(at.x * w, x, 3) << "yaw " << yaw;
                EXPECT_NEAR((1 - at.y) * h, y, 3) << "yaw " << yaw;
                EXPECT_EQ(marker().arrow->text, "\u25BC");
            } else if (off) {
                // Round the middle, clear of the controls, with an arrow rather than the mark that
                // points down at a base in view.
                const float dx = (at.x - 0.5f) * w, dy = (at.y - 0.5f) * h;
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), marker().ring * std::min(w, h), 1) << "yaw " << yaw;
                EXPECT_NE(marker().arrow->text, "\u25BC") << "yaw " << yaw;
                // Toward the base: on its side of the middle.
                if (in_front && std::abs(x - w / 2.0f) > 0.6f * w) {
                    EXPECT_EQ(at.x > 0.5f, x > w / 2.0f) << "yaw " << yaw;
                }
            }
        }
        EXPECT_GE(seen_in_view, 1);
        EXPECT_GE(seen_at_edge, 1);
    }
}

// As a base is done the heal button shows, just where the marker circles when the next base lies
// to the right: the marker slides round its circle, on the base's side, until no control covers it.
// A base in view under a control (the blast button at the right edge) is pointed at from the
// circle too.
TEST_F(BaseMarkerTest, ItKeepsClearOfTheControlsInViewAndOutOfView) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        start_level(w, h);
        marker().hint->set_active(false);
        scene::find("/Canvas/HUD/HealButton")->set_active(true);
        scene::find("/Canvas/HUD/PickUpButton")->set_active(true);
        GameObject& eye = *scene::find("/MainCamera");
        eye.get_component<ThirdPersonCamera>()->set_enabled(false);
        int off = 0, slid = 0;
        for (int step = 0; step < 72; ++step) {
            SCOPED_TRACE("yaw " + std::to_string(step * 5));
            eye.set_position(monster().position() + Vec3{0, 8, 0});
            eye.set_rotation(Quat::euler({10, step * 5.0f, 0}));
            frames(1);
            float x = 0, y = 0;
            const bool in_front = on_screen(marker().target(), &x, &y);
            engine::UiLayout& layout = engine->ui().layout();
            layout.compute(w, h);
            const engine::UiRect m = layout.find(marker_rect().game_object())->rect;
            for (const char* c : {"HealButton", "PickUpButton", "AttackButton", "StompButton", "VorrelButton",
                                  "PauseButton", "ObjectiveButton", "LayoutButton", "Joystick"}) {
                const engine::UiRect b = layout.find(*scene::find(std::string("/Canvas/HUD/") + c))->rect;
                EXPECT_FALSE(m.x0 < b.x1 && b.x0 < m.x1 && m.y0 < b.y1 && b.y0 < m.y1) << "covered by " << c;
            }
            if (marker().arrow->text == "\u25BC") {
                // In view, on its point.
                ASSERT_TRUE(in_front);
                EXPECT_NEAR((m.x0 + m.x1) / 2, x, 3);
                EXPECT_NEAR((m.y0 + m.y1) / 2, y, 3);
                continue;
            }
            ++off;
            // On its circle, and its arrow points at the base, not along the slide.
            const Vec2 at = marker_rect().anchorMin;
            const float dx = (at.x - 0.5f) * w, dy = (at.y - 0.5f) * h;
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), marker().ring * std::min(w, h), 1);
            if (in_front) {
                const float toward = std::atan2(h / 2.0f - y, x - w / 2.0f), placed = std::atan2(dy, dx);
                const float apart = std::abs(std::remainder(placed - toward, 2 * 3.14159265f));
                EXPECT_LE(apart, 45.5f * 3.14159265f / 180);
                slid += apart > 2 * 3.14159265f / 180;
                const int octant = (static_cast<int>(std::lround(toward / (3.14159265f / 4))) + 8) % 8;
                const char* arrows[] = {"\u2192", "\u2197", "\u2191", "\u2196", "\u2190", "\u2199", "\u2193", "\u2198"};
                EXPECT_EQ(marker().arrow->text, arrows[octant]);
            }
        }
        EXPECT_GE(off, 10);
        if (w > h) {
            EXPECT_GE(slid, 1) << "the heal button stood on the marker's circle at some turn";
        }
        // The eye turned so that the base's point shows right under each control in turn.
        const Camera& lens = *eye.get_component<Camera>();
        const float t = std::tan(lens.fieldOfView * 0.5f * 3.14159265f / 180), aspect = float(w) / float(h);
        for (const char* c : {"HealButton", "PickUpButton", "StompButton", "VorrelButton", "AttackButton"}) {
            SCOPED_TRACE(c);
            engine::UiLayout& layout = engine->ui().layout();
            layout.compute(w, h);
            const engine::UiRect b = layout.find(*scene::find(std::string("/Canvas/HUD/") + c))->rect;
            const float nx = (b.x0 + b.x1) / w - 1, ny = 1 - (b.y0 + b.y1) / h;
            const Vec3 to = base(marker().target()) + Vec3{0, marker().height, 0} - eye.position();
            const Vec3 local = Vec3{nx * t * aspect, ny * t, 1}.normalized();
            eye.set_rotation(Quat::look_rotation(to.normalized()) * Quat::look_rotation(local).inverse());
            frames(1);
            float x = 0, y = 0;
            ASSERT_TRUE(on_screen(marker().target(), &x, &y));
            ASSERT_TRUE(b.contains(x, y)) << "the point shows under the control";
            layout.compute(w, h);
            const engine::UiRect m = layout.find(marker_rect().game_object())->rect;
            EXPECT_FALSE(m.x0 < b.x1 && b.x0 < m.x1 && m.y0 < b.y1 && b.y0 < m.y1);
            EXPECT_NE(marker().arrow->text, "\u25BC") << "an arrow toward it instead";
            const Vec2 at = marker_rect().anchorMin;
            if (std::abs(x - w / 2.0f) > std::abs(y - h / 2.0f)) {
                EXPECT_EQ(at.x > 0.5f, x > w / 2.0f) << "on its side";
            }
        }
    }
}

// At the start the first base lies ahead and high in the view, where the hint that says to follow
// the marker stands: the marker stands just below the hint, over its base, until the hint goes.
TEST_F(BaseMarkerTest, InViewItStandsClearBelowTheOpeningHintAndBackOnItsPointOnceItGoes) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        start_level(w, h);
        GameObject& hint = *marker().hint;
        ASSERT_TRUE(hint.active_in_hierarchy());
        engine::UiLayout& layout = engine->ui().layout();
        auto marker_box = [&, w = w, h = h] {
            layout.compute(w, h);
            return layout.find(marker_rect().game_object())->rect;
        };
        auto overlap = [](const engine::UiRect& a, const engine::UiRect& b) {
            return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        };
        float x = 0, y = 0;
        ASSERT_TRUE(on_screen(marker().target(), &x, &y));
        const engine::UiRect m = marker_box(), hb = layout.find(hint)->rect;
        EXPECT_FALSE(overlap(m, hb));
        EXPECT_EQ(marker().arrow->text, "\u25BC");
        EXPECT_NEAR((m.x0 + m.x1) / 2, x, 3) << "over its base";
        EXPECT_GE((m.y0 + m.y1) / 2, y - 3) << "at or below the point it marks";
        for (int i = 0; i < static_cast<int>(marker().hintSeconds * 60) + 120 && hint.active_self(); ++i) frames(1);
        ASSERT_FALSE(hint.active_self());
        ASSERT_TRUE(on_screen(marker().target(), &x, &y));
        const engine::UiRect back = marker_box();
        EXPECT_NEAR((back.x0 + back.x1) / 2, x, 3);
        EXPECT_NEAR((back.y0 + back.y1) / 2, y, 3) << "back on its point";
        if (w > h) {
            EXPECT_TRUE(overlap(back, hb)) << "where the hint would have covered it";
        }
    }
}

TEST_F(BaseMarkerTest, ABaseDoneTurnsItsBoxAndTheMarkerThenTheMarkerMovesOnAndGoesWhenAllAreDone) {
    load();
    frames(2);
    const int first = marker().target();
    ASSERT_GT(first, 0);
    EXPECT_EQ(log.count("Way marker: base " + std::to_string(first) + " next"), 1u);
    Image& box = *marker().boxes[static_cast<size_t>(first) - 1];
    EXPECT_EQ(box.color, marker().openColor);
    set_done(first);
    frames(2);
    EXPECT_EQ(box.color, marker().doneColor);
    EXPECT_EQ(marker().face->color, marker().doneColor) << "the marker shows the base done";
    EXPECT_EQ(marker().target(), first) << "for a moment";
    EXPECT_EQ(marker().caption->text, "Base " + std::to_string(first) + " done");
    frames(static_cast<int>(std::ceil(marker().doneSeconds * 60)) + 2);
    const int second = marker().target();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, nearest_open());
    EXPECT_EQ(marker().face->color, marker().markerColor);
    EXPECT_EQ(log.count("Way marker: base " + std::to_string(second) + " next"), 1u);
    for (int n = 1; n <= 3; ++n) set_done(n);
    frames(static_cast<int>(std::ceil(marker().doneSeconds * 60)) + 4);
    EXPECT_EQ(marker().target(), 0);
    EXPECT_FALSE(marker_rect().game_object().active_self()) << "hidden once every base is done";
    EXPECT_EQ(log.count("Way marker: every base done"), 1u);
    for (const Ref<Image>& b : marker().boxes) EXPECT_EQ(b->color, marker().doneColor);
}

TEST_F(BaseMarkerTest, ItKeepsItsBaseUntilAnotherIsClearlyNearer) {
    load();
    frames(2);
    const int first = marker().target();
    ASSERT_GT(first, 0);
    const int other = first == 1 ? 2 : 1;
    // Halfway between the two, a little nearer the other: the marker stays.
    const Vec3 a = base(first), b = base(other);
    auto stand_at = [&](float share) {
        monster().set_position(a + (b - a) * share + Vec3{0, monster().position().y - a.y, 0});
        frames(2);
    };
    stand_at(0.55f);
    EXPECT_EQ(marker().target(), first) << "a little nearer is not enough";
    stand_at(0.8f);
    EXPECT_EQ(marker().target(), other) << "clearly nearer takes it";
    stand_at(0.45f);
    EXPECT_EQ(marker().target(), other) << "and keeps it on the way back";
    EXPECT_EQ(log.count("Way marker: base "), 2u) << "one line for each change";
}

TEST_F(BaseMarkerTest, TheHintSaysWhatToDoAtTheStartAndThenGoes) {
    load();
    GameObject& hint = *marker().hint;
    EXPECT_TRUE(hint.active_self());
    const Text* t = hint.get_components_in_children<Text>().front();
    EXPECT_NE(t->text.find("base"), std::string::npos);
    frames(static_cast<int>(marker().hintSeconds * 60) + 2);
    EXPECT_FALSE(hint.active_self());
}

}  // namespace
}  // namespace gs::testing
