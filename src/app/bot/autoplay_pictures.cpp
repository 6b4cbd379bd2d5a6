#include "app/bot/autoplay_pictures.h"

#include <cstdio>
#include <filesystem>

#include "engine/ui/layout.h"
#include "game/mission/BaseMarker.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "kits/dispersal/dispersal.h"
#include "platform/log.h"
#include "platform/prefs.h"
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
    const engine::Screen run_screen = engine.input().screen();
    if (m.width > 0) engine.input().set_screen({m.width, m.height, run_screen.dpi});
    render::Backend* b = engine.draw_now(nullptr);
    engine.input().set_screen(run_screen);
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
        // The level as a player meets it, upright: once the opening has handed over.
        arm(hud_upright_, opening_.taken && shown(gm->PlayControl) && !shown(gm->CutScene), real, 1.0);
        // The revive's video, over the failure panel it keeps waiting.
        const std::string& heading = engine.ui().overlay().heading;
        arm(revive_ad_, !heading.empty() && shown(gm->FailPanel), real, 0.3);
        if (const BaseMarker* way = scene::find_first<BaseMarker>()) {
            // Base one is done and the marker has moved on to the next.
            arm(way_, way->target() == 2 && shown(gm->PlayControl), real, 0.5);
        }
        // The bot's own layout, saved in the editor and now on the live controls.
        const GameObject* editor = scene::find("/Canvas/HUDEditor");
        arm(layout_,
            prefs::get_int("IsPositionChanged") == 1 && editor && !editor->active_self() && shown(gm->PlayControl),
            real, 0.5);
    }
    arm(menu_upright_, scene_name == "MainMenu", real, 0.1);
    for (Moment* mo :
         {&menu_, &menu_upright_, &opening_, &hud_upright_, &revive_ad_, &wrecked_[0], &restored_[0], &way_,
          &wrecked_[1], &restored_[1], &layout_, &wrecked_[2], &restored_[2], &breakup_, &finale_, &complete_})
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
