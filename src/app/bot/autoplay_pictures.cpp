#include "app/bot/autoplay_pictures.h"

#include <cstdio>
#include <filesystem>

#include "game/mission/BaseRestoration.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "kits/destruction/destruction.h"
#include "kits/dispersal/dispersal.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "render/frame.h"

namespace gs::bot {

namespace {
bool shown(const Ref<GameObject>& o) { return o && o->active_in_hierarchy(); }
}  // namespace

void AutoplayPictures::arm(Moment& m, bool now_true, double real, double delay) {
    if (m.seen || !now_true) return;
    m.seen = true;
    m.due = real + delay;
}

void AutoplayPictures::shoot(engine::Engine& engine, Moment& m) {
    m.taken = true;
    if (failed_) return;
    render::Backend* b = engine.draw_now(nullptr);
    std::string error;
    if (!b) {
        // Said once: every later moment would fail the same way.
        engine.draw_now(&error);
        log::error("Autoplay pictures: ", error);
        failed_ = true;
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s.png", ++count_, m.label.c_str());
    std::string path = (std::filesystem::path(dir_) / name).string();
    pending_.emplace_back(worker_.submit(b->read_pixels(), path), path);
}

bool AutoplayPictures::in_view(engine::Engine& engine, Vec3 at) const {
    const engine::Screen& s = engine.input().screen();
    float x = 0, y = 0;
    if (!render::world_to_screen(engine.last_frame().camera, s.width, s.height, at, &x, &y)) return false;
    return x > s.width * 0.15f && x < s.width * 0.85f && y > s.height * 0.2f && y < s.height * 0.85f;
}

// The frame a shot is fired its flash and tracer show; a struck building is lit for a few frames.
// Both are taken at once, from the monster's camera, when they happen where the picture shows them.
void AutoplayPictures::watch_the_fight(engine::Engine& engine, double real) {
    const GameManager* gm = GameManager::instance.get();
    const bool playing = gm && shown(gm->PlayControl);
    if (!firing_.seen) {
        int shots = 0;
        bool fired_in_view = false;
        for (Component* c : detail::all_active_components(type_of<SoldierAI>())) {
            auto* ai = static_cast<SoldierAI*>(c);
            shots += ai->shots_fired();
            if (ai->shots_fired() > 0 && ai->fired_this_frame() && in_view(engine, ai->last_shot_from()) &&
                in_view(engine, ai->last_shot_to()))
                fired_in_view = true;
        }
        arm(firing_, playing && shots > shots_seen_ && fired_in_view, real, 0);
        shots_seen_ = shots;
    }
    // A blow, not the blast: the blast's own flash would hide the building's.
    if (!hit_.seen && !(gm && shown(gm->VorrelEffcet)))
        for (Component* c : detail::all_active_components(type_of<HitFlash>()))
            if (static_cast<HitFlash*>(c)->is_flashing() &&
                in_view(engine, c->game_object().position() + Vec3{0, 3, 0}))
                arm(hit_, playing, real, 0);
    // Halfway through the cutscene: fires going out, the meadow spreading, the grove growing.
    if (GameObject* o = scene::find("/Restoration/Base1"))
        if (auto* r = o->get_component<BaseRestoration>())
            arm(restoring_, r->state() == BaseRestoration::State::Restoring, real, 5.5);
}

void AutoplayPictures::after_frame(engine::Engine& engine) {
    const double real = time::real_now();
    const std::string& scene_name = scene::active_name();
    // Soon after it opens: the bot presses Play a moment later.
    arm(menu_, scene_name == "MainMenu", real, 0.1);
    if (const GameManager* gm = GameManager::instance.get(); gm && scene_name == "Gameplay") {
        // The opening's camera has swept in over the level by then.
        arm(opening_, shown(gm->CutScene), real, 4.0);
        const bool done[3] = {gm->BaseOne, gm->BaseTwo, gm->BaseThree};
        const Ref<GameObject>* trees[3] = {&gm->base1Tree, &gm->base2Tree, &gm->base3Tree};
        for (int i = 0; i < 3; ++i) {
            // Wrecked: the pieces are still in the air a moment later. Restored: its trees are up.
            arm(wrecked_[i], done[i], real, 1.0);
            arm(restored_[i], shown(*trees[i]), real, 0.5);
        }
        // The monster breaking apart: its dispersal has sent out a cloud of particles.
        GameObject* m = gm->TpsPlayer.get();
        auto* health = m ? m->get_component<CharacterHealth>() : nullptr;
        auto* dispersal = m ? m->get_component<PixelDispersal>() : nullptr;
        arm(breakup_, health && health->currentHealth <= 0 && dispersal && dispersal->is_running(), real, 0.4);
        // The finale's head is half gathered out of its sparks.
        arm(finale_, shown(gm->FinalCutScene), real, 2.5);
        arm(complete_, shown(gm->CompletePanel), real, 0);  // the bot leaves it at once
        watch_the_fight(engine, real);
    }
    for (Moment* mo : {&menu_, &opening_, &firing_, &hit_, &wrecked_[0], &restoring_, &restored_[0], &wrecked_[1],
                       &restored_[1], &wrecked_[2], &restored_[2], &breakup_, &finale_, &complete_})
        if (mo->seen && !mo->taken && real >= mo->due) shoot(engine, *mo);
}

std::vector<std::string> AutoplayPictures::finish() {
    std::vector<std::string> written;
    for (auto& [ticket, path] : pending_) {
        render::PngResult r = worker_.wait(ticket);
        if (r.ok) written.push_back(std::filesystem::path(path).filename().string());
        else log::error("Autoplay pictures: ", r.error);
    }
    pending_.clear();
    return written;
}

}  // namespace gs::bot
