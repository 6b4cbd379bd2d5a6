/*
 * Runs a timed cutscene as a coroutine while the player, camera and controls are hidden, along one
 * of two paths. If the game manager already reports completion, it plays the ending and finishes
 * the game; otherwise it plays the intro, hands control to the player under a fade and removes
 * itself. Level music stopped for the cutscene is remembered and restarted at the hand-back, or on
 * disabling if that comes first. The effect settings are parallel lists, with one index picking an
 * entry across them all.
 */
#include "game/cutscenes/StartCutscene.h"

#include "game/mission/GameManager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace gs {

namespace {
// Both substitute slots belong to the two targets of a cutscene's effect.
constexpr size_t kSubstituteSlots = 2;
}  // namespace

void StartCutscene::awake() {
    // A player assigned in the scene takes precedence over the tag lookup. The reference found
    // here also serves Action when it shows the player again.
    if (!TpsPlayer) TpsPlayer = Ref<GameObject>(scene::find_one_with_tag("Player"));
    show(TpsPlayer, "TpsPlayer", false);
    show(TpsCamera, "TpsCamera", false);
    show(TpsControl, "TpsControl", false);
}

void StartCutscene::start() {
    // The stored number works in reverse: 0 gives full volume and anything else mutes.
    if (AudioSource* music = MusicAudio.get()) music->volume = prefs::get_int("Music") == 0 ? 1.0f : 0.0f;
    start_routine(Action());
}

// The ending takes 1.2 + 0.1 + 5 = 6.3 s. The intro's waits depend on StartTime: with 3, the
// player gets control after 0.5 + 3 + 10 + 1 = 14.5 s, and the object goes 0.2 s later.
Routine StartCutscene::Action() {
    // The ending is chosen once, here: a mission completed while the sequence runs does not switch it.
    const GameManager* gm = GameManager::instance.get();
    if (gm && gm->Complete) {
        enable_music();
        show(Wave, "Wave", true);
        co_await seconds(1.2f);
        // Here `count` is the index of the entry to play, not a number of entries.
        if (!isTovaWork) PlayAction(count);
        co_await seconds(0.1f);
        show(Tree, "Tree", true);
        co_await seconds(5);
        // The manager is fetched again because `gm` was taken before more than six seconds of
        // waiting and may no longer be valid.
        if (GameManager* m = GameManager::instance.get()) m->GameComplete();
        co_return;
    }

    log::info("StartTime ", 0.5f);
    co_await seconds(0.5f);
    enable_music();
    log::info("Enable Laser After ", StartTime);
    co_await seconds(StartTime);
    if (isTovaWork && disperseScript) disperseScript->game_object().set_active(true);
    log::info("Enable orignal Vorrel head ", 10);
    co_await seconds(10);
    show(FadePanel, "FadePanel", true);
    log::info("Enable Player ", 1);
    // If the panel carries a ScreenFade with its default lengths, it is opaque from 0.75 s to 1.05
    // s, so the switch at 1 s is hidden under it. Change this wait and those lengths together.
    co_await seconds(1);
    show(TpsPlayer, "TpsPlayer", true);
    show(TpsCamera, "TpsCamera", true);
    show(TpsControl, "TpsControl", true);
    if (MyBaseTree) MyBaseTree->set_active(true);
    resume_level_music();
    log::info("StartTime ", 0.2f);
    co_await seconds(0.2f);
    show(FadePanel, "FadePanel", false);
    if (GameManager* m = GameManager::instance.get()) m->CheckGameComplete();
    if (isTovaWork) {
        // This variant switches off the topmost ancestor and everything below it, or this object
        // itself when it has no parent; the other variant destroys only this object.
        GameObject* root = &game_object();
        while (root->parent()) root = root->parent();
        root->set_active(false);
    } else {
        scene::destroy(&game_object());
    }
}

// The has_entry check must come first: it proves the index valid for all nine lists, which are
// then read without further checks.
void StartCutscene::PlayAction(int i) {
    if (!has_entry(i)) return;
    PixelDispersal* d = disperseScript.get();
    if (!d) {
        log::warning("StartCutscene ", game_object().path(), ": no dispersal component to play entry ", i);
        return;
    }
    const auto at = static_cast<size_t>(i);
    GameObject* source = effects[at].get();
    d->particleSource = Ref<ParticleSystem>(source ? source->get_component<ParticleSystem>() : nullptr);
    d->maxParticleMultiplier = maxPartilceMultiplier[at];
    FOMConvert(i);
    if (const std::string& material = materialSubstitute[at]; !material.empty()) {
        // Each slot is handled separately: a component with one slot gets the material in slot 0
        // and a warning for slot 1. An empty material name leaves the slots as they are.
        for (size_t slot = 0; slot < kSubstituteSlots; ++slot) {
            if (slot < d->materialSubstitutes.size()) {
                d->materialSubstitutes[slot] = material;
            } else {
                log::warning("StartCutscene ", game_object().path(), ": dispersal ", d->game_object().path(),
                             " has no substitute slot ", slot, "; entry ", i, " material not applied there");
            }
        }
    }
    d->executionInterval = executionInterval[at];
    d->fadingDelay = fadingDelay[at];
    d->fadingDuration = fadingDuration[at];
    d->outInDuration = outInDuration[at];
    d->audioClip = audioClip[at];
    d->set_enabled(false);
    // The "in" modes fade the targets in from nothing, so they must not show before the effect does.
    const bool show_targets = !is_in_mode(fadingMode[at]);
    for (const Ref<GameObject>& target : d->targets)
        if (GameObject* o = target.get())
            if (Renderer* r = o->get_component<Renderer>()) r->set_enabled(show_targets);
    d->set_enabled(true);
}

