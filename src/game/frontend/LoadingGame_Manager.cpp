/*
 * Shows a panel on the first start and hides it on later ones, using a static flag that outlives
 * the component. The back key, the play button and opening a link all dismiss it.
 */
#include "game/frontend/LoadingGame_Manager.h"

#include "platform/app.h"
#include "platform/input.h"

namespace gs {

namespace {
constexpr const char* kBackKey = "Escape";
}  // namespace

void LoadingGame_Manager::start() {
    // Tested before it is set; the other order would hide the panel on its first start too.
    if (isDisplayed) game_object().set_active(false);
    isDisplayed = true;
}

void LoadingGame_Manager::update() {
    if (input::key_up(kBackKey)) btnPlayClick();
}

void LoadingGame_Manager::OpenLink(std::string url) {
    app::open_url(url);
    game_object().set_active(false);
}

void LoadingGame_Manager::btnPlayClick() { game_object().set_active(false); }

void LoadingGame_Manager::reflect(TypeBuilder<LoadingGame_Manager>& t) {
    t.static_field("isDisplayed", &LoadingGame_Manager::isDisplayed)
        .op("OpenLink", &LoadingGame_Manager::OpenLink)
        .op("btnPlayClick", &LoadingGame_Manager::btnPlayClick);
}
GS_REGISTER(LoadingGame_Manager)

}  // namespace gs
