// What the renderer will draw: meshes with their colour, animators and particle systems.
#include "platform/render.h"
#include "platform/time.h"

namespace gs {

// The quoted names, not the C++ member names, are what a scene file's field keys are looked up by,
// so changing one breaks files that use it.
void Renderer::reflect(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh).field("material", &Renderer::material).field("color", &Renderer::color);
}
GS_REGISTER(Renderer)

void Animator::set_trigger(const std::string& name) { triggers_.push_back(name); }
// Returns a reference, so the case with no triggers needs a string that outlives the call; the
// static empty one serves.
const std::string& Animator::last_trigger() const {
    static const std::string none;
    return triggers_.empty() ? none : triggers_.back();
}
void Animator::reflect(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller)
        .property("lastTrigger", &Animator::last_trigger)
        .op("SetTrigger", &Animator::set_trigger);
}
GS_REGISTER(Animator)

void ParticleSystem::play() { playing_ = true; }
void ParticleSystem::stop() { playing_ = false; }
// Keeps one time of death per particle, dropping those already past so the list does not grow with
// every burst. With lifetime 2, a burst at 10 is stored as 12, and later changes to lifetime do
// not move it.
void ParticleSystem::emit(int n) {
    double now = time::now();
    std::erase_if(deaths_, [now](double d) { return d <= now; });
    double until = now + lifetime;
    for (int i = 0; i < n; ++i) deaths_.push_back(until);
}
// Being const, this skips expired entries instead of erasing them. The strict comparison matches
// emit(): a particle due at 12 no longer counts at 12.
int ParticleSystem::particle_count() const {
    double now = time::now();
    int n = 0;
    for (double d : deaths_) n += d > now;
    return n;
}
// After stop() this stays true until the last emitted particle has expired.
bool ParticleSystem::is_alive() const { return playing_ || particle_count() > 0; }
void ParticleSystem::awake() {
    if (playOnAwake) play();
}
void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
    t.field("lifetime", &ParticleSystem::lifetime)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .property("isPlaying", &ParticleSystem::is_playing)
        .property("isAlive", &ParticleSystem::is_alive)
        .property("particleCount", &ParticleSystem::particle_count)
        .op("Play", &ParticleSystem::play)
        .op("Stop", &ParticleSystem::stop);
}
GS_REGISTER(ParticleSystem)

}  // namespace gs
