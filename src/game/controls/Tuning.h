#pragma once
// Start-up tuning of the display and the input system, and a key that restarts an effect.
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/render.h"

namespace gs {

/// Sets the application's target frame rate when created.
class limitFramerate : public Component {
public:
    int fps = 60;
    void awake() override;
    static void reflect(TypeBuilder<limitFramerate>& t);
};

/// Keeps the display lit, and draws the main camera at 9:16 (width over height 0.5625); the
/// window letterboxes that picture rather than stretching it.
class multiRez : public Component {
public:
    void awake() override;
    void start() override;
};

/// Sets the UI's drag threshold from the screen's pixel density, so a drag starts after the same
/// finger travel on every screen.
class uiSCrollerAdjustment : public Component {
public:
    void awake() override;
    /// Threshold = 8 pixels at 100 dpi, scaled with the density, rounded half to even.
    void UpdatePixelDrag(float screenDpi);
    static void reflect(TypeBuilder<uiSCrollerAdjustment>& t);

private:
    Ref<GameObject> eventSystem;  // the object whose UI event system this adjusts
    int referenceDPI = 100;
    float referencePixelDrag = 8;
    bool runOnAwake = true;
};

/// The drag threshold for `dpi` from a reference threshold at a reference density, rounded to the
/// nearest whole pixel with halves to the even one; nullopt when it is not a number.
std::optional<int> pixel_drag_for(float reference_pixels, int reference_dpi, float dpi);

/// A key that restarts the effect on its object once the effect has finished.
class magicEffectButton : public Component {
public:
    std::string button;  // key name
    void start() override;
    void update();
    void offOnButton();
    static void reflect(TypeBuilder<magicEffectButton>& t);

private:
    Ref<ParticleSystem> ps;
};

/// Tag names picked in the scene editor; nothing reads them at run time.
class TagSelectorExample : public Component {
public:
    std::string TagFilter;
    std::vector<std::string> TagFilterArray;
    static void reflect(TypeBuilder<TagSelectorExample>& t);
};

}  // namespace gs
