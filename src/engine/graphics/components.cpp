// What the renderer will draw: meshes with their colour, animators and particle systems.
#include "engine/graphics/animation.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace gs {

void Renderer::reflect(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh).field("material", &Renderer::material).field("color", &Renderer::color);
}
GS_REGISTER(Renderer)

void Animator::set_trigger(const std::string& name) {
    triggers_.push_back(name);
    mark(name);
}

// A name marked again has its time overwritten, so whatever is timed from it restarts. The update
// method also marks "Blast" here without touching triggers_, so last_trigger does not report it.
void Animator::mark(const std::string& name) {
    const double now = time::now();
    for (auto& [n, at] : started_)
        if (n == name) {
            at = now;
            return;
        }
    started_.emplace_back(name, now);
}

// A name that was never marked gives -1; test for it before subtracting the result from the clock.
double Animator::trigger_time(const std::string& name) const {
    for (const auto& [n, at] : started_)
        if (n == name) return at;
    return -1;
}

void Animator::set_float(const std::string& name, float value) {
    for (auto& [n, v] : floats_)
        if (n == name) {
            v = value;
            return;
        }
    floats_.emplace_back(name, value);
}

float Animator::get_float(const std::string& name, float fallback) const {
    for (const auto& [n, v] : floats_)
        if (n == name) return v;
    return fallback;
}

namespace {
// A jump further than this in one frame is a move by hand (a revive, a scene placing it), not a walk.
constexpr float kTeleport = 5.0f;
constexpr float kSpeedSmoothing = 10.0f;  // 1/s
}  // namespace

void Animator::update() {
    const GameObject& o = game_object();
    const Vec3 at = o.position();
    const float dt = time::delta();
    if (!placed_) {
        placed_ = true;
        last_position_ = at;
    }
    Vec3 moved = at - last_position_;
    moved.y = 0;
    // Stored even when dt is 0, so movement during a pause is dropped instead of counting as one
    // great step on the next running frame.
    last_position_ = at;
    if (dt > 0) {
        float d = moved.length();
        // Zeroing only the distance lets the speed ease towards 0 for this frame and leaves the
        // cycle where it was.
        if (d > kTeleport) d = 0;
        // With dt 0.02 this closes 20 % of the gap to the measured speed. The cap makes a frame of
        // 0.1 s or longer take the measured speed outright; without it the value would overshoot.
        speed_ += (d / dt - speed_) * std::min(1.0f, dt * kSpeedSmoothing);
        cycles_ += d / engine::locomotion_stride(speed_);
    }
    // The blast is its effect child showing: the game switches it on and off, it sets no trigger.
    if (!effect_searched_) {
        // Set whether or not a child is found, so the search runs once and an effect child added
        // later goes unnoticed.
        effect_searched_ = true;
        for (GameObject* c : o.children())
            if (c->compare_tag("effect")) {
                effect_ = Ref<GameObject>(c);
                break;
            }
    }
    const bool effect_on = effect_ && effect_->active_self();
    // Just the change from off to on is marked; marking while it stays on would keep resetting the
    // blast's start time.
    if (effect_on && !effect_was_active_) mark("Blast");
    effect_was_active_ = effect_on;
}
const std::string& Animator::last_trigger() const {
    static const std::string none;
    return triggers_.empty() ? none : triggers_.back();
}
void Animator::reflect(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller)
        .property("lastTrigger", &Animator::last_trigger)
        .property("groundSpeed", &Animator::ground_speed)
        .op("SetTrigger", &Animator::set_trigger);
}
GS_REGISTER(Animator)

void Camera::reflect(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("aspect", &Camera::aspect)
        .field("depth", &Camera::depth);
}
GS_REGISTER(Camera)

namespace {
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
float unit_of(uint64_t z) { return static_cast<float>(static_cast<double>(mix64(z) >> 11) * 0x1.0p-53); }
}  // namespace

// Playing again restarts the clock and the seed: streamed particles of the earlier play vanish,
// since stream works them out from these two, while those in particles_ live on.
void ParticleSystem::play() {
    playing_ = true;
    play_started_ = time::now();
    stopped_at_ = -1;
    // Two fires lit in the same frame at two places flicker differently.
    Vec3 at = game_object().position();
    // Position enters in hundredths, shifted by 1e6 so that coordinates down to -10000 stay
    // non-negative before the cast: x = 2.5 gives 1000250. Moving x to the upper half keeps
    // swapped x and z apart.
    stream_seed_ =
        mix64(static_cast<uint64_t>(play_started_ * 1000.0) ^ std::hash<std::string>{}(game_object().path()) ^
              (static_cast<uint64_t>(std::lround(at.x * 100 + 1e6)) << 32) ^
              static_cast<uint64_t>(std::lround(at.z * 100 + 1e6)));
    if (burst > 0) emit(burst);
}
void ParticleSystem::update() {
    if (playing_ && duration > 0 && time::now() >= play_started_ + duration) {
        playing_ = false;
        // The planned end, not the current time: a play from 10 s lasting 2 s and noticed at 12.03
        // still ends at 12, so no extra births appear.
        stopped_at_ = play_started_ + duration;
    }
}
void ParticleSystem::stop() {
    // A second stop must not move the end later, or the stream would gain births after the first
    // one.
    if (playing_) stopped_at_ = time::now();
    playing_ = false;
}
void ParticleSystem::clear() { particles_.clear(); }

