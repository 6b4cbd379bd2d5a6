/*
 * Turns each button operation into one menu::show call on the matching popup, passing this
 * component and the field's name along. These calls only switch popups on; none is closed here.
 * The rating popup is reached through a shared instance, because this component holds no reference
 * to it.
 */
#include "game/frontend/MainMenuButton.h"

#include "game/frontend/MenuSupport.h"
#include "game/frontend/RateUS_Popup.h"

namespace gs {

void MainMenuButton::OnClickExit() { menu::show(popupExit, true, *this, "popupExit"); }
void MainMenuButton::OnClickMoreGames() { menu::show(popupMoreGame, true, *this, "popupMoreGame"); }
void MainMenuButton::OnClickPrivcyPolicy() { menu::show(popupPrivcyPolicy, true, *this, "popupPrivcyPolicy"); }
void MainMenuButton::OnclickFacebook() { menu::show(popupFacebook, true, *this, "popupFacebook"); }
void MainMenuButton::OnClickbtnFreeCash() { menu::show(popupFreeCash, true, *this, "popupFreeCash"); }

// Does nothing while there is no rating popup instance. Otherwise the rating component is passed
// in place of this one, since popUp is its field.
void MainMenuButton::OnClickRateus() {
    if (RateUS_Popup* rating = RateUS_Popup::instance.get()) menu::show(rating->popUp, true, *rating, "popUp");
}

void MainMenuButton::reflect(TypeBuilder<MainMenuButton>& t) {
    t.field("popupMoreGame", &MainMenuButton::popupMoreGame)
        .field("popupPrivcyPolicy", &MainMenuButton::popupPrivcyPolicy)
        .field("popupFacebook", &MainMenuButton::popupFacebook)
        .field("popupFreeCash", &MainMenuButton::popupFreeCash)
        .field("popupExit", &MainMenuButton::popupExit)
        .op("OnClickExit", &MainMenuButton::OnClickExit)
        .op("OnClickRateus", &MainMenuButton::OnClickRateus)
        .op("OnClickMoreGames", &MainMenuButton::OnClickMoreGames)
        .op("OnClickPrivcyPolicy", &MainMenuButton::OnClickPrivcyPolicy)
        .op("OnclickFacebook", &MainMenuButton::OnclickFacebook)
        .op("OnClickbtnFreeCash", &MainMenuButton::OnClickbtnFreeCash);
}
GS_REGISTER(MainMenuButton)

}  // namespace gs
