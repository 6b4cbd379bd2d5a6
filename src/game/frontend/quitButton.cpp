/*
 * Exposes the app's quit call as an operation that scenes can bind.
 */
#include "game/frontend/quitButton.h"

#include "platform/app.h"

namespace gs {

void quitButton::quit() { app::quit(); }

void quitButton::reflect(TypeBuilder<quitButton>& t) { t.op("quit", &quitButton::quit); }
GS_REGISTER(quitButton)

}  // namespace gs
