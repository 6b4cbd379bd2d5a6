// The health pickup in reach and the pickup button.
#include "game/mission/GameManager.h"
#include "platform/scene.h"

namespace gs {

void GameManager::FindHealth(Ref<GameObject> name, float health) {
    TempGameobject = name;
    TempHealth = health;
}

void GameManager::AddHealth() {
    if (GameObject* pickup = TempGameobject.get()) {
        PickUpSource->play();
        scene::destroy(pickup);
    }
    PickUPButton->set_active(false);
    // Stored as the sum: the kit's per-frame step brings it back within the maximum.
    Character_Health->currentHealth = Character_Health->currentHealth + TempHealth;
}

void GameManager::reflect_pickups(TypeBuilder<GameManager>& t) { t.op("AddHealth", &GameManager::AddHealth); }

}  // namespace gs
