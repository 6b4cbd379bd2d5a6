/*
 * Ends the app on yes, and registers that operation alongside the entries shared through
 * reflect_popup.
 */
#include "game/frontend/popupExit.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"

namespace gs {

void popupExit::btnYes() { app::quit(); }

void popupExit::reflect(TypeBuilder<popupExit>& t) {
    reflect_popup(t);
    t.op("btnYes", &popupExit::btnYes);
}
GS_REGISTER(popupExit)

}  // namespace gs
