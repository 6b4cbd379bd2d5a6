#include "game/frontend/_MoreGames.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"

namespace gs {

void _MoreGames::btnYes() {
    // Without the ad service there is no page to open, and the popup stays for the player to close.
    AdMenuRole* links = menu::ad_links();
    if (!links) return;
    app::open_url(links->more_games_link());
    game_object().set_active(false);
}

void _MoreGames::reflect(TypeBuilder<_MoreGames>& t) {
    reflect_popup(t);
    t.op("btnYes", &_MoreGames::btnYes);
}
GS_REGISTER(_MoreGames)

}  // namespace gs
