/*
 * Applies device settings when a scene starts and restarts particle effects on a key. The frame
 * rate, sleep timeout and camera aspect are each set once from awake or start. The drag threshold
 * is scaled from a reference density to the screen's by pixel_drag_for, which returns nothing when
 * no number results, and the old threshold then stays. The effect button silences its effects in
 * start and replays them only after all have ended.
 */
#include "game/controls/Tuning.h"

#include <climits>
#include <cmath>

#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace gs {

namespace {
constexpr float kPortraitAspect = 9.0f / 16.0f;  // width over height, on purpose: a phone held upright
}

void limitFramerate::awake() { time::set_target_frame_rate(fps); }

void limitFramerate::reflect(TypeBuilder<limitFramerate>& t) { t.field("fps", &limitFramerate::fps); }
GS_REGISTER(limitFramerate)

void multiRez::awake() { time::set_sleep_timeout(time::kNeverSleep); }

void multiRez::start() {
    if (Camera* cam = render::main_camera()) cam->aspect = kPortraitAspect;
    else log::warning("multiRez on ", game_object().path(), ": no main camera to set the aspect of");
}
GS_REGISTER(multiRez)

std::optional<int> pixel_drag_for(float reference_pixels, int reference_dpi, float dpi) {
    // For example, 5 pixels at a reference of 100 dpi become 16 on a 320 dpi screen.
    float px = reference_pixels * (dpi / static_cast<float>(reference_dpi));
    // Zero over zero, or zero times infinity, ends up here. The test must come first, since NaN
    // fails both comparisons below and would reach the cast.
    if (std::isnan(px)) return std::nullopt;
    // The default rounding mode rounds halves to the even neighbour (12.5 to 12, 13.5 to 14).
    double r = std::nearbyint(static_cast<double>(px));
    // Checked before the cast, because converting a double outside int's range is undefined. A
    // reference density of 0 with positive other values gives infinity and so ends at INT_MAX.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= 0) return 0;
    return static_cast<int>(r);
}

void uiSCrollerAdjustment::awake() {
    if (runOnAwake) UpdatePixelDrag(app::screen_dpi());
}

void uiSCrollerAdjustment::UpdatePixelDrag(float screenDpi) {
    // The event system is only tested for being assigned; the threshold is set through ui and not
    // on this object.
    if (!eventSystem) {
        log::warning(
            "Trying to set pixel drag for adapting to screen dpi, but there is no event system assigned to "
            "the script (",
            game_object().path(), ":uiSCrollerAdjustment)");
        return;
    }
    std::optional<int> px = pixel_drag_for(referencePixelDrag, referenceDPI, screenDpi);
    if (!px) {
        log::warning("uiSCrollerAdjustment on ", game_object().path(), ": screen density ", screenDpi,
                     " gives no drag threshold; it stays at ", ui::drag_threshold());
        return;
    }
    ui::set_drag_threshold(*px);
}

void uiSCrollerAdjustment::reflect(TypeBuilder<uiSCrollerAdjustment>& t) {
    t.field("eventSystem", &uiSCrollerAdjustment::eventSystem)
        .field("referenceDPI", &uiSCrollerAdjustment::referenceDPI)
        .field("referencePixelDrag", &uiSCrollerAdjustment::referencePixelDrag)
        .field("runOnAwake", &uiSCrollerAdjustment::runOnAwake)
        .op("UpdatePixelDrag", &uiSCrollerAdjustment::UpdatePixelDrag);
}
GS_REGISTER(uiSCrollerAdjustment)

void magicEffectButton::start() {
    auto* own = game_object().get_component<ParticleSystem>();
    // Replaces any earlier reference with the system on this same object. Without one, ps stays
    // empty and offOnButton only warns.
    ps = own ? Ref<ParticleSystem>(own) : Ref<ParticleSystem>();
    if (!own) return;
    for (ParticleSystem* p : game_object().get_components_in_children<ParticleSystem>(true)) {
        // Stopping ends the emission; clearing also removes the particles already out.
        p->stop();
        p->clear();
    }
}

void magicEffectButton::update() {
    // An empty name means no key, which leaves offOnButton to be called as an op.
    if (!button.empty() && input::key_down(button)) offOnButton();
}

void magicEffectButton::offOnButton() {
    ParticleSystem* root = ps.get();
    if (!root) {
        log::warning("magicEffectButton on ", game_object().path(), " has no particle system to restart");
        return;
    }
    // One system still alive is enough to ignore the press, so a running effect is never cut
    // short.
    for (ParticleSystem* p : root->game_object().get_components_in_children<ParticleSystem>(true))
        if (p->is_alive()) return;
    GameObject& self = game_object();
    // The object is switched off and on to count as newly activated; the loop after it plays only
    // systems marked playOnAwake.
    self.set_active(false);
    self.set_active(true);
    // A fresh activation starts the effects that play on their own, as their first one did.
    for (ParticleSystem* p : self.get_components_in_children<ParticleSystem>(true))
        if (p->playOnAwake) p->play();
}

void magicEffectButton::reflect(TypeBuilder<magicEffectButton>& t) {
    t.field("button", &magicEffectButton::button)
        .state("ps", &magicEffectButton::ps)
        .op("offOnButton", &magicEffectButton::offOnButton);
}
GS_REGISTER(magicEffectButton)

void TagSelectorExample::reflect(TypeBuilder<TagSelectorExample>& t) {
    // Both tag filters are only exposed as fields; the class has no behaviour here.
    t.field("TagFilter", &TagSelectorExample::TagFilter).field("TagFilterArray", &TagSelectorExample::TagFilterArray);
}
GS_REGISTER(TagSelectorExample)

}  // namespace gs
