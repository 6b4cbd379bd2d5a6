// The pixel-dispersal kit. An effect is a timeline measured from the moment the component was
// enabled: particle bursts at a fixed interval, and one or two "parts" that fade the targets out or
// in. Each part lasts fadingDelay + fadingDuration; an instant part switches the targets at its
// start and a gradual one moves their colour alpha across its last fadingDuration. The targets'
// look is a pure function of the time into the effect, so a long frame that skips across a part
// still leaves them as the timeline says, and a restart needs no state beyond the time origin.
#include "kits/dispersal/dispersal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"

namespace gs {

namespace {

// Durations are clamped so that the sum of a whole out-in timeline cannot overflow.
constexpr Ticks kMaxDuration = INT64_MAX / 16;
constexpr int kParticlesPerBurst = 8;
// A runaway multiplier or a tiny interval must not turn one frame into millions of particles.
constexpr int64_t kMaxParticlesPerFrame = 100000;

Ticks duration(float seconds) { return std::clamp<Ticks>(to_ticks(seconds), 0, kMaxDuration); }

enum class Direction { Out, In };

struct Part {
    Direction direction;
    Ticks start;
};

// What the targets look like at one moment; unset members are left as they are.
struct Look {
    std::optional<bool> shown;
    std::optional<float> alpha;
    bool substitute = false;
};

struct Timeline {
    bool instant = false;
    Ticks delay = 0, fade = 0, part_length = 0, end = 0;
    Part parts[2]{};
    int part_count = 0;

    explicit Timeline(const PixelDispersal& d) {
        const int mode = static_cast<int>(d.fadingMode);
        delay = duration(d.fadingDelay);
        fade = duration(d.fadingDuration);
        part_length = delay + fade;
        const bool known = mode >= 1 && mode <= 12;
        instant = known && (mode - 1) % 4 == 0;
        if (mode >= 1 && mode <= 4) {
            parts[part_count++] = {Direction::Out, 0};
        } else if (mode >= 5 && mode <= 8) {
            parts[part_count++] = {Direction::In, 0};
        } else if (mode >= 9 && mode <= 12) {
            parts[part_count++] = {Direction::Out, 0};
            parts[part_count++] = {Direction::In, part_length + duration(d.outInDuration)};
        }
        // A mode that fades nothing (0, or a value the kit does not know) still runs its particles
        // for the length of one part.
        end = part_count ? parts[part_count - 1].start + part_length : part_length;
    }

    Look final_look(Direction dir) const {
        if (dir == Direction::In) return {true, 1.0f, false};
        if (instant) return {false, std::nullopt, false};
        return {false, 0.0f, false};
    }

    /// Whether the part under way at t gathers its targets in.
    bool gathers_at(Ticks t) const {
        if (part_count == 0) return false;
        int p = part_count - 1;
        while (p > 0 && t < parts[p].start) --p;
        return parts[p].direction == Direction::In;
    }

