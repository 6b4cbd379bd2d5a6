#include "game/mission/Scenery.h"

#include "platform/scene.h"

namespace gs {

namespace {
constexpr float kGrowTime = 10;  // seconds from a sapling's first frame to its final tree
}

void TreeGrow::start() { invoke("Replace", kGrowTime); }

void TreeGrow::Replace() {
    GameObject* tree = Tree.get();
    if (!tree) return;
    tree->set_active(true);
    scene::destroy(&game_object());
}

void TreeGrow::reflect(TypeBuilder<TreeGrow>& t) { t.field("Tree", &TreeGrow::Tree).op("Replace", &TreeGrow::Replace); }
GS_REGISTER(TreeGrow)

// Start runs once per component, so an object shown again later stays visible.
void DisAbleTrees::start() { game_object().set_active(false); }
GS_REGISTER(DisAbleTrees)

void selfDestroy::on_enable() { scene::destroy(&game_object(), delayInSecond); }

void selfDestroy::reflect(TypeBuilder<selfDestroy>& t) { t.field("delayInSecond", &selfDestroy::delayInSecond); }
GS_REGISTER(selfDestroy)

}  // namespace gs
