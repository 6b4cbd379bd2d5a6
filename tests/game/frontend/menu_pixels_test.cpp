// The main menu's small print as a player reads it at 1280 x 720: the chest's countdown and its
// caption each on one line, the rating stars' numbers legible on their yellow, and the welcome
// panel hiding the menu behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/draw.h"
#include "engine/ui/layout.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

constexpr int kW = 1280, kH = 720;

class MenuPixels : public GameTest {
protected:
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(engine->load_scene_now("MainMenu", &err)) << err;
        frames(1);
    }
    render::Picture draw(render::Backend& backend) {
        engine->ui().layout().compute(kW, kH);
        render::FrameDesc d;
        d.width = kW, d.height = kH;
        engine::append_ui(engine->ui(), kW, kH, d);
        backend.draw(d);
        return backend.read_pixels();
    }
    engine::UiRect rect_of(const char* path) {
        GameObject* o = scene::find(path);
        EXPECT_TRUE(o) << path;
        const engine::UiNode* n = o ? engine->ui().layout().find(*o) : nullptr;
        EXPECT_TRUE(n) << path;
        return n ? n->rect : engine::UiRect{};
    }
};

// Rows (top to bottom) of the picture within columns x0..x1 and rows y0..y1 that hold a pixel far
// from the background colour, grouped into bands of touching rows: one band is one line of text.
struct Ink {
    int bands = 0;
    int left = kW, right = -1, top = kH, bottom = -1;
};
Ink ink(const render::Picture& p, int x0, int x1, int y0, int y1, Rgb background) {
    Ink out;
    bool in_band = false;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
        bool row = false;
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
            if (difference(pixel(p, x, y), background) > 120) {
                row = true;
                out.left = std::min(out.left, x), out.right = std::max(out.right, x);
                out.top = std::min(out.top, y), out.bottom = std::max(out.bottom, y);
            }
        if (row && !in_band) ++out.bands;
        in_band = row;
    }
    return out;
}

double luminance(Rgb c) {
    auto lin = [](int v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(Rgb a, Rgb b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(MenuPixels, TheChestsCountdownAndItsCaptionEachStayOnOneLine) {
    GS_NEED_OFFSCREEN(backend);
    scene::find("/Canvas/WelcomePanel")->set_active(false);
    // The widest a locked chest ever shows.
    const char* boxes[] = {"/Canvas/Chest/Locked/Hours", "/Canvas/Chest/Locked/Minutes",
                           "/Canvas/Chest/Locked/Seconds"};
    const char* digits[] = {"23", "59", "59"};
    for (int i = 0; i < 3; ++i) scene::find(boxes[i])->get_component<Text>()->text = digits[i];
    Text* info = scene::find("/Canvas/Chest/Info")->get_component<Text>();
    info->text = "Get 500 cash in 23 : 59 : 59 .";
    render::Picture p = draw(*backend);
    keep_picture(p, "menu_chest_countdown");
    const engine::UiRect chest = rect_of("/Canvas/Chest");
    const Rgb wood = to_rgb(scene::find("/Canvas/Chest")->get_component<Image>()->color);

    int last_right = -1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(boxes[i]);
        const engine::UiRect r = rect_of(boxes[i]);
        // The box's own columns, a line's height above and below it: a digit wrapped off shows as a band.
        Ink k = ink(p, int(r.x0), int(r.x1), int(r.y0 - r.height()), int(r.y1 + r.height()), wood);
        ASSERT_GE(k.right, 0) << "its digits are drawn";
        EXPECT_EQ(k.bands, 1) << "both digits on one line";
        EXPECT_GT(k.right - k.left, 0.4f * (r.x1 - r.x0)) << "two digits side by side, not one";
        EXPECT_GT(k.left, last_right + 4) << "apart from the box before it";
        last_right = k.right;
    }
    const engine::UiRect r = rect_of("/Canvas/Chest/Info");
    // Inside the chest's edges, whose columns blend into the menu behind.
    Ink k = ink(p, int(chest.x0) + 2, int(chest.x1) - 2, int(r.y0), int(chest.y1) - 2, wood);
    ASSERT_GE(k.right, 0) << "the caption is drawn";
    EXPECT_EQ(k.bands, 1) << "the caption, full stop and all, on one line";
    EXPECT_GE(k.left, r.x0);
    EXPECT_LE(k.right, r.x1);
}

TEST_F(MenuPixels, TheRatingStarsNumbersStandOutFromTheirYellow) {
    GS_NEED_OFFSCREEN(backend);
    scene::find("/Canvas/WelcomePanel")->set_active(false);
    scene::find("/RateUsPopup/Popup")->set_active(true);
    render::Picture p = draw(*backend);
    keep_picture(p, "menu_rating_stars");
    for (int n = 1; n <= 5; ++n) {
        const std::string path = "/RateUsPopup/Popup/Stars/Star" + std::to_string(n);
        SCOPED_TRACE(path);
        const engine::UiRect r = rect_of(path.c_str());
        const Rgb fill = to_rgb(scene::find(path)->get_component<Image>()->color);
        // The digit's darkest or brightest stroke against the star's face.
        double best = 1;
        int strokes = 0;
        for (int y = int(r.y0); y < int(r.y1); ++y)
            for (int x = int(r.x0); x < int(r.x1); ++x) {
                Rgb c = pixel(p, x, y);
                if (difference(c, fill) < 40) continue;
                ++strokes;
                best = std::max(best, contrast(c, fill));
            }
        EXPECT_GT(strokes, 20) << "the number is drawn";
        EXPECT_GE(best, 4.5) << "a contrast a reader takes in at a glance";
    }
}

TEST_F(MenuPixels, TheWelcomePanelHidesTheMenuBehindIt) {
    GS_NEED_OFFSCREEN(backend);
    GameObject* welcome = scene::find("/Canvas/WelcomePanel");
    welcome->set_active(true);  // as on a first start
    render::Picture p = draw(*backend);
    keep_picture(p, "menu_welcome");
    const Rgb face = to_rgb(welcome->get_component<Image>()->color);
    const engine::UiRect panel = rect_of("/Canvas/WelcomePanel");
    // The middle of every menu button the welcome's own controls leave uncovered shows the panel alone.
    int looked = 0;
    for (Button* b : scene::find("/Canvas/MainMenuPanel")->get_components_in_children<Button>(false)) {
        const engine::UiNode* n = engine->ui().layout().find(b->game_object());
        if (!n) continue;
        float cx = (n->rect.x0 + n->rect.x1) / 2, cy = (n->rect.y0 + n->rect.y1) / 2;
        if (!panel.contains(cx, cy)) continue;
        bool covered = false;
        for (const engine::UiNode& o : engine->ui().layout().nodes())
            if (o.object != welcome && o.object->parent() && o.rect.contains(cx, cy)) {
                for (const GameObject* a = o.object->parent(); a; a = a->parent())
                    if (a == welcome) covered = true;
            }
        if (covered) continue;
        ++looked;
        EXPECT_LE(difference(pixel(p, int(cx), int(cy)), face), 2) << b->game_object().path() << " shows through";
    }
    EXPECT_GT(looked, 0) << "some menu button lies under the bare panel";
}

}  // namespace
}  // namespace gs::testing
