/*
 * Resets the bar and the counter whenever the panel is enabled; each reference is checked
 * separately, so a missing one is logged and the other still reset.
 */
#include "game/frontend/Loading.h"

#include "platform/log.h"

namespace gs {

void Loading::on_enable() {
    if (Image* bar = loadingBar.get()) bar->fillAmount = 0;
    else log::warning("Loading at ", game_object().path(), ": loadingBar is not set");
    if (Text* counter = LoadingCounter.get()) counter->text = "0 %";
    else log::warning("Loading at ", game_object().path(), ": LoadingCounter is not set");
}

void Loading::reflect(TypeBuilder<Loading>& t) {
    t.field("loadingBar", &Loading::loadingBar).field("LoadingCounter", &Loading::LoadingCounter);
}
GS_REGISTER(Loading)

}  // namespace gs