float ParticleSystem::random_unit() {
    // The emitter's own sequence (splitmix64), first seeded from its object's path: the same run
    // gives the same particles, and the game's shared generator is never touched.
    if (random_state_ == 0) {
        random_state_ = 0x9E3779B97F4A7C15ull;
        for (char c : game_object().path())
            random_state_ = (random_state_ ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    }
    uint64_t z = (random_state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(static_cast<double>(z >> 11) * 0x1.0p-53);
}

void ParticleSystem::add(Vec3 origin, Vec3 velocity, Color tint, double now) {
    float size = startSize * (0.6f + 0.8f * random_unit());
    // The serial decides which particles gather_particles keeps at lower quality: with a stride of
    // 4 it draws serials 0, 4, 8 and so on.
    particles_.push_back({now, now + lifetime, origin, velocity, tint, size, next_serial_++});
}

void ParticleSystem::emit(int n) {
    double now = time::now();
    // Expired particles stay in the list until the next emission or clear, so whoever reads it
    // must compare death with the time, as particle_count does.
    std::erase_if(particles_, [now](const Particle& p) { return p.death <= now; });
    Vec3 at = game_object().position();
    for (int i = 0; i < n; ++i) {
        Vec3 dir{random_unit() * 2 - 1, random_unit() * 2 - 1, random_unit() * 2 - 1};
        add(at, dir.normalized() * (startSpeed * (0.5f + random_unit())), color, now);
    }
}

void ParticleSystem::emit_from(int n, Vec3 centre, Vec3 half, Color tint, bool gather) {
    double now = time::now();
    std::erase_if(particles_, [now](const Particle& p) { return p.death <= now; });
    const float life = std::max(lifetime, 0.01f);
    for (int i = 0; i < n; ++i) {
        Vec3 inside = centre + Vec3{random_unit() * 2 - 1, random_unit() * 2 - 1, random_unit() * 2 - 1}.scaled(half);
        Vec3 out = (inside - centre).normalized();
        // A unit vector has length 1, so a length below 0.5 means the point fell on the centre and
        // has no direction.
        if (out.length() < 0.5f) out = {0, 1, 0};
        float speed = startSpeed * (0.5f + random_unit());
        if (gather) {
            // Born out where an outgoing one would be at the end, arriving at its point at death.
            Vec3 from = inside + out * (speed * life);
            // With speed 3 and life 2 the particle is born 6 units beyond its point and heads back
            // at 3 per second.
            add(from, (inside - from) / life, tint, now);
        } else {
            add(inside, out * speed + Vec3{0, speed * 0.3f, 0}, tint, now);
        }
    }
}

void ParticleSystem::emit_at(Vec3 at, int n, Color tint) {
    double now = time::now();
    std::erase_if(particles_, [now](const Particle& p) { return p.death <= now; });
    for (int i = 0; i < n; ++i) {
        Vec3 dir{random_unit() * 2 - 1, random_unit() * 2 - 1, random_unit() * 2 - 1};
        add(at, dir.normalized() * (startSpeed * (0.5f + random_unit())), tint, now);
    }
}

void ParticleSystem::emit_line(Vec3 from, Vec3 to, float spacing, Color tint) {
    double now = time::now();
    std::erase_if(particles_, [now](const Particle& p) { return p.death <= now; });
    Vec3 along = to - from;
    float len = along.length();
    if (len < 1e-4f) return;
    Vec3 dir = along / len;
    // Capped, so a far shot costs no more than a near one's worth of particles several times over.
    int n = std::clamp(static_cast<int>(len / std::max(spacing, 0.05f)), 1, 200);
    // Both ends get a particle: length 10 at spacing 0.5 gives n = 20 and 21 particles, while
    // length 500 hits the cap and spreads 201 of them 2.5 apart.
    for (int i = 0; i <= n; ++i) {
        Vec3 at = from + along * (static_cast<float>(i) / static_cast<float>(n));
        // Bypasses add to keep size and speed even along the line, and so takes nothing from the
        // random sequence.
        particles_.push_back({now, now + lifetime, at, dir * startSpeed, tint, startSize, next_serial_++});
    }
}

// How many streamed particles are alive at `now`, and the index of the oldest: particle k is born
// k / rate seconds into the play.
int ParticleSystem::stream_count(double now, uint64_t* first) const {
    if (rate <= 0 || lifetime <= 0) return 0;
    double start = play_started_;
    double end = playing_ ? now : stopped_at_;
    if (duration > 0) end = std::min(end, start + duration);
    if (end < start) return 0;
    double from = std::max(now - lifetime, start);
    // Take start 10, rate 10, lifetime 1 and now 12.5: lo is 15, but that one was born at 11.5 and
    // has just ended, so the check below raises it to 16; hi is 25, which leaves 10 alive. Had the
    // play stopped at 11.75, hi would be 17 and two would remain.
    double lo = std::ceil((from - start) * rate);
    double hi = std::floor((std::min(now, end) - start) * rate);
    // Born exactly a lifetime ago is already gone.
    if (start + lo / rate + lifetime <= now) lo += 1;
    if (hi < lo) return 0;
    *first = static_cast<uint64_t>(lo);
    return static_cast<int>(hi - lo) + 1;
}

void ParticleSystem::stream(double now, std::vector<Particle>& out) const {
    uint64_t first = 0;
    int n = stream_count(now, &first);
    if (n <= 0) return;
    // Each particle's draws come from its index and the play's seed: the same at every frame it is
    // drawn, with nothing kept.
    const uint64_t seed = stream_seed_;
    // Read anew at each call, so streamed particles shift with a moving emitter, unlike stored
    // ones, which keep the origin they were born with.
    Vec3 at = game_object().position();
    for (int i = 0; i < n; ++i) {
        uint64_t k = first + static_cast<uint64_t>(i);
        uint64_t base = seed + k * 0xD1B54A32D192ED03ull;
        auto u = [&](uint64_t j) { return unit_of(base + j * 0x9E3779B97F4A7C15ull); };
        // The square root spreads births evenly over the disc: a draw of 0.25 lands at half the
        // radius, which encloses a quarter of the area. Without it they would crowd the centre.
        float angle = u(1) * 6.2831853f, reach = radius * std::sqrt(u(2));
        Vec3 origin = at + Vec3{std::cos(angle) * reach, 0, std::sin(angle) * reach};
        Vec3 dir = Vec3{u(3) * 2 - 1, u(4) * 2 - 1, u(5) * 2 - 1}.normalized();
        double birth = play_started_ + static_cast<double>(k) / rate;
        out.push_back({birth, birth + lifetime, origin, dir * (startSpeed * (0.5f + u(6))), color,
                       startSize * (0.6f + 0.8f * u(7)), static_cast<uint32_t>(k)});
    }
}

int ParticleSystem::particle_count() const {
    double now = time::now();
    int n = 0;
    for (const Particle& p : particles_) n += p.death > now;
    uint64_t first = 0;
    return n + stream_count(now, &first);
}
// True through a whole play even when nothing is in the air, and after a stop until the last
// particle dies.
bool ParticleSystem::is_alive() const { return playing_ || particle_count() > 0; }
void ParticleSystem::awake() {
    if (playOnAwake) play();
}
void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
    t.field("lifetime", &ParticleSystem::lifetime)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("color", &ParticleSystem::color)
        .field("startSize", &ParticleSystem::startSize)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("duration", &ParticleSystem::duration)
        .field("burst", &ParticleSystem::burst)
        .field("rate", &ParticleSystem::rate)
        .field("radius", &ParticleSystem::radius)
        .field("gravity", &ParticleSystem::gravity)
        .field("additive", &ParticleSystem::additive)
        .field("endSize", &ParticleSystem::endSize)
        .field("endTint", &ParticleSystem::endTint)
        .property("isPlaying", &ParticleSystem::is_playing)
        .property("isAlive", &ParticleSystem::is_alive)
        .property("particleCount", &ParticleSystem::particle_count)
        .op("Play", &ParticleSystem::play)
        .op("Stop", &ParticleSystem::stop)
        .op("Clear", &ParticleSystem::clear);
}
GS_REGISTER(ParticleSystem)

namespace render {
// Takes the first tagged object whose camera is enabled and ignores depth, whereas choose_camera
// in the frame gathering goes by depth and ignores the tag; with several cameras the two can
// differ. Null when none qualifies.
Camera* main_camera() {
    for (GameObject* o : scene::find_with_tag("MainCamera"))
        if (auto* c = o->get_component<Camera>(); c && c->enabled()) return c;
    return nullptr;
}
}  // namespace render

}  // namespace gs
