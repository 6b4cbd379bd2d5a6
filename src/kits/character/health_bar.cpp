// The health bar display, over buildings and the monster.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

namespace {
// Class-wide, yet safe across engines: a new engine's handles never match an old one's.
Ref<HealthBar> g_health_bar;
}  // namespace

HealthBar* HealthBar::instance() { return g_health_bar.get(); }
void HealthBar::awake() { g_health_bar = Ref<HealthBar>(this); }
void HealthBar::on_destroy() {
    if (g_health_bar.get() == this) g_health_bar = {};
}

void HealthBar::late_update() {
    GameObject* t = target.get();
    Component* f = fill.get();
    if (!t || !f || !type_is(f->type(), type_of<Image>())) return;
    auto* health = t->get_component<CharacterHealth>();
    if (!health || health->maxHealth <= 0) return;
    // A pickup may push health past the maximum for a frame; the bar never overfills.
    static_cast<Image*>(f)->fillAmount = std::clamp(health->currentHealth / health->maxHealth, 0.0f, 1.0f);
}

void HealthBar::reflect(TypeBuilder<HealthBar>& t) {
    t.field("target", &HealthBar::target).field("fill", &HealthBar::fill);
}
GS_REGISTER(HealthBar)

}  // namespace gs
