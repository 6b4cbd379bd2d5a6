// Every screen of the three scenes, laid out as a player sees it on every screen shape from an
// upright phone to a wide monitor: buttons that show together do not cover each other, all of them
// lie on the screen, each says what it does, every label's text fits its rectangle, and the HUD's
// controls, and the menu's on an upright phone, stay a finger wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/ui/draw.h"
#include "engine/ui/layout.h"
#include "render/png_write.h"
#include "support/game_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

struct Screen {
    const char* scene;
    std::vector<const char*> show;  // objects switched on for this screen, in order
    std::vector<const char*> hide;
};

const Screen kScreens[] = {
    {"Splash", {"/Canvas/ConsentPopup"}, {}},
    {"Splash", {"/UpDateGame/Canvas/UpdatePopup"}, {}},
    {"MainMenu", {}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/Canvas/WelcomePanel"}, {}},
    {"MainMenu", {"/Canvas/SettingPanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"MainMenu", {"/Canvas/ExitPanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"MainMenu", {"/Canvas/RateUsPanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"MainMenu", {"/Canvas/LoadingPanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"MainMenu", {"/Canvas/Popups/ExitPopup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/Canvas/Popups/MoreGamesPopup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/Canvas/Popups/PrivacyPolicyPopup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/Canvas/Popups/FreeCashPopup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/RateUsPopup/Popup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu", {"/Canvas/Popups/FacebookPopup"}, {"/Canvas/WelcomePanel"}},
    {"MainMenu",
     {"/Canvas/Popups/FreeCashPopup/Get", "/Canvas/Popups/FreeCashPopup"},
     {"/Canvas/WelcomePanel", "/Canvas/Popups/FreeCashPopup/Offer"}},
    {"MainMenu",
     {"/Canvas/Popups/FreeCashPopup/NotAvailable", "/Canvas/Popups/FreeCashPopup"},
     {"/Canvas/WelcomePanel", "/Canvas/Popups/FreeCashPopup/Offer"}},
    {"MainMenu", {"/Canvas/Chest/Unlocked"}, {"/Canvas/WelcomePanel", "/Canvas/Chest/Locked"}},
    {"MainMenu", {"/Canvas/MoreGamePanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"MainMenu", {"/Canvas/PolicyPanel"}, {"/Canvas/WelcomePanel", "/Canvas/MainMenuPanel"}},
    {"Gameplay", {"/Canvas/HUD/PickUpButton", "/Canvas/HUD/HealButton", "/Canvas/Msg"}, {}},
    {"Gameplay", {"/Canvas/PausePanel"}, {}},
    {"Gameplay", {"/Canvas/ObjectivePanel"}, {}},
    {"Gameplay", {"/Canvas/FailPanel"}, {}},
    {"Gameplay", {"/Canvas/CompletePanel"}, {}},
    {"Gameplay", {"/Canvas/Loading"}, {}},
};

class SceneLayoutTest : public GameTest, public ::testing::WithParamInterface<Screen> {};

// The nearest ancestor with an image that takes presses: the panel a button belongs to.
const GameObject* panel_of(const GameObject& o) {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (auto* img = p->get_component<Image>(); img && img->raycastTarget && !p->get_component<Button>()) return p;
    return nullptr;
}

TEST_P(SceneLayoutTest, ButtonsThatShowTogetherNeitherOverlapNorLeaveTheScreen) {
    const Screen& s = GetParam();
    std::string err;
    ASSERT_TRUE(engine->load_scene_now(s.scene, &err)) << err;
    frames(1);
    for (const char* p : s.hide) scene::find(p)->set_active(false);
    for (const char* p : s.show) {
        GameObject* o = scene::find(p);
        ASSERT_TRUE(o) << p;
        o->set_active(true);
    }
    // A phone's density: 2.75 screen pixels to a density-independent pixel at 1080 across, 2 at 720.
    struct Shape {
        int w, h;
        float px_per_dp;
    };
    for (Shape shape : {Shape{1280, 720, 2}, Shape{1920, 1080, 2.75f}, Shape{2340, 1080, 2.75f}, Shape{720, 1280, 2},
                        Shape{1080, 2340, 2.75f}}) {
        const int w = shape.w, h = shape.h;
        engine::UiLayout& layout = engine->ui().layout();
        layout.compute(w, h);
        for (const engine::UiNode& n : layout.nodes()) {
            auto* t = n.object->get_component<Text>();
            if (!t || !t->enabled() || t->text.empty()) continue;
            render::TextStyle style;
            style.pixel_size = t->fontSize * n.scale_y;
            style.bold = t->bold;
            style.h = static_cast<render::HAlign>(static_cast<int>(t->alignment) % 3);
            style.v = static_cast<render::VAlign>(static_cast<int>(t->alignment) / 3);
            std::vector<render::UiQuad> quads;
            ASSERT_TRUE(engine->ui().text().layout(t->text, n.rect.x0, n.rect.y0, n.rect.x1, n.rect.y1, style, quads));
            const float slack = 0.1f * style.pixel_size + 1;  // a descender or an accent's tip
            for (const render::UiQuad& q : quads) {
                const bool inside = q.x0 >= n.rect.x0 - 1 && q.x1 <= n.rect.x1 + 1 && q.y0 >= n.rect.y0 - slack &&
                                    q.y1 <= n.rect.y1 + slack;
                if (!inside) {
                    ADD_FAILURE() << n.object->path() << "'s text \"" << t->text << "\" leaves its rectangle at " << w
                                  << "x" << h;
                    break;
                }
            }
        }
        std::vector<const engine::UiNode*> buttons;
        for (const engine::UiNode& n : layout.nodes())
            if (n.object->get_component<Button>()) buttons.push_back(&n);
        if (buttons.empty()) continue;  // a loading screen
        // What lies on top: only buttons of the topmost panel can be reached, and those must be apart.
        // The panel the topmost press-taking image belongs to (or is).
        const GameObject* top = nullptr;
        for (auto it = layout.nodes().rbegin(); it != layout.nodes().rend(); ++it) {
            auto* img = it->object->get_component<Image>();
            if (!img || !img->raycastTarget) continue;
            top = it->object->get_component<Button>() ? panel_of(*it->object) : it->object;
            break;
        }
        for (const engine::UiNode* b : buttons) {
            const std::string path = b->object->path();
            EXPECT_GE(b->rect.x0, 0) << path << " at " << w << "x" << h;
            EXPECT_GE(b->rect.width(), 1) << path;
            EXPECT_GE(b->rect.y0, 0) << path;
            EXPECT_LE(b->rect.x1, w) << path;
            EXPECT_LE(b->rect.y1, h) << path;
            bool labelled = false;
            // A word, or an icon that says it.
            for (GameObject* c : b->object->children()) {
                if (auto* t = c->get_component<Text>(); t && c->active_self() && !t->text.empty()) labelled = true;
                if (auto* i = c->get_component<Image>(); i && c->active_self() && i->shape > ImageShape::RoundBox)
                    labelled = true;
            }
            EXPECT_TRUE(labelled) << path << " has no label";
            // 48 density-independent pixels on the short side: what a fingertip covers. The HUD keeps
            // them in both orientations; the menu on a phone held upright, where it is touched.
            const bool hud = std::string_view(s.scene) == "Gameplay" && path.starts_with("/Canvas/HUD/");
            const bool upright_menu = std::string_view(s.scene) == "MainMenu" && h > w;
            if (hud || upright_menu) {
                EXPECT_GE(std::min(b->rect.width(), b->rect.height()), 48 * shape.px_per_dp - 0.5f)
                    << path << " at " << w << "x" << h;
            }
            if (panel_of(*b->object) != top) continue;
            EXPECT_EQ(layout.hit_test((b->rect.x0 + b->rect.x1) / 2, (b->rect.y0 + b->rect.y1) / 2), b->object)
                << path << " cannot be pressed in its middle";
            for (const engine::UiNode* o : buttons) {
                if (o == b || panel_of(*o->object) != top) continue;
                const bool apart = b->rect.x1 <= o->rect.x0 || o->rect.x1 <= b->rect.x0 || b->rect.y1 <= o->rect.y0 ||
                                   o->rect.y1 <= b->rect.y0;
                EXPECT_TRUE(apart) << path << " overlaps " << o->object->path();
            }
        }
    }
    // Pictures for a person to look at, wide and upright.
    if (std::getenv("GIGASTOMP_TEST_PICTURES")) {
        std::string why;
        if (render::Backend* backend = offscreen(&why)) {
            for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
                render::FrameDesc d;
                d.width = w;
                d.height = h;
                engine::append_ui(engine->ui(), w, h, d);
                backend->draw(d);
                std::string name = std::string(s.scene) + (s.show.empty() ? "" : std::string(s.show[0]));
                std::replace(name.begin(), name.end(), '/', '_');
                if (h > w) name += "-upright";
                keep_picture(backend->read_pixels(), name);
            }
        }
    }
}

std::string screen_name(const ::testing::TestParamInfo<Screen>& info) {
    std::string n = info.param.scene;
    if (!info.param.show.empty()) n += info.param.show[0];
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, SceneLayoutTest, ::testing::ValuesIn(kScreens), screen_name);

}  // namespace
}  // namespace gs::testing
