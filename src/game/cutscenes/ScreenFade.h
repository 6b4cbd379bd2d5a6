#pragma once
// The full-screen fade across a hand-over between shots. Whoever starts the hand-over shows the
// panel; the fade brings its image up from clear, holds it opaque while the shot changes under it,
// takes it down again and hides the panel, so nothing is left covering the screen. It never takes
// a pointer press: the buttons of the panels behind it keep working.
#include "platform/reflect.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace gs {

class ScreenFade : public Component {
public:
    // Seconds of game time, so a paused game holds the fade where it is.
    float fadeIn = 0.75f;
    float hold = 0.3f;
    float fadeOut = 0.15f;

    void awake() override;
    void on_enable() override;
    void update();
    /// How far the image is up: 0 clear, 1 at its full alpha.
    float opacity() const { return opacity_; }

    static void reflect(TypeBuilder<ScreenFade>& t);

private:
    void apply(float opacity);

    Ref<Image> image_;
    float full_alpha_ = 1;
    float opacity_ = 0;
    Ticks shown_at_ = 0;
};

}  // namespace gs
