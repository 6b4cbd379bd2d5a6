#include "game/frontend/PrivacyPolicy.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"

namespace gs {

void PrivacyPolicy::btnYes() {
    // Without the ad service there is no page to open, and the popup stays for the player to close.
    AdMenuRole* links = menu::ad_links();
    if (!links) return;
    app::open_url(links->privacy_policy_link());
    game_object().set_active(false);
}

void PrivacyPolicy::reflect(TypeBuilder<PrivacyPolicy>& t) {
    reflect_popup(t);
    t.op("btnYes", &PrivacyPolicy::btnYes);
}
GS_REGISTER(PrivacyPolicy)

}  // namespace gs
