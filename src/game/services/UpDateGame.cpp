/*
 * Compares this build's version with the one DataConnector last stored, and shows the popup when
 * they differ.
 */
#include "game/services/UpDateGame.h"

#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace gs {

// Nothing stored falls back to the build itself, so no update is reported. The test is inequality,
// not order: build "1.2" with "1.3" stored gives true.
bool UpDateGame::isUpdateRequire() const {
    const std::string& build = app::version();
    const std::string stored = prefs::get_string("Version", build);
    return !stored.empty() && stored != build;
}

void UpDateGame::start() {
    scene::dont_destroy_on_load(&game_object());
    if (!isUpdateRequire()) return;
    if (GameObject* popup = upgradePopUp.get()) popup->set_active(true);
    else log::warning("UpDateGame: no update popup to show on ", game_object().path());
}

void UpDateGame::btnUpdate() { app::open_url(app::store_page()); }

// With restrictUpdate on, the popup stays open; otherwise closing it also destroys this object,
// which start() had kept across scene loads.
void UpDateGame::btnCancel() {
    if (restrictUpdate) return;
    if (GameObject* popup = upgradePopUp.get()) popup->set_active(false);
    scene::destroy(&game_object());
}

void UpDateGame::reflect(TypeBuilder<UpDateGame>& t) {
    t.field("upgradePopUp", &UpDateGame::upgradePopUp)
        .field("restrictUpdate", &UpDateGame::restrictUpdate)
        .property("isUpdateRequire", &UpDateGame::isUpdateRequire)
        .op("btnUpdate", &UpDateGame::btnUpdate)
        .op("btnCancel", &UpDateGame::btnCancel);
}
GS_REGISTER(UpDateGame)

}  // namespace gs
