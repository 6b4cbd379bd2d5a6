/*
 * Each enabling hides the whole list of tiles and then switches one random entry back on, so the
 * previous pick never lingers beside the new one.
 */
#include "game/frontend/QuitGame_Manager.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/random.h"

namespace gs {

void QuitGame_Manager::on_enable() {
    for (const Ref<GameObject>& tile : Games) menu::show(tile, false, *this, "Games");
    if (Games.empty()) {
        log::warning("QuitGame_Manager at ", game_object().path(), ": Games is empty; no tile to show");
        return;
    }
    // The same tile may come up twice running; an unset entry can be drawn too, which leaves no
    // tile showing and logs a warning.
    menu::show(Games[static_cast<size_t>(random::range(0, static_cast<int>(Games.size())))], true, *this, "Games");
}

void QuitGame_Manager::OpenLink(std::string url) { app::open_url(url); }

void QuitGame_Manager::reflect(TypeBuilder<QuitGame_Manager>& t) {
    t.field("Games", &QuitGame_Manager::Games).op("OpenLink", &QuitGame_Manager::OpenLink);
}
GS_REGISTER(QuitGame_Manager)

}  // namespace gs
