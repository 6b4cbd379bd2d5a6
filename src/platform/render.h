#pragma once
// Rendering state that game code drives: renderers, animators, quality level, render settings.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace gs {

/// Draws its object's mesh; enabling and disabling shows and hides it.
class Renderer : public Component {
public:
    std::string mesh;
    std::string material;
    Color color{};
    static void reflect(TypeBuilder<Renderer>& t);
};

/// Animation state machine; the game only sets triggers and reads what was set.
class Animator : public Component {
public:
    std::string controller;
    void set_trigger(const std::string& name);
    /// Triggers set so far, oldest first.
    const std::vector<std::string>& triggers() const { return triggers_; }
    const std::string& last_trigger() const;
    static void reflect(TypeBuilder<Animator>& t);

private:
    std::vector<std::string> triggers_;
};

/// A particle emitter; the headless build keeps the count of live particles only.
class ParticleSystem : public Component {
public:
    float lifetime = 1.0f;  // seconds a particle lives
    bool playOnAwake = false;
    void play();
    void stop();
    /// Adds `n` particles now.
    void emit(int n);
    /// Playing, or particles still alive.
    bool is_alive() const;
    bool is_playing() const { return playing_; }
    int particle_count() const;
    void awake() override;
    static void reflect(TypeBuilder<ParticleSystem>& t);

private:
    bool playing_ = false;
    std::vector<double> deaths_;  // game time at which each live particle ends
};

namespace render {
/// Quality level index (0..3 here: low, low, medium, high).
int quality_level();
void set_quality_level(int level);
Color ambient_sky_color();
void set_ambient_sky_color(Color c);
/// Metres.
float fog_start_distance();
void set_fog_start_distance(float metres);
}  // namespace render

}  // namespace gs
