#pragma once
// Rendering state that game code drives: renderers, animators, quality level, render settings.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

/// A point of view the frame is drawn from. Of the enabled cameras on active objects the one of
/// the highest `depth` draws; among equals, the last one in scene order.
class Camera : public Component {
public:
    float fieldOfView = 60;                           // vertical, degrees
    float nearClipPlane = 0.3f, farClipPlane = 1000;  // metres
    float aspect = 0;                                 // width over height; 0 takes the screen's
    float depth = 0;
    static void reflect(TypeBuilder<Camera>& t);
};

/// Animation state machine; the game sets triggers (and the timings of what they play) and reads
/// what was set. The pose is worked out only when a frame is drawn: "Attack", "Roll" (the stomp),
/// "Hit" and "Die" play their actions from the moment they are set, a child tagged "effect" that
/// turns active plays the blast, and the walk and run follow how fast the object moves.
class Animator : public Component {
public:
    std::string controller;
    void set_trigger(const std::string& name);
    /// Triggers set so far, oldest first.
    const std::vector<std::string>& triggers() const { return triggers_; }
    const std::string& last_trigger() const;
    /// Game seconds when `name` was last set (or the blast began); negative when it never was.
    double trigger_time(const std::string& name) const;
    /// A named value the clips read ("AttackHitTime", "AttackLength": seconds).
    void set_float(const std::string& name, float value);
    float get_float(const std::string& name, float fallback = 0) const;
    /// Metres per second its object moves over the ground, smoothed.
    float ground_speed() const { return speed_; }
    /// Walk cycles (two steps each) covered so far: the distance walked over the stride.
    double cycles() const { return cycles_; }
    /// Keeps the speed and the distance walked; works out no pose.
    void update();
    static void reflect(TypeBuilder<Animator>& t);

private:
    void mark(const std::string& name);
    std::vector<std::string> triggers_;
    std::vector<std::pair<std::string, double>> started_;
    std::vector<std::pair<std::string, float>> floats_;
    Vec3 last_position_;
    bool placed_ = false;
    float speed_ = 0;
    double cycles_ = 0;
    Ref<GameObject> effect_;
    bool effect_searched_ = false, effect_was_active_ = false;
};

/// A particle emitter. Each particle is born at a place with a velocity and a colour drawn from the
/// emitter's own random sequence (never the game's), so drawing them changes nothing else.
class ParticleSystem : public Component {
public:
    float lifetime = 1.0f;  // seconds a particle lives
    bool playOnAwake = false;
    Color color{1, 0.8f, 0.4f, 1};
    float startSize = 0.3f;   // metres across
    float startSpeed = 3.0f;  // metres per second
    /// Seconds a play lasts before the emitter stops by itself; 0 plays until stopped.
    float duration = 0;
    /// Particles given off at once each time it starts playing.
    int burst = 0;
    /// Particles given off per second while playing (a flame, a plume of smoke). They are worked
    /// out from the emitter's place and the time when drawn, so a steady stream costs the game
    /// nothing per frame.
    float rate = 0;
    /// Metres around the emitter that streamed particles are born within.
    float radius = 0;
    /// Downward pull on the particles, m/s²; below 0 they rise, as flames and smoke do.
    float gravity = 2;
    /// Adds its light to what lies behind (flames, flashes, tracers) instead of covering it.
    bool additive = false;
    /// Size at the end of a particle's life, as a multiple of its size at birth.
    float endSize = 1;
    /// Multiplies the colour by the end of a particle's life (flame yellow going to red).
    Color endTint{1, 1, 1, 1};
    void play();
    /// Stops emitting; particles already out live their lifetime.
    void stop();
    /// Removes every particle at once.
    void clear();
    /// Adds `n` particles now at the emitter's own place, flying out at startSpeed.
    void emit(int n);
    /// Adds `n` particles now at `at` in `tint`, flying out at startSpeed (a muzzle's flash).
    void emit_at(Vec3 at, int n, Color tint);
    /// Adds a streak of particles from `from` to `to`, one every `spacing` metres, each drifting
    /// along it at startSpeed (a tracer).
    void emit_line(Vec3 from, Vec3 to, float spacing, Color tint);
    /// Adds `n` particles spread over the box `centre` ± `half_extent` in `tint`: flying out of it,
    /// or, with `gather`, flying in from around it to points inside it over their lifetime.
    void emit_from(int n, Vec3 centre, Vec3 half_extent, Color tint, bool gather);
    struct Particle {
        double birth = 0, death = 0;  // game seconds
        Vec3 origin, velocity;        // metres, metres per second
        Color color;
        float size = 0.3f;
        uint32_t serial = 0;  // counts the emitter's particles: a stable pick of a share of them
    };
    /// The live particles (some may have ended since the last emit: check `death`).
    const std::vector<Particle>& particles() const { return particles_; }
    /// Appends the streamed particles alive at game time `now` (see `rate`), born around where the
    /// emitter stands now.
    void stream(double now, std::vector<Particle>& out) const;
    /// Playing, or particles still alive.
    bool is_alive() const;
    bool is_playing() const { return playing_; }
    int particle_count() const;
    void awake() override;
    void update();
    static void reflect(TypeBuilder<ParticleSystem>& t);

private:
    double play_started_ = 0;  // game seconds
    double stopped_at_ = -1;   // game seconds the last play stopped; below 0 while playing
    int stream_count(double now, uint64_t* first) const;
    void add(Vec3 origin, Vec3 velocity, Color tint, double now);
    float random_unit();  // in [0, 1)
    bool playing_ = false;
    std::vector<Particle> particles_;
    uint64_t random_state_ = 0;
    uint64_t stream_seed_ = 0;  // the streamed particles' draws, fixed at each play
    uint32_t next_serial_ = 0;
};

namespace render {
/// The first enabled camera on an active object tagged "MainCamera", in scene order; nullptr if none.
Camera* main_camera();
/// Quality level index (0..3 here: low, low, medium, high).
int quality_level();
void set_quality_level(int level);
Color ambient_sky_color();
void set_ambient_sky_color(Color c);
/// Metres.
float fog_start_distance();
/// The world box (centre and half extent, rotation ignored) that a renderer's model fills, for
/// effects that fill an object; false when its mesh is not a known model.
bool model_world_box(const Renderer& r, Vec3& centre, Vec3& half_extent);
void set_fog_start_distance(float metres);
/// A colour washed in from the screen's edges over the 3D picture (alpha is its strength at the
/// very edge; 0 shows none), for what the player should feel: being hurt.
void set_screen_edge_tint(Color c);
Color screen_edge_tint();
/// For this frame's picture, seen from `eye`: `point` (with `radius` round it) must stay in sight, so
/// small scenery standing in the way (a tree, a sapling, debris) is left out of the camera's view,
/// its shadow kept. A following camera calls it each frame after it has moved; a frame drawn from
/// another eye, or a later frame without the call, cuts nothing away.
void keep_in_sight(Vec3 eye, Vec3 point, float radius);

/// Captures the screen as this frame drew it (full width and height, 24-bit RGB) and hands the
/// picture over to be encoded as PNG and written to `path` off the game thread. Call it after an
/// end-of-frame wait. Returns a ticket for capture_result; 0 and the failed step in `error`.
uint64_t capture_screen_png(const std::string& path, std::string* error);
/// nullopt while the file is being written; then "" when it was, or the error naming the step and
/// the path. Each result is handed out once.
std::optional<std::string> capture_result(uint64_t ticket);
}  // namespace render

}  // namespace gs
