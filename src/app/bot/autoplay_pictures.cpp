#include "app/bot/autoplay_pictures.h"

#include <cstdio>
#include <filesystem>

#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "kits/dispersal/dispersal.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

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
        if (m && health && health->currentHealth > 0) {
            auto* motor = m->get_component<CharacterMotor>();
            MeleeWeapon* blade = motor ? motor->weapon.get() : nullptr;
            arm(swing_, blade && blade->is_scanning(), real, 0);
            // A stomp with no blast around the monster (its sphere would hide the pose).
            const Animator* animator = m->get_component<Animator>();
            const double now = time::now();
            const double roll = animator ? animator->trigger_time("Roll") : -1;
            const double blast = animator ? animator->trigger_time("Blast") : -1;
            const bool blast_showing = blast >= 0 && now - blast < 3.2;
            arm(stomp_, roll >= 0 && now - roll < 0.05 && !blast_showing, real, 0.45);
            if (stomp_.seen && !stomp_.taken && blast_showing) stomp_.seen = false;  // wait for the next
        }
    }
    for (Moment* mo : {&swing_, &stomp_})
        if (mo->seen && !mo->taken && real >= mo->due) shoot(engine, *mo);
    for (Moment* mo : {&menu_, &opening_, &wrecked_[0], &restored_[0], &wrecked_[1], &restored_[1], &wrecked_[2],
                       &restored_[2], &breakup_, &finale_, &complete_})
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
