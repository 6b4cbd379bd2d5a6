// What the renderer will draw: meshes with their colour, animators and particle systems.
#include "engine/graphics/animation.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <algorithm>

namespace gs {

void Renderer::reflect(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh).field("material", &Renderer::material).field("color", &Renderer::color);
}
GS_REGISTER(Renderer)

void Animator::set_trigger(const std::string& name) {
    triggers_.push_back(name);
    mark(name);
}

void Animator::mark(const std::string& name) {
    const double now = time::now();
    for (auto& [n, at] : started_)
        if (n == name) {
            at = now;
            return;
        }
    started_.emplace_back(name, now);
}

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
    last_position_ = at;
    if (dt > 0) {
        float d = moved.length();
        if (d > kTeleport) d = 0;
        speed_ += (d / dt - speed_) * std::min(1.0f, dt * kSpeedSmoothing);
        cycles_ += d / engine::locomotion_stride(speed_);
    }
    // The blast is its effect child showing: the game switches it on and off, it sets no trigger.
    if (!effect_searched_) {
        effect_searched_ = true;
        for (GameObject* c : o.children())
            if (c->compare_tag("effect")) {
                effect_ = Ref<GameObject>(c);
                break;
            }
    }
    const bool effect_on = effect_ && effect_->active_self();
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

void ParticleSystem::play() {
    playing_ = true;
    play_started_ = time::now();
    if (burst > 0) emit(burst);
}
void ParticleSystem::update() {
    if (playing_ && duration > 0 && time::now() >= play_started_ + duration) playing_ = false;
}
void ParticleSystem::stop() { playing_ = false; }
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
    particles_.push_back({now, now + lifetime, origin, velocity, tint, size, next_serial_++});
}

void ParticleSystem::emit(int n) {
    double now = time::now();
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
        if (out.length() < 0.5f) out = {0, 1, 0};
        float speed = startSpeed * (0.5f + random_unit());
        if (gather) {
            // Born out where an outgoing one would be at the end, arriving at its point at death.
            Vec3 from = inside + out * (speed * life);
            add(from, (inside - from) / life, tint, now);
        } else {
            add(inside, out * speed + Vec3{0, speed * 0.3f, 0}, tint, now);
        }
    }
}

int ParticleSystem::particle_count() const {
    double now = time::now();
    int n = 0;
    for (const Particle& p : particles_) n += p.death > now;
    return n;
}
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
        .property("isPlaying", &ParticleSystem::is_playing)
        .property("isAlive", &ParticleSystem::is_alive)
        .property("particleCount", &ParticleSystem::particle_count)
        .op("Play", &ParticleSystem::play)
        .op("Stop", &ParticleSystem::stop)
        .op("Clear", &ParticleSystem::clear);
}
GS_REGISTER(ParticleSystem)

namespace render {
Camera* main_camera() {
    for (GameObject* o : scene::find_with_tag("MainCamera"))
        if (auto* c = o->get_component<Camera>(); c && c->enabled()) return c;
    return nullptr;
}
}  // namespace render

}  // namespace gs
