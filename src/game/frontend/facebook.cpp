#include "game/frontend/facebook.h"

#include "game/frontend/MenuSupport.h"
#include "game/frontend/SocialLinks.h"

namespace gs {

void facebook::btnYes() {
    game_object().set_active(false);
    FacebookClick();
}

void facebook::FacebookClick() {
    // The page id is the ad service's setting: without the service there is no page to open.
    AdMenuRole* links = menu::ad_links();
    if (!links) return;
    social::open_page(links->facebook_link());
}

bool facebook::checkPackageAppIsPresent(const std::string& package) { return social::package_present(package); }

void facebook::reflect(TypeBuilder<facebook>& t) {
    reflect_popup(t);
    t.op("btnYes", &facebook::btnYes).op("FacebookClick", &facebook::FacebookClick);
}
GS_REGISTER(facebook)

}  // namespace gs
