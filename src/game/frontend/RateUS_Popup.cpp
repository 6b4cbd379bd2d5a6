/*
 * Counts rating occasions and shows the popup at every displayPopupAfter-th one until a stored
 * preference says the player has rated. The first instance to wake survives scene loads and keeps
 * the count; later copies destroy themselves. Rating sets the preference and ends the cycle, while
 * declining only hides the popup, so it returns after another full count.
 */
#include "game/frontend/RateUS_Popup.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace gs {

void RateUS_Popup::awake() {
    if (!instance.get()) {
        instance = Ref<RateUS_Popup>(this);
        scene::dont_destroy_on_load(&game_object());
    } else if (instance.get() != this) {
        scene::destroy(&game_object());
    }
}

void RateUS_Popup::hide_popup() { menu::show(popUp, false, *this, "popUp"); }

void RateUS_Popup::CheckRateUS() {
    if (prefs::get_int(isRated) != 0) return;
    ++rateUScount;
    // With displayPopupAfter at 3, two calls only count; the third resets the count to 0 and shows
    // the popup.
    if (rateUScount >= displayPopupAfter) {
        rateUScount = 0;
        menu::show(popUp, true, *this, "popUp");
    }
}

void RateUS_Popup::SetGameAsRated() { prefs::set_int(isRated, 1); }

void RateUS_Popup::btnRateClick() {
    app::open_url(app::store_page());
    SetGameAsRated();
    hide_popup();
}

void RateUS_Popup::btnNoClick() { hide_popup(); }

void RateUS_Popup::RateUs(int stars) {
    // With allowedStars at 5, four stars skip the store page but still count as rated, and the
    // event logged is "4_Rates".
    if (stars >= allowedStars) app::open_url(app::store_page());
    SetGameAsRated();
    hide_popup();
    if (AdServiceRole* ads = menu::ads()) ads->LogEvent(std::to_string(stars) + "_Rates");
}

void RateUS_Popup::reflect(TypeBuilder<RateUS_Popup>& t) {
    t.static_field("instance", &RateUS_Popup::instance)
        .field("displayPopupAfter", &RateUS_Popup::displayPopupAfter)
        .field("popUp", &RateUS_Popup::popUp)
        .state("rateUScount", &RateUS_Popup::rateUScount)
        .field("allowedStars", &RateUS_Popup::allowedStars)
        .op("CheckRateUS", &RateUS_Popup::CheckRateUS)
        .op("SetGameAsRated", &RateUS_Popup::SetGameAsRated)
        .op("btnRateClick", &RateUS_Popup::btnRateClick)
        .op("btnNoClick", &RateUS_Popup::btnNoClick)
        .op("RateUs", &RateUS_Popup::RateUs);
}
GS_REGISTER(RateUS_Popup)

}  // namespace gs
