// Every screen of the three scenes, laid out as a player sees it: buttons that show together do
// not cover each other, all of them lie on the screen and each says what it does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2340, 1080}}) {
        engine::UiLayout& layout = engine->ui().layout();
        layout.compute(w, h);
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
            EXPECT_GE(b->rect.y0, 0) << path;
            EXPECT_LE(b->rect.x1, w) << path;
            EXPECT_LE(b->rect.y1, h) << path;
            bool labelled = false;
            for (GameObject* c : b->object->children())
                if (auto* t = c->get_component<Text>(); t && c->active_self() && !t->text.empty()) labelled = true;
            EXPECT_TRUE(labelled) << path << " has no label";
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
    // A picture for a person to look at.
    if (std::getenv("GIGASTOMP_TEST_PICTURES")) {
        std::string why;
        if (render::Backend* backend = offscreen(&why)) {
            render::FrameDesc d;
            engine::append_ui(engine->ui(), 1280, 720, d);
            backend->draw(d);
            std::string name = std::string(s.scene) + (s.show.empty() ? "" : std::string(s.show[0]));
            std::replace(name.begin(), name.end(), '/', '_');
            keep_picture(backend->read_pixels(), name);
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
