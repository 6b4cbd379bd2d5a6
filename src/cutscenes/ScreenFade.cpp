/*
 * Fades an image in, holds it and fades it out, working the opacity out afresh each update from
 * the time since it was enabled. The alpha found in awake counts as full, on_enable restarts the
 * clock, and the object switches itself off at the end.
 */
#include "cutscenes/ScreenFade.h"

#include <algorithm>

#include "platform/log.h"

namespace gs {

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
    const double t = to_seconds(time::ticks() - shown_at_);
    const double in = std::max(0.0f, fadeIn), held = in + std::max(0.0f, hold), out = std::max(0.0f, fadeOut);
    // Strict comparisons skip a phase of zero length, so no division is by zero. With 0.5, 1 and
    // 0.5 seconds, t = 1.75 gives 1 - 0.25 / 0.5 = 0.5.
    if (t < in) {
        apply(static_cast<float>(t / in));
    } else if (t < held) {
        apply(1);
    } else if (t < held + out) {
        apply(static_cast<float>(1 - (t - held) / out));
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
