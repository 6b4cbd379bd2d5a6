/*
 * Copies one set of effect settings into a dispersal component and restarts it by switching it off
 * and on. Other code can reach it through the dispersal role, claimed in start and released on
 * destruction, and can hand it the component to drive. Raising Go plays the effect from update and
 * flips the mode two seconds later, so the next play runs the other way; a direct PlayAction
 * leaves the mode alone.
 */
#include "game/cutscenes/DispersePlayer.h"

#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace gs {

namespace {
constexpr float kGoFlipDelay = 2;  // seconds from a Go-triggered play to its mode flip
}  // namespace

void DispersePlayer::start() {
    instance = Ref<DispersePlayer>(this);
    roles::dispersal.claim(*this);
}

void DispersePlayer::on_destroy() { roles::dispersal.release(*this); }

void DispersePlayer::update() {
    if (!Go) return;
    // Cleared before playing, so raising Go once gives one play.
    Go = false;
    PlayAction();
    // The flip changes only this object's fadingMode. The play just started keeps its mode, and
    // the next PlayAction carries the new one over.
    invoke("ChangeMode", kGoFlipDelay);
}

void DispersePlayer::PlayAction() {
    PixelDispersal* d = disperseScript.get();
    if (!d) {
        // Reached on a death or a revive before the scene pointed the controller at a monster.
        log::warning("DispersePlayer ", game_object().path(), ": no dispersal component to play");
        return;
    }
    GameObject* source = effects.get();
    // Without an effects object or a particle system on it, this clears whatever source the
    // component had before.
    d->particleSource = Ref<ParticleSystem>(source ? source->get_component<ParticleSystem>() : nullptr);
    d->maxParticleMultiplier = maxPartilceMultiplier;
    FOMConvert();
    if (!materialSubstitute.empty()) {
        if (d->materialSubstitutes.empty())
            log::warning("DispersePlayer ", game_object().path(), ": dispersal ", d->game_object().path(),
                         " has no substitute slot 0; material ", materialSubstitute, " not applied");
        else d->materialSubstitutes[0] = materialSubstitute;
    }
    d->executionInterval = executionInterval;
    d->fadingDelay = fadingDelay;
    d->fadingDuration = fadingDuration;
    d->outInDuration = outInDuration;
    d->audioClip = audioClip;
    // The off and on comes after all settings are written, so the restarted effect runs with the
    // new ones.
    d->set_enabled(false);
    // The "in" modes fade the monster in from nothing, so it must not show before its effect does.
    const bool show = !is_in_mode(fadingMode);
    for (const Ref<GameObject>& target : d->targets)
        if (GameObject* o = target.get())
            if (Renderer* r = o->get_component<Renderer>()) r->set_enabled(show);
    d->set_enabled(true);
}

void DispersePlayer::ChangeMode() {
    // Any mode other than outInstantly goes to outInstantly, so repeated flips settle into
    // alternating between these two.
    fadingMode = fadingMode == FOM::outInstantly ? FOM::inByCutoff : FOM::outInstantly;
}

void DispersePlayer::FOMConvert() {
    // An unknown value leaves the component with the mode it had.
    if (!is_known_mode(fadingMode)) return;
    if (PixelDispersal* d = disperseScript.get()) d->fadingMode = fadingMode;
}

void DispersePlayer::reflect(TypeBuilder<DispersePlayer>& t) {
    t.field("disperseScript", &DispersePlayer::disperseScript)
        .field("executionInterval", &DispersePlayer::executionInterval)
        .field("effects", &DispersePlayer::effects)
        .field("maxPartilceMultiplier", &DispersePlayer::maxPartilceMultiplier)
        .field("fadingMode", &DispersePlayer::fadingMode)
        .field("fadingDelay", &DispersePlayer::fadingDelay)
        .field("fadingDuration", &DispersePlayer::fadingDuration)
        .field("outInDuration", &DispersePlayer::outInDuration)
        .field("materialSubstitute", &DispersePlayer::materialSubstitute)
        .field("audioClip", &DispersePlayer::audioClip)
        .static_field("instance", &DispersePlayer::instance)
        .field("Go", &DispersePlayer::Go)
        .op("PlayAction", &DispersePlayer::PlayAction)
        .op("ChangeMode", &DispersePlayer::ChangeMode)
        .op("FOMConvert", &DispersePlayer::FOMConvert);
}
GS_REGISTER(DispersePlayer)

}  // namespace gs
