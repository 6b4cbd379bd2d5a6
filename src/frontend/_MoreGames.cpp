#include "frontend/_MoreGames.h"

#include "frontend/MenuSupport.h"
#include "platform/app.h"

namespace gs {

void _MoreGames::btnYes() {
    // Without the ad service there is no page to open, and the popup stays for the player to close.
    AdMenuRole* links = menu::ad_links();
    if (!links) return;
    app::open_url(links->more_games_link());
    game_object().set_active(false);
}
void _MoreGames::btnNo() { game_object().set_active(false); }

void _MoreGames::on_enable() { menu::random_description(descritions, showRandomDescriptions, descriptionText, *this); }

void _MoreGames::reflect(TypeBuilder<_MoreGames>& t) {
    t.field("descritions", &_MoreGames::descritions)
        .field("showRandomDescriptions", &_MoreGames::showRandomDescriptions)
        .field("descriptionText", &_MoreGames::descriptionText)
        .op("btnYes", &_MoreGames::btnYes)
        .op("btnNo", &_MoreGames::btnNo);
}
GS_REGISTER(_MoreGames)

}  // namespace gs
