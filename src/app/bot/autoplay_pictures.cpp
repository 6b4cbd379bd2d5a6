#include "app/bot/autoplay_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "device/audio/mixer.h"
#include "engine/ui/layout.h"
#include "game/mission/BaseMarker.h"
#include "game/mission/BaseRestoration.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "kits/destruction/destruction.h"
#include "kits/dispersal/dispersal.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "render/frame.h"

namespace gs::bot {

namespace {
bool shown(const Ref<GameObject>& o) { return o && o->active_in_hierarchy(); }

constexpr double kListenSeconds = 60;

// The mix as a strip: time left to right, a column every 47 ms; the left channel above the middle
// line and the right below, the loudest sample light and the level (root mean square) bright; a
// mark every ten seconds.
render::RawPicture sound_strip(const std::vector<float>& stereo) {
    constexpr int kWidth = 1280, kHeight = 240, kHalf = kHeight / 2;
    render::RawPicture p{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4)};
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* px = &p.rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];  // bottom row first
        px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) put(x, y, 16, 20, 28);
    const size_t frames = stereo.size() / 2;
    const double per_column = kListenSeconds * engine::audio::kSampleRate / kWidth;
    for (int x = 0; x < kWidth; ++x) {
        const auto from = static_cast<size_t>(x * per_column),
                   to = std::min(frames, static_cast<size_t>((x + 1) * per_column));
        for (int side = 0; side < 2; ++side) {
            double peak = 0, squares = 0;
            for (size_t i = from; i < to; ++i) {
                const double s = stereo[2 * i + side];
                peak = std::max(peak, std::fabs(s));
                squares += s * s;
            }
            const double rms = to > from ? std::sqrt(squares / static_cast<double>(to - from)) : 0;
            const int reach = static_cast<int>(std::min(peak, 1.0) * (kHalf - 2)),
                      level = static_cast<int>(std::min(rms, 1.0) * (kHalf - 2));
            for (int h = 0; h <= reach; ++h) {
                const int y = side == 0 ? kHalf + h : kHalf - 1 - h;
                if (h <= level) put(x, y, 120, 200, 255);
                else put(x, y, 60, 90, 130);
            }
        }
        const auto second = [&](int column) { return static_cast<int>(column * kListenSeconds / kWidth); };
        if (x == 0 || second(x) / 10 != second(x - 1) / 10)
            for (int y = 0; y < kHeight; y += 3) put(x, y, 200, 200, 200);
    }
    for (int x = 0; x < kWidth; ++x) put(x, kHalf, 90, 90, 90);
    return p;
}
}  // namespace

void AutoplayPictures::listen(engine::Engine& engine) {
    auto& mixer = engine.get<engine::AudioMixer>();
    if (listening_ == Listening::NotYet) {
        // The bot's run is headless and opens no device; the loopback's mix is only looked at.
        listening_ = mixer.open_loopback() ? Listening::On : Listening::Done;
        hearing_ = &mixer.captured();
        return;
    }
    if (listening_ != Listening::On) return;
    const auto wanted = static_cast<size_t>(kListenSeconds * engine::audio::kSampleRate) * 2;
    if (mixer.captured().size() < wanted) return;
    heard_.assign(mixer.captured().begin(), mixer.captured().begin() + static_cast<std::ptrdiff_t>(wanted));
    // The rest of the run is not heard: a whole run's mix would take hundreds of megabytes.
    mixer.close();
    listening_ = Listening::Done;
    hearing_ = nullptr;
}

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
    listen(engine);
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
        watch_the_fight(engine, real);
    }
    arm(menu_upright_, scene_name == "MainMenu", real, 0.1);
    for (Moment* mo :
         {&menu_,        &menu_upright_, &opening_,    &hud_upright_, &firing_,      &hit_,    &swing_,
          &stomp_,       &revive_ad_,    &wrecked_[0], &restoring_,   &restored_[0], &way_,    &wrecked_[1],
          &restored_[1], &layout_,       &wrecked_[2], &restored_[2], &breakup_,     &finale_, &complete_})
        if (mo->seen && !mo->taken && real >= mo->due) shoot(engine, *mo);
}

std::vector<std::string> AutoplayPictures::finish() {
    // A run shorter than the minute shows what it had.
    if (listening_ == Listening::On && hearing_) heard_ = *hearing_;
    listening_ = Listening::Done;
    if (!heard_.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d-sound-first-minute.png", ++count_);
        std::string path = (std::filesystem::path(dir_) / name).string();
        pending_.emplace_back(worker_.submit(sound_strip(heard_), path), path);
        heard_.clear();
    }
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
