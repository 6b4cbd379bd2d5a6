#pragma once
// The destruction kit: breaks an object into fragments that fly apart, settle and fade away, with a
// flash and a puff of smoke where it stood; lights up what is struck; fades effects out.
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs::destruction {

/// Explodes `obj` at once: its renderer is hidden, its colliders stop blocking, fragments of its
/// size fly apart under physics, come to rest and fade out a few seconds later, and a flash with a
/// cloud of smoke fills its place. The object itself stays (inactive renderers, disabled
/// colliders) so that references to it remain valid. The one place an explosion happens.
void explode(GameObject& obj);

/// Lights `obj`'s renderers up towards white for a moment, then gives them back their colour (a
/// struck building). Flashing again while it flashes starts the moment over.
void flash(GameObject& obj);

}  // namespace gs::destruction

namespace gs {

/// Keeps a struck object lit for a moment; added by destruction::flash.
class HitFlash : public Component {
public:
    float duration = 0.15f;  // seconds
    bool is_flashing() const { return flashing_; }
    void begin();
    /// Ends the flash now: the renderers have their own colours back.
    void end();
    void update();
    void on_disable() override;
    static void reflect(TypeBuilder<HitFlash>& t);

private:
    struct Kept {
        Ref<Component> renderer;
        Color color;
    };
    std::vector<Kept> kept_;
    double started_ = 0;
    bool flashing_ = false;
};

/// Fades its object's renderer from its own colour to clear over `duration` from each time it is
/// enabled (a blast's flash, a shock wave, a fragment at the end of its life), after `delay`.
class FadeOut : public Component {
public:
    float delay = 0;     // seconds before the fade begins
    float duration = 1;  // seconds the fade takes
    float endAlpha = 0;  // share of its alpha left at the end
    void on_enable() override;
    void on_disable() override;
    void update();
    static void reflect(TypeBuilder<FadeOut>& t);

private:
    Ref<Component> renderer_;
    Color color_{};
    double started_ = 0;
    bool kept_ = false;
};

}  // namespace gs
