/*
 * Quits the app or hides the popup on its two buttons, and passes the description settings to the
 * shared menu helper whenever the popup is enabled, so a reopened popup goes through it again.
 */
#include "frontend/popupExit.h"

#include "frontend/MenuSupport.h"
#include "platform/app.h"

namespace gs {

void popupExit::btnYes() { app::quit(); }
void popupExit::btnNo() { game_object().set_active(false); }

void popupExit::on_enable() { menu::random_description(descritions, showRandomDescriptions, descriptionText, *this); }

void popupExit::reflect(TypeBuilder<popupExit>& t) {
    t.field("descritions", &popupExit::descritions)
        .field("showRandomDescriptions", &popupExit::showRandomDescriptions)
        .field("descriptionText", &popupExit::descriptionText)
        .op("btnYes", &popupExit::btnYes)
        .op("btnNo", &popupExit::btnNo);
}
GS_REGISTER(popupExit)

}  // namespace gs
