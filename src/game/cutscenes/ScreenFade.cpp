#include "game/cutscenes/ScreenFade.h"

#include <algorithm>

#include "platform/log.h"

namespace gs {

namespace {
// A day: longer is no fade, and the three lengths' ticks must add up without overflowing.
constexpr float kLongest = 86400;
Ticks length(float seconds) { return to_ticks(std::clamp(seconds, 0.0f, kLongest)); }
}  // namespace

void ScreenFade::awake() {
    image_ = Ref<Image>(game_object().get_component<Image>());
    if (Image* image = image_.get()) {
        full_alpha_ = image->color.a;
        image->raycastTarget = false;
    } else {
        log::warning("ScreenFade ", game_object().path(), ": no Image to fade");
    }
}

void ScreenFade::on_enable() {
    shown_at_ = time::ticks();
    // Set before anything is drawn: the panel's stored alpha is the opaque one.
    apply(fadeIn > 0 ? 0.0f : 1.0f);
}

void ScreenFade::update() {
    // In ticks, each duration at its decimal value: in float seconds 0.75 + 0.3 + 0.15 is a hair
    // over 1.2, and the panel would outlive the hand-back that takes it away at 1.2 s.
    const Ticks t = time::ticks() - shown_at_;
    const Ticks in = length(fadeIn);
    const Ticks held = in + length(hold);
    const Ticks out = length(fadeOut);
    if (t < in) {
        apply(static_cast<float>(static_cast<double>(t) / static_cast<double>(in)));
    } else if (t < held) {
        apply(1);
    } else if (t < held + out) {
        apply(static_cast<float>(1 - static_cast<double>(t - held) / static_cast<double>(out)));
    } else {
        apply(0);
        game_object().set_active(false);
    }
}

void ScreenFade::apply(float opacity) {
    opacity_ = opacity;
    if (Image* image = image_.get()) image->color.a = full_alpha_ * opacity;
}

void ScreenFade::reflect(TypeBuilder<ScreenFade>& t) {
    t.field("fadeIn", &ScreenFade::fadeIn)
        .field("hold", &ScreenFade::hold)
        .field("fadeOut", &ScreenFade::fadeOut)
        .property("opacity", &ScreenFade::opacity);
}
GS_REGISTER(ScreenFade)

}  // namespace gs
