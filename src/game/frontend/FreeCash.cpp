/*
 * Moves the popup from its confirmation panel to one of two results, depending on whether the ad
 * service agrees to show a rewarded video.
 */
#include "game/frontend/FreeCash.h"

#include <string>

#include "game/mission/Roles.h"

namespace gs {

// Resets all three panels, since the previous visit may have left a result showing.
void FreeCash::on_enable() {
    popupViewAddsConfirmation->set_active(true);
    popupRewardNotAvailble->set_active(false);
    popupGetReward->set_active(false);
}

void FreeCash::btnViewAdd() {
    // The amount is shown once a video has started; what a finished video brings is the ad
    // service's business.
    AdServiceRole* ads = roles::ad_service.get();
    // A missing ad service and a refused video end alike, in the "not available" panel. The
    // confirmation closes in both cases.
    if (ads && ads->ShowRewardedAd("cash", reward)) {
        cash->text = std::to_string(reward);
        popupGetReward->set_active(true);
    } else {
        popupRewardNotAvailble->set_active(true);
    }
    popupViewAddsConfirmation->set_active(false);
}

void FreeCash::btnClosePopup() { game_object().set_active(false); }

void FreeCash::reflect(TypeBuilder<FreeCash>& t) {
    t.field("reward", &FreeCash::reward)
        .field("popupGetReward", &FreeCash::popupGetReward)
        .field("popupRewardNotAvailble", &FreeCash::popupRewardNotAvailble)
        .field("popupViewAddsConfirmation", &FreeCash::popupViewAddsConfirmation)
        .field("cash", &FreeCash::cash)
        .op("btnViewAdd", &FreeCash::btnViewAdd)
        .op("btnClosePopup", &FreeCash::btnClosePopup);
}
GS_REGISTER(FreeCash)

}  // namespace gs
