#pragma once
// The pixel-dispersal kit: breaks its target objects into particles ("out") or gathers them back
// ("in"), in one of thirteen fading modes. Disabling the component ends its effect; enabling it
// starts the effect anew with the current settings.
#include <array>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/reflect.h"
#include "platform/render.h"

namespace gs {

/// The kit's fading modes; 5 to 8 are the "in" group, 9 to 12 go out and come back in.
enum class FadingMode : int {
    none = 0,
    outInstantly = 1,
    outByTransparencyTintColor = 2,
    outByTransparencyColor = 3,
    outByCutoff = 4,
    inInstantly = 5,
    inByTransparencyTintColor = 6,
    inByTransparencyColor = 7,
    inByCutoff = 8,
    outInInstantly = 9,
    outInByTransparencyTintColor = 10,
    outInByTransparencyColor = 11,
    outInByCutoff = 12,
};

/// Scene files and scenarios name the modes.
constexpr std::array<EnumMember, 13> enum_members(FadingMode) {
    using enum FadingMode;
    return {{GS_ENUM_MEMBER(none), GS_ENUM_MEMBER(outInstantly), GS_ENUM_MEMBER(outByTransparencyTintColor),
             GS_ENUM_MEMBER(outByTransparencyColor), GS_ENUM_MEMBER(outByCutoff), GS_ENUM_MEMBER(inInstantly),
             GS_ENUM_MEMBER(inByTransparencyTintColor), GS_ENUM_MEMBER(inByTransparencyColor),
             GS_ENUM_MEMBER(inByCutoff), GS_ENUM_MEMBER(outInInstantly), GS_ENUM_MEMBER(outInByTransparencyTintColor),
             GS_ENUM_MEMBER(outInByTransparencyColor), GS_ENUM_MEMBER(outInByCutoff)}};
}

/// Whether a mode gathers its targets in (5 to 8): they must stay hidden until the effect shows them.
constexpr bool is_in_mode(FadingMode m) { return m >= FadingMode::inInstantly && m <= FadingMode::inByCutoff; }
/// Whether the kit knows the mode (0 to 12); other values can only come from code.
constexpr bool is_known_mode(FadingMode m) { return m >= FadingMode::none && m <= FadingMode::outInByCutoff; }

class PixelDispersal : public Component {
public:
    /// Objects whose renderers the effect fades; one substitute-material slot each.
    std::vector<Ref<GameObject>> targets;
    std::vector<std::string> materialSubstitutes;
    /// Where particles are emitted from.
    Ref<ParticleSystem> particleSource;
    float maxParticleMultiplier = 1;
    FadingMode fadingMode = FadingMode::outInstantly;
    float executionInterval = 0.02f;  // seconds between particle bursts
    float fadingDelay = 0;            // seconds from the start to the fade
    float fadingDuration = 1;         // seconds the fade takes
    float outInDuration = 1;          // seconds between out and in for the out-in modes
    /// Played from the component's object as each effect starts (nothing when empty).
    std::string audioClip;

    void on_enable() override;
    void on_disable() override;
    void update();
    /// Whether an effect runs (started by enabling, over when its fades are done).
    bool is_running() const { return running_; }
    /// Particles emitted by the current effect so far.
    int particles_emitted() const { return emitted_; }
    static void reflect(TypeBuilder<PixelDispersal>& t);

private:
    void play_clip();

    Ref<AudioSource> voice_;  // made at the first effect with a clip
    bool running_ = false;
    int emitted_ = 0;
    double started_ = 0;
    double next_burst_ = 0;
};

}  // namespace gs
