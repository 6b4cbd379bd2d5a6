/*
 * Chooses the description when the popup is enabled and closes it by deactivating its own object.
 */
#include "game/frontend/DescribedPopup.h"

#include "game/frontend/MenuSupport.h"

namespace gs {

void DescribedPopup::on_enable() {
    menu::random_description(descritions, showRandomDescriptions, descriptionText, *this);
}
void DescribedPopup::btnNo() { game_object().set_active(false); }

}  // namespace gs