// Checks the index itself because it is also registered as an operation of its own and so can run
// without PlayAction's check.
void StartCutscene::FOMConvert(int i) {
    if (i < 0 || static_cast<size_t>(i) >= fadingMode.size()) {
        log::warning("StartCutscene ", game_object().path(), ": no fading mode entry ", i);
        return;
    }
    const FOM mode = fadingMode[static_cast<size_t>(i)];
    if (!is_known_mode(mode)) return;
    if (PixelDispersal* d = disperseScript.get()) d->fadingMode = mode;
}

// An entry exists only if all the lists reach it. With eight lists of 3 and an audioClip list of
// 2, index 2 is refused and the warning names audioClip. A negative index fails on the first list.
bool StartCutscene::has_entry(int i) const {
    struct List {
        const char* name;
        size_t size;
    };
    const List lists[] = {
        {"executionInterval", executionInterval.size()},
        {"effects", effects.size()},
        {"maxPartilceMultiplier", maxPartilceMultiplier.size()},
        {"fadingMode", fadingMode.size()},
        {"fadingDelay", fadingDelay.size()},
        {"fadingDuration", fadingDuration.size()},
        {"outInDuration", outInDuration.size()},
        {"materialSubstitute", materialSubstitute.size()},
        {"audioClip", audioClip.size()},
    };
    for (const List& l : lists) {
        if (i < 0 || static_cast<size_t>(i) >= l.size) {
            log::warning("StartCutscene ", game_object().path(), ": no dispersal entry ", i, " (", l.name, " has ",
                         l.size, "); PlayAction skipped");
            return false;
        }
    }
    return true;
}

void StartCutscene::show(const Ref<GameObject>& obj, const char* field, bool on) {
    // A missing scene object skips only its own step, so the player still gets control back.
    if (GameObject* o = obj.get()) o->set_active(on);
    else log::warning("StartCutscene ", game_object().path(), ": ", field, " is not set");
}

void StartCutscene::enable_music() {
    AudioSource* music = MusicAudio.get();
    // Returning here leaves the level music playing, so a cutscene without its own track does not
    // fall silent.
    if (!music) {
        log::warning("StartCutscene ", game_object().path(), ": MusicAudio is not set");
        return;
    }
    music->set_enabled(true);
    const GameManager* gm = GameManager::instance.get();
    // The level's source is held only if it was playing, so music that was already silent is not
    // started later. The comparison with `music` keeps a source shared by both from being stopped.
    if (AudioSource* level = gm ? gm->MusicAudio.get() : nullptr; level && level != music && level->is_playing()) {
        level->stop();
        held_music_ = Ref<AudioSource>(level);
    }
}

void StartCutscene::resume_level_music() {
    AudioSource* level = held_music_.get();
    if (!level) return;
    // Forgetting the source first makes a second call do nothing, which matters because on_disable
    // calls this again after a normal hand-back.
    held_music_ = {};
    // Reached only when level music was held; otherwise the cutscene's own track is left running.
    if (AudioSource* music = MusicAudio.get()) music->stop();
    if (!level->is_playing()) level->play();
}

// Covers a cutscene that is disabled before its hand-back, which would otherwise leave the level
// without its music.
void StartCutscene::on_disable() { resume_level_music(); }

void StartCutscene::reflect(TypeBuilder<StartCutscene>& t) {
    t.field("disperseScript", &StartCutscene::disperseScript)
        .field("count", &StartCutscene::count)
        .field("executionInterval", &StartCutscene::executionInterval)
        .field("effects", &StartCutscene::effects)
        .field("maxPartilceMultiplier", &StartCutscene::maxPartilceMultiplier)
        .field("MyBaseTree", &StartCutscene::MyBaseTree)
        .field("fadingMode", &StartCutscene::fadingMode)
        .field("fadingDelay", &StartCutscene::fadingDelay)
        .field("fadingDuration", &StartCutscene::fadingDuration)
        .field("outInDuration", &StartCutscene::outInDuration)
        .field("materialSubstitute", &StartCutscene::materialSubstitute)
        .field("audioClip", &StartCutscene::audioClip)
        .field("Wave", &StartCutscene::Wave)
        .field("Tree", &StartCutscene::Tree)
        .field("FadePanel", &StartCutscene::FadePanel)
        .field("TpsPlayer", &StartCutscene::TpsPlayer)
        .field("TpsCamera", &StartCutscene::TpsCamera)
        .field("TpsControl", &StartCutscene::TpsControl)
        .field("StartTime", &StartCutscene::StartTime)
        .field("MusicAudio", &StartCutscene::MusicAudio)
        .field("isTovaWork", &StartCutscene::isTovaWork)
        .op("PlayAction", &StartCutscene::PlayAction)
        .op("FOMConvert", &StartCutscene::FOMConvert);
}
GS_REGISTER(StartCutscene)

}  // namespace gs
