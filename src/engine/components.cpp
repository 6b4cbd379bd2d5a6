// The engine's own components: UI, audio and render state that game code drives.
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

void Text::reflect(TypeBuilder<Text>& t) { t.field("text", &Text::text); }
GS_REGISTER(Text)

void Image::reflect(TypeBuilder<Image>& t) {
    t.field("color", &Image::color).field("fillAmount", &Image::fillAmount).field("raycastTarget", &Image::raycastTarget);
}
GS_REGISTER(Image)

void run_bindings(const std::vector<Binding>& bindings, const Value& arg) {
    // Bindings run in list order, and one whose target is gone is logged and skipped without
    // stopping those after it.
    for (const Binding& b : bindings) {
        // The binding's own argument wins; the caller's, such as a slider's new value, reaches
        // those that have none of their own.
        const Value& a = b.arg.is_none() ? arg : b.arg;
        // A component target that was set decides the branch even when it has since been
        // destroyed: target_object is not tried in its place.
        if (!b.target.unset()) {
            if (Component* c = b.target.get()) call_operation(*c, b.op, a);
            else log::warning("UI binding to a destroyed component skipped: ", b.op);
        } else if (GameObject* o = b.target_object.get()) {
            // An object target has no operation looked up by name: SetActive with a bool is the
            // one call accepted, anything else is logged as an error.
            const bool* on = a.as<bool>();
            if (b.op == "SetActive" && on) o->set_active(*on);
            else log::error("UI binding ", b.op, " on object ", o->path(), " needs SetActive with true or false");
        } else {
            log::warning("UI binding without a live target skipped: ", b.op);
        }
    }
}

bool Button::press() {
    // A refused press runs no binding, and the false tells the caller so.
    if (!interactable || !is_active_and_enabled()) return false;
    Ref<Button> self(this);
    auto list = onClick;  // a bound operation may change or destroy this button
    run_bindings(list);
    return true;
}
void Button::reflect(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("Press", &Button::press);
}
GS_REGISTER(Button)

void Slider::set_value(float v) {
    // Clamped before the comparison below, so with a range of 0 to 1 and the value at 1, a call
    // with 5 becomes 1 and notifies nobody.
    v = v < minValue ? minValue : (v > maxValue ? maxValue : v);
    // This also ends the loop when a binding sets the same value on this slider again.
    if (v == value) return;
    // Stored before the bindings run, so one that reads the slider sees the new value.
    value = v;
    // A copy, since a bound operation may change onValueChanged while the list is being walked.
    auto list = onValueChanged;
    run_bindings(list, static_cast<double>(v));
}
void Slider::reflect(TypeBuilder<Slider>& t) {
    t.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("onValueChanged", &Slider::onValueChanged)
        .op("SetValue", &Slider::set_value);
}
GS_REGISTER(Slider)

void AudioSource::play() {
    // Playing a source that already plays is not refused: it counts as one more play, and stop
    // leaves the count alone.
    playing_ = true;
    ++play_count_;
}
void AudioSource::stop() { playing_ = false; }
// Runs on enabling rather than on waking, so a source switched off and on again plays and counts
// anew.
void AudioSource::on_enable() {
    if (playOnAwake) play();
}
void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("volume", &AudioSource::volume)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("loop", &AudioSource::loop)
        .field("clip", &AudioSource::clip)
        .property("isPlaying", &AudioSource::is_playing)
        .property("playCount", &AudioSource::play_count)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
}
GS_REGISTER(AudioSource)

void Renderer::reflect(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh).field("material", &Renderer::material).field("color", &Renderer::color);
}
GS_REGISTER(Renderer)

void Animator::set_trigger(const std::string& name) { triggers_.push_back(name); }
const std::string& Animator::last_trigger() const {
    // The result is a reference, so the empty case needs a string that outlives the call.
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
// Particles already emitted live on until their time is up, so is_alive can stay true after a
// stop.
void ParticleSystem::stop() { playing_ = false; }
// A particle is nothing but the game time of its death: three emitted at 10 with a lifetime of 2
// are three entries of 12. With n at zero or below none is added, but dead ones are still dropped.
void ParticleSystem::emit(int n) {
    double now = time::now();
    // Dropping the dead here keeps the list from growing with each emit; particle_count is const
    // and just skips them.
    std::erase_if(deaths_, [now](double d) { return d <= now; });
    double until = now + lifetime;
    for (int i = 0; i < n; ++i) deaths_.push_back(until);
}
int ParticleSystem::particle_count() const {
    double now = time::now();
    int n = 0;
    // The exact opposite of the test in emit: a particle due at 12 is already dead when the clock
    // reads 12.
    for (double d : deaths_) n += d > now;
    return n;
}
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