    Look at(Ticks t) const {
        if (part_count == 0) return {};
        int p = part_count - 1;
        while (p > 0 && t < parts[p].start) --p;
        const Part& part = parts[p];
        const Ticks rel = t - part.start;
        Look look;
        if (instant || rel >= part_length) {
            look = final_look(part.direction);
        } else if (rel < delay) {
            // Before a part's fade the targets keep what the previous part left.
            return p == 0 ? Look{} : final_look(parts[p - 1].direction);
        } else {
            float progress = fade > 0 ? static_cast<float>(static_cast<double>(rel - delay) / fade) : 1.0f;
            if (part.direction == Direction::Out) look.alpha = 1.0f - progress;
            else look = {true, progress, false};
        }
        look.substitute = true;
        return look;
    }
};

void apply(PixelDispersal& d, const Look& look) {
    for (size_t i = 0; i < d.targets.size(); ++i) {
        GameObject* target = d.targets[i].get();
        Renderer* renderer = target ? target->get_component<Renderer>() : nullptr;
        if (!renderer) continue;
        if (look.substitute && i < d.materialSubstitutes.size() && !d.materialSubstitutes[i].empty())
            renderer->material = d.materialSubstitutes[i];
        if (look.shown) renderer->set_enabled(*look.shown);
        if (look.alpha) renderer->color.a = *look.alpha;
    }
}

// The particles leave (or gather into) the targets themselves, in their colours, so the effect
// shows where the targets stand; with no target to fill they come from the emitter.
void emit_over_targets(const PixelDispersal& d, ParticleSystem& source, int n, bool gather) {
    struct Spot {
        Vec3 centre, half;
        Color color;
    };
    std::vector<Spot> spots;
    for (const Ref<GameObject>& t : d.targets) {
        const Renderer* r = t ? t->get_component<Renderer>() : nullptr;
        Spot s;
        if (!r || !render::model_world_box(*r, s.centre, s.half)) continue;
        s.color = r->color;
        s.color.a = 1;
        spots.push_back(s);
    }
    if (spots.empty()) {
        source.emit(n);
        return;
    }
    const int each = n / static_cast<int>(spots.size()), rest = n % static_cast<int>(spots.size());
    for (size_t i = 0; i < spots.size(); ++i)
        source.emit_from(each + (static_cast<int>(i) < rest ? 1 : 0), spots[i].centre, spots[i].half, spots[i].color,
                         gather);
}

int burst_size(float multiplier) {
    double n = std::round(static_cast<double>(kParticlesPerBurst) * multiplier);
    if (!(n >= 1)) return 1;  // also catches NaN
    return static_cast<int>(std::min(n, static_cast<double>(kMaxParticlesPerFrame)));
}

}  // namespace

void PixelDispersal::on_enable() {
    running_ = true;
    emitted_ = 0;
    started_ = static_cast<double>(time::ticks());
    next_burst_ = started_;
    if (ParticleSystem* source = particleSource.get()) source->play();
    log::info("Dispersal ", game_object().path(), " started in mode ", static_cast<int>(fadingMode));
    play_clip();
    // An instant fade must not wait for the first update.
    apply(*this, Timeline(*this).at(0));
}

void PixelDispersal::play_clip() {
    if (audioClip.empty()) return;
    AudioSource* voice = voice_.get();
    if (!voice) {
        voice = game_object().add_component<AudioSource>();
        // Placed where the effect is, heard at full strength from the third-person camera's
        // distance and fading beyond.
        voice->spatialBlend = 1;
        voice->minDistance = 20;
        voice_ = Ref<AudioSource>(voice);
    }
    voice->clip = audioClip;
    voice->play();
}

void PixelDispersal::on_disable() {
    if (!running_) return;
    running_ = false;
    if (ParticleSystem* source = particleSource.get()) source->stop();
}

void PixelDispersal::update() {
    if (!running_) return;
    const Ticks origin = static_cast<Ticks>(started_);
    const Ticks now = time::ticks();
    const Ticks elapsed = now - origin;
    Timeline timeline(*this);

    // Bursts fall at origin + k * interval for k >= 0, those before the end of the effect; the
    // first is sent even by an effect with no length.
    const Ticks interval = std::min(to_ticks(executionInterval), kMaxDuration);
    const Ticks next = static_cast<Ticks>(next_burst_);
    int64_t bursts = 0;
    if (interval <= 0) {
        // No usable interval: one burst a frame keeps the effect visible without spinning.
        if (elapsed < timeline.end || emitted_ == 0) bursts = 1;
    } else if (now >= next) {
        const int64_t first = (next - origin) / interval;
        int64_t last = elapsed / interval;
        if (timeline.end > 0) last = std::min(last, (timeline.end - 1) / interval);
        else last = 0;
        if (last >= first) {
            bursts = last - first + 1;
            next_burst_ = static_cast<double>(origin + (last + 1) * interval);
        } else {
            next_burst_ = static_cast<double>(origin + first * interval);
        }
    }
    if (bursts > 0) {
        if (ParticleSystem* source = particleSource.get()) {
            const int64_t n = std::min(
                {bursts * burst_size(maxParticleMultiplier), kMaxParticlesPerFrame, int64_t{INT32_MAX} - emitted_});
            emit_over_targets(*this, *source, static_cast<int>(n),
                              timeline.gathers_at(std::min(elapsed, timeline.end)));
            emitted_ += static_cast<int>(n);
        }
    }

    const bool done = elapsed >= timeline.end;
    apply(*this, timeline.at(std::min(elapsed, timeline.end)));
    if (done) {
        running_ = false;
        if (ParticleSystem* source = particleSource.get()) source->stop();
    }
}

void PixelDispersal::reflect(TypeBuilder<PixelDispersal>& t) {
    t.field("targets", &PixelDispersal::targets)
        .field("materialSubstitutes", &PixelDispersal::materialSubstitutes)
        .field("particleSource", &PixelDispersal::particleSource)
        .field("maxParticleMultiplier", &PixelDispersal::maxParticleMultiplier)
        .field("fadingMode", &PixelDispersal::fadingMode)
        .field("executionInterval", &PixelDispersal::executionInterval)
        .field("fadingDelay", &PixelDispersal::fadingDelay)
        .field("fadingDuration", &PixelDispersal::fadingDuration)
        .field("outInDuration", &PixelDispersal::outInDuration)
        .field("audioClip", &PixelDispersal::audioClip)
        .property("isRunning", &PixelDispersal::is_running)
        .property("particlesEmitted", &PixelDispersal::particles_emitted);
}
GS_REGISTER(PixelDispersal)

}  // namespace gs
