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
    if (edge_ > 0) show_edges(0);
}

namespace {
constexpr float kFlushFade = 1.4f;  // 1/s: a hit's wash is gone in well under a second
constexpr float kPulseRate = 1.4f;  // beats per second at low health
}  // namespace

void HealthBar::show_edges(float strength) {
    edge_ = std::clamp(strength, 0.0f, 1.0f);
    Color c = hurtColor;
    c.a *= edge_;
    render::set_screen_edge_tint(c);
}

void HealthBar::on_disable() {
    // Nobody is hurt once the bar is gone (a menu, a cutscene).
    if (edge_ > 0) show_edges(0);
    // The type is checked before the cast: a fill that is some other graphic is left as it is.
    if (Component* f = fill.get(); f && fill_kept_ && type_is(f->type(), type_of<Image>()))
        static_cast<Image*>(f)->color = fill_color_;
    pulsing_ = false;
}

void HealthBar::late_update() {
    GameObject* t = target.get();
    auto* health = t ? t->get_component<CharacterHealth>() : nullptr;
    if (!health || health->maxHealth <= 0) {
        if (edge_ > 0) show_edges(0);
        return;
    }
    const float current = health->currentHealth, maximum = health->maxHealth;
    // A revive hands the bar a new target at full health: that is no hit.
    if (watched_.get() != t) {
        watched_ = Ref<GameObject>(t);
        last_ = current;
    }
    if (current < last_) flush_ = std::min(1.0f, flush_ + 0.35f + 4 * (last_ - current) / maximum);
    last_ = current;
    // In real time: a paused game does not hold a hit's wash on the screen, and a low monster's
    // warning keeps beating under the pause panel.
    flush_ = std::max(0.0f, flush_ - kFlushFade * time::unscaled_delta());
    pulsing_ = current > 0 && current < lowHealth * maximum;
    float beat = pulsing_ ? 0.5f + 0.5f * std::sin(static_cast<float>(time::real_now()) * 6.2831853f * kPulseRate) : 0;
    float strength = std::max(flush_, pulsing_ ? 0.25f + 0.4f * beat : 0.0f);
    if (strength > 0 || edge_ > 0) show_edges(strength);

    Component* f = fill.get();
    if (!f || !type_is(f->type(), type_of<Image>())) return;
    auto* img = static_cast<Image*>(f);
    // A pickup may push health past the maximum for a frame; the bar never overfills.
    img->fillAmount = std::clamp(current / maximum, 0.0f, 1.0f);
    if (!fill_kept_) {
        fill_color_ = img->color;
        fill_kept_ = true;
    }
    // Low: the fill beats towards a hot white; otherwise it keeps its own colour.
    float glow = pulsing_ ? 0.6f * beat : 0;
    img->color = {fill_color_.r + (1 - fill_color_.r) * glow, fill_color_.g + (0.9f - fill_color_.g) * glow,
                  fill_color_.b + (0.8f - fill_color_.b) * glow, fill_color_.a};
}

void HealthBar::reflect(TypeBuilder<HealthBar>& t) {
    t.field("target", &HealthBar::target)
        .field("fill", &HealthBar::fill)
        .field("hurtColor", &HealthBar::hurtColor)
        .field("lowHealth", &HealthBar::lowHealth)
        .property("edgeStrength", &HealthBar::edge_strength)
        .property("isPulsing", &HealthBar::is_pulsing);
}
GS_REGISTER(HealthBar)

}  // namespace gs
