/*
 * Forwards the button's click and the package query to the shared social helpers; the component
 * itself contributes only the page id.
 */
#include "game/frontend/FacebookPage.h"

#include "game/frontend/SocialLinks.h"

namespace gs {

void FacebookPage::ButtonClick() { social::open_page(pageId); }

bool FacebookPage::checkPackageAppIsPresent(const std::string& package) { return social::package_present(package); }

void FacebookPage::reflect(TypeBuilder<FacebookPage>& t) {
    t.field("pageId", &FacebookPage::pageId).op("ButtonClick", &FacebookPage::ButtonClick);
}
GS_REGISTER(FacebookPage)

}  // namespace gs
