#include "app/bot/bot.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/engine.h"
#include "engine/ui/layout.h"
#include "game/mission/ExplodObject.h"
#include "game/mission/GameManager.h"
#include "kits/character/character.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace gs::bot {

namespace {
constexpr const char* kBaseTags[] = {"baseone", "basetwo", "basethree"};

float flat_distance(Vec3 a, Vec3 b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Half the footprint of what the monster walks up to, so it stops at a wall rather than a centre.
float half_width(GameObject& o) {
    if (auto* c = o.get_component<Collider>()) {
        Vec3 s = o.lossy_scale();
        if (c->shape == "box") return 0.5f * std::max(std::fabs(c->size.x * s.x), std::fabs(c->size.z * s.z));
        return c->radius * std::max(std::fabs(s.x), std::fabs(s.z));
    }
    return 0.5f;
}

bool base_done(const GameManager& gm, int base) {
    return base == 0 ? gm.BaseOne : base == 1 ? gm.BaseTwo : gm.BaseThree;
}
GameObject* base_tree(const GameManager& gm, int base) {
    return (base == 0 ? gm.base1Tree : base == 1 ? gm.base2Tree : gm.base3Tree).get();
}
}  // namespace

GameManager* Bot::gm() const { return GameManager::instance.get(); }
GameObject* Bot::monster() const { return gm() ? gm()->TpsPlayer.get() : nullptr; }

void Bot::steer(Vec3 towards, float speed) {
    GameObject* m = monster();
    if (!m) return;
    Vec3 d = towards - m->position();
    d.y = 0;
    float len = d.length();
    if (len < 1e-4f) return stop();
    double now = time::now();
    if (sidestep_until_ > now) d = sidestep_;
    else d = d / len;
    // The stick is read against the camera's view, as a player's thumb is: up walks where the
    // camera looks. So the world direction wanted is put into the camera's ground frame.
    Vec3 f = view_forward(*m);
    Vec3 right{f.z, 0, -f.x};
    input::set_axis("Horizontal", dot(d, right) * speed);
    input::set_axis("Vertical", dot(d, f) * speed);
}

Vec3 Bot::view_forward(GameObject& m) const {
    Vec3 f{};
    if (const GameManager* g = gm())
        if (ThirdPersonCamera* cam = g->ThirdPerson_Camera.get()) f = cam->game_object().forward();
    f.y = 0;
    if (f.length() > 1e-4f) return f.normalized();
    auto* motor = m.get_component<CharacterMotor>();
    return motor ? motor->view_forward() : Vec3{0, 0, 1};
}

void Bot::stop() {
    input::set_axis("Horizontal", 0);
    input::set_axis("Vertical", 0);
}

bool Bot::pressable(const char* path) const {
    GameObject* o = scene::find(path);
    auto* b = o ? o->get_component<Button>() : nullptr;
    return b && b->interactable && b->is_active_and_enabled();
}

bool Bot::press(const char* path) {
    // A thumb needs a moment between presses, in real time: panels that stop game time still take
    // their answers.
    if (time::real_now() < next_press_ || !pressable(path)) return false;
    next_press_ = time::real_now() + 0.15;
    log::info("Autoplay: press ", path);
    return scene::find(path)->get_component<Button>()->press();
}

void Bot::read_targets(int base) {
    targets_.clear();
    for (GameObject* o : scene::find_with_tag(kBaseTags[base]))
        targets_.push_back({o, o->position(), half_width(*o), o->get_component<SoldierAI>() != nullptr});
}

const Bot::Target* Bot::nearest_target(Vec3 from) const {
    const Target* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (const Target& t : targets_) {
        // Soldiers shoot back: they go first.
        float d = flat_distance(t.position, from) - t.half_width;
        if (t.soldier) d -= 15;
        if (d < best_d) {
            best_d = d;
            best = &t;
        }
    }
    return best;
}

GameObject* Bot::nearest_pickup() const {
    GameObject* m = monster();
    GameObject* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    GameObject* root = scene::find("/Pickups");
    if (!root || !m) return nullptr;
    for (GameObject* p : root->children()) {
        float d = flat_distance(p->position(), m->position());
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    return best;
}

int Bot::targets_within(Vec3 at, float radius) const {
    int n = 0;
    for (const Target& t : targets_)
        if (flat_distance(t.position, at) - t.half_width < radius) ++n;
    return n;
}

void Bot::track_health() {
    GameObject* m = monster();
    auto* h = m ? m->get_component<CharacterHealth>() : nullptr;
    if (!h) return;
    if (last_health_ >= 0 && h->currentHealth < last_health_) health_lost_ += last_health_ - h->currentHealth;
    last_health_ = h->currentHealth;
    bool dead = h->currentHealth <= 0;
    if (dead && !was_dead_) ++deaths_;
    was_dead_ = dead;
}

void Bot::fight(int base) {
    GameObject* m = monster();
    auto* health = m->get_component<CharacterHealth>();
    // Hurt: fetch a pickup first.
    if (health && health->currentHealth < 0.4f * health->maxHealth) {
        if (GameObject* p = nearest_pickup()) {
            if (press("/Canvas/HUD/PickUpButton")) return;
            steer(p->position());
            return;
        }
    }
    // Nothing moves between here and the end of the tick, so one reading serves every question.
    read_targets(base);
    Vec3 mp = m->position();
    const Target* target = nearest_target(mp);
    if (!target) {
        stop();
        return;
    }
    if (pressable("/Canvas/HUD/VorrelButton") && targets_within(mp, 15) >= 3) {
        press("/Canvas/HUD/VorrelButton");
        return;
    }
    Vec3 stomp_at = mp + m->forward() * 4;
    if (pressable("/Canvas/HUD/StompButton") && targets_within(stomp_at, 9) >= 2) {
        press("/Canvas/HUD/StompButton");
        return;
    }
    float gap = flat_distance(target->position, mp) - target->half_width;
    if (gap > 5.5f) {
        steer(target->position);
        return;
    }
    // Close enough: turn to face it with a light touch of the stick, then strike.
    Vec3 to = target->position - mp;
    to.y = 0;
    Vec3 f = m->forward();
    float facing = dot(f, to.normalized());
    if (facing < 0.9f) {
        steer(target->position, 0.05f);
        return;
    }
    stop();
    auto* motor = m->get_component<CharacterMotor>();
    if (motor && !motor->is_attacking()) press("/Canvas/HUD/AttackButton");
}

namespace {
// Real seconds: how long a fail panel may show before its revive button does, and how long a
// rewarded video may take to finish.
constexpr double kReviveGrace = 1.0;
constexpr double kVideoWait = 10.0;

bool showing(const char* path) {
    GameObject* o = scene::find(path);
    return o && o->active_in_hierarchy();
}
}  // namespace

// Asked once per data dir: when the answer is already stored, the first scene moves on by itself.
bool Bot::answer_consent() {
    if (!showing("/Canvas/ConsentPopup")) return false;
    const char* button =
        plan_.reject_consent ? "/Canvas/ConsentPopup/RejectButton" : "/Canvas/ConsentPopup/AcceptButton";
    if (press(button)) answered_consent_ = true;
    return true;
}

// The update prompt shows over any scene when the stored newest version differs from the build's.
bool Bot::decline_update() {
    if (declined_update_ || !showing("/UpDateGame/Canvas/UpdatePopup")) return false;
    if (press("/UpDateGame/Canvas/UpdatePopup/btnCancel")) {
        log::info("Autoplay: an update is offered: Later");
        declined_update_ = true;
    }
    return true;
}

// The rating popup may come up over the menu on a return from a mission: the bot does not rate.
bool Bot::decline_rating() {
    if (!showing("/RateUsPopup/Popup")) return false;
    if (press("/RateUsPopup/Popup/NoButton")) log::info("Autoplay: asked to rate the game: No thanks");
    return true;
}

// The welcome panel covers the menu on the first visit of a run: it goes first.
void Bot::start_mission() {
    if (showing("/Canvas/WelcomePanel")) {
        press("/Canvas/WelcomePanel/PlayButton");
        return;
    }
    press("/Canvas/MainMenuPanel/PlayButton");
}

// The chest is claimed only when open; the bot never waits out its lock, which runs on the wall
// clock for hours.
void Bot::claim_chest() {
    if (showing("/Canvas/Chest/Unlocked")) {
        if (press("/Canvas/Chest/Unlocked/Claim")) {
            log::info("Autoplay: claimed the chest");
            chest_ = Chest::Claimed;
        }
    } else if (showing("/Canvas/Chest/Locked")) {
        log::info("Autoplay: the chest is locked, so on to the quit");
        chest_ = Chest::Locked;
    } else {
        log::info("Autoplay: no chest in the menu");
        chest_ = Chest::Missing;
    }
}

// Back from the mission: the chest, then out through the exit popup.
void Bot::leave_menu() {
    if (quit_pressed_) return;
    if (chest_ == Chest::NotSeen) return claim_chest();
    if (showing("/Canvas/Popups/ExitPopup")) {
        if (press("/Canvas/Popups/ExitPopup/YesButton")) quit_pressed_ = true;
        return;
    }
    press("/Canvas/MainMenuPanel/Icons/QuitIcon");
}

// True while the fail panel shows. A planned death is answered with the revive video, once; any
// other ends the run, as does a revive that is not offered or does not come.
bool Bot::on_fail_panel(const GameManager& g) {
    GameObject* fail = g.FailPanel.get();
    bool shown = fail && fail->active_in_hierarchy();
    double real = time::real_now();
    if (!shown) {
        fail_seen_at_ = -1;
        if (revive_pressed_ && !revived_) {
            revived_ = true;
            die_ = false;
            log::info("Autoplay: revived; now playing to win");
        }
        return false;
    }
    if (fail_seen_at_ < 0) fail_seen_at_ = real;
    std::string why;
    if (plan_.die && !revive_pressed_) {
        if (press("/Canvas/FailPanel/ReviveButton")) {
            revive_pressed_ = true;
            revive_pressed_at_ = real;
            log::info("Autoplay: watching the video to revive");
            return true;
        }
        // The panel and its button show together; a moment's grace for a late button.
        if (real - fail_seen_at_ < kReviveGrace) return true;
        why = "no revive was offered";
    } else if (revive_pressed_ && !revived_) {
        // The video is playing: its result closes the panel.
        if (real - revive_pressed_at_ < kVideoWait) return true;
        why = "the revive video did not revive";
    }
    mission_ = "failed";
    outcome_ = why.empty() ? "failed" : "failed: " + why;
    log::info("Autoplay: mission ", outcome_);
    return true;
}

namespace {
constexpr const char* kEditor = "/Canvas/HUDEditor";
constexpr int kEditPointer = 7;
// Right, in screen pixels: the stick moves over to where a thumb rests more easily.
constexpr float kStickShift = 40;
constexpr float kAttackSize = 1.5f, kAttackAlpha = 0.5f;
}  // namespace

// A finger on the object at `path`: kind 0 goes down at its centre, 1 moves dx to the right,
// 2 comes up where it is; with value_share 0..1 it goes down that far across the object and up.
void Bot::touch(const char* path, int kind, float dx, float value_share) {
    engine::Engine& e = engine::Engine::current();
    GameObject* o = scene::find(path);
    if (!o) return;
    const engine::Screen& screen = e.input().screen();
    e.ui().layout().compute(screen.width, screen.height);
    const engine::UiNode* n = e.ui().layout().find(*o);
    if (!n) return;
    float x = (n->rect.x0 + n->rect.x1) * 0.5f;
    const float y = (n->rect.y0 + n->rect.y1) * 0.5f;
    using K = engine::PointerEvent::Kind;
    if (value_share >= 0) {
        x = n->rect.x0 + n->rect.width() * value_share;
        e.input().push_pointer({K::Down, kEditPointer, x, y});
        e.input().push_pointer({K::Up, kEditPointer, x, y});
        return;
    }
    if (kind == 0) e.input().push_pointer({K::Down, kEditPointer, x, y});
    else if (kind == 1) e.input().push_pointer({K::Move, kEditPointer, x + dx, y});
    else e.input().push_pointer({K::Up, kEditPointer, x, y});
}

// Once per run, before the first fight: open the HUD editor, reset it, move the stick to the right, make the
// attack button larger and half see-through, save. True while editing.
bool Bot::edit_layout() {
    auto share = [](const char* slider_path, float value) {
        GameObject* o = scene::find(slider_path);
        auto* s = o ? o->get_component<Slider>() : nullptr;
        if (!s || !(s->maxValue > s->minValue)) return 0.5f;
        return (value - s->minValue) / (s->maxValue - s->minValue);
    };
    switch (edit_) {
        case Edit::Done: return false;
        case Edit::NotYet:
            if (!scene::find(kEditor)) {
                edit_ = Edit::Done;
                return false;
            }
            if (press("/Canvas/HUD/LayoutButton")) {
                log::info("Autoplay: editing the HUD layout");
                edit_ = Edit::Opened;
            }
            return true;
        case Edit::Opened:
            if (!showing(kEditor)) return true;
            // From the default layout, so that run after run on one data dir saves the same layout
            // rather than walking the stick off the screen.
            if (!press("/Canvas/HUDEditor/Panel/ResetButton")) return true;
            edit_ = Edit::Reset;
            return true;
        case Edit::Reset:
            touch("/Canvas/HUDEditor/Copies/Joystick/Image", 0);
            edit_ = Edit::StickDown;
            return true;
        case Edit::StickDown:
            // From the place it went down: the copy has not moved yet.
            touch("/Canvas/HUDEditor/Copies/Joystick/Image", 1, kStickShift);
            edit_ = Edit::StickMoved;
            return true;
        case Edit::StickMoved:
            touch("/Canvas/HUDEditor/Copies/Joystick/Image", 2);
            touch("/Canvas/HUDEditor/Copies/AttackButton/Image", 0);
            touch("/Canvas/HUDEditor/Copies/AttackButton/Image", 2);
            edit_ = Edit::AttackSelected;
            return true;
        case Edit::AttackSelected:
            touch("/Canvas/HUDEditor/Panel/SizeSlider", 0, 0, share("/Canvas/HUDEditor/Panel/SizeSlider", kAttackSize));
            edit_ = Edit::Sized;
            return true;
        case Edit::Sized:
            touch("/Canvas/HUDEditor/Panel/TransparencySlider", 0, 0,
                  share("/Canvas/HUDEditor/Panel/TransparencySlider", kAttackAlpha));
            edit_ = Edit::Faded;
            return true;
        case Edit::Faded:
            if (!press("/Canvas/HUDEditor/Panel/SaveButton")) return true;
            if (GameObject* stick = scene::find("/Canvas/HUD/Joystick"))
                if (auto* r = stick->get_component<RectTransform>())
                    log::info("Autoplay: HUD layout saved: stick at ", log::num(r->anchoredPosition.x), ", ",
                              log::num(r->anchoredPosition.y), "; attack button at scale ",
                              log::num(scene::find("/Canvas/HUD/AttackButton")->local_scale().x));
            edit_ = Edit::Done;
            return false;
    }
    return false;
}

void Bot::play_mission(GameManager& g) {
    track_health();
    if (on_fail_panel(g)) {
        stop();
        return;
    }
    // The editor opens once the player has control.
    if (edit_ == Edit::NotYet) {
        GameObject* hud = g.PlayControl.get();
        GameObject* m = monster();
        if (hud && hud->active_in_hierarchy() && m && m->active_in_hierarchy()) {
            stop();
            if (edit_layout()) return;
        }
    } else if (edit_layout()) {
        stop();
        return;
    }
    if (GameObject* done = g.CompletePanel.get(); done && done->active_in_hierarchy()) {
        stop();
        if (mission_.empty()) log::info("Autoplay: mission complete");
        mission_ = "won";
        press("/Canvas/CompletePanel/MenuButton");
        return;
    }
    GameObject* m = monster();
    GameObject* controls = g.PlayControl.get();
    bool in_control = m && m->active_in_hierarchy() && controls && controls->active_in_hierarchy();
    auto* health = m ? m->get_component<CharacterHealth>() : nullptr;
    // A cutscene runs, or the monster is dying or breaking apart.
    if (!in_control || (health && health->currentHealth <= 0)) {
        stop();
        return;
    }
    if (unstick(*m)) return;
    if (die_) play_to_lose(*m);
    else play_to_win(g);
}

void Bot::game_quit() {
    if (finished()) return;
    bool revived_once = deaths_ == 1 && revived_;
    as_planned_ = quit_pressed_ && mission_ == "won" && (plan_.die ? revived_once : deaths_ == 0 || revived_);
    if (!as_planned_) outcome_ = "the game quit before the end";
    else outcome_ = plan_.die ? "died once, revived, won and quit" : "won and quit";
}

bool Bot::give_up_when_stuck() {
    double game = time::now(), real = time::real_now();
    if (game != last_game_time_) {
        last_game_time_ = game;
        game_time_moved_at_ = real;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
    if (game >= limits_.game_seconds) outcome_ = "gave up after " + log::num(limits_.game_seconds) + " s of game time";
    else if (time::frame_count() >= limits_.frames)
        outcome_ = "gave up after " + std::to_string(limits_.frames) + " frames";
    else if (wall >= limits_.wall_seconds)
        outcome_ = "gave up after " + log::num(limits_.wall_seconds) + " s of wall time";
    else if (real - game_time_moved_at_ >= limits_.still_seconds)
        outcome_ = "gave up: game time stood still for " + log::num(limits_.still_seconds) + " s (time scale " +
                   log::num(time::scale()) + ") and no panel ended the mission";
    if (outcome_.empty()) return false;
    log::warning("Autoplay: ", outcome_);
    return true;
}

// Walking but not moving for a second means something is in the way. A building in the way is
// knocked down; anything else is walked around, to one side and then, if that fails too, to the
// other. True while knocking down.
bool Bot::unstick(GameObject& m) {
    double now = time::now();
    if (bashing_until_ > now) {
        stop();
        if (auto* motor = m.get_component<CharacterMotor>(); motor && !motor->is_attacking())
            press("/Canvas/HUD/AttackButton");
        return true;
    }
    if (last_check_time_ < 0 || now - last_check_time_ >= 1.0) {
        bool walking = input::axis("Horizontal") != 0 || input::axis("Vertical") != 0;
        if (walking && last_check_time_ >= 0 && flat_distance(m.position(), last_check_) < 0.5f &&
            sidestep_until_ < now) {
            RaycastHit hit;
            Vec3 eye = m.position() + Vec3{0, 3, 0};
            if (physics::raycast(eye, m.forward(), 6, &hit) && hit.collider &&
                hit.collider->game_object().get_component<ExplodObject>()) {
                log::info("Autoplay: ", hit.collider->game_object().name(), " is in the way");
                bashing_until_ = now + 3;
            } else {
                Vec3 side = (++stuck_count_ % 2) ? m.right() : -m.right();
                sidestep_ = Vec3{side.x, 0, side.z}.normalized();
                sidestep_until_ = now + 1.5;
            }
        }
        last_check_ = m.position();
        last_check_time_ = now;
    }
    return false;
}

// Walk into the first base and stand among its soldiers.
void Bot::play_to_lose(GameObject& m) {
    GameObject* s = nullptr;
    for (GameObject* o : scene::find_with_tag(kBaseTags[0]))
        if (o->get_component<SoldierAI>()) s = o;
    Vec3 goal = s ? s->position() : Vec3{0, 0, 60};
    if (flat_distance(goal, m.position()) > 10) steer(goal);
    else stop();
}

// The bases in order: wreck one, heal it in its zone, then the next; after the third the finale
// plays by itself.
void Bot::play_to_win(const GameManager& g) {
    if (base_ > 2) {
        stop();
        return;
    }
    if (!base_done(g, base_)) {
        fight(base_);
        return;
    }
    GameObject* tree = base_tree(g, base_);
    if (tree && tree->active_in_hierarchy()) {
        log::info("Autoplay: base ", base_ + 1, " restored");
        ++base_;
        return;
    }
    // Done but not healed: the heal button shows inside the base's zone.
    if (press("/Canvas/HUD/HealButton")) return;
    if (GameObject* zone = scene::find(base_ == 0 ? "/Zones/Zone1" : base_ == 1 ? "/Zones/Zone2" : "/Zones/Zone3"))
        steer(zone->position());
}

// What shows decides: the consent popup, the mission, or the menu (before the mission or after it).
void Bot::tick() {
    if (finished()) return;
    if (give_up_when_stuck()) {
        stop();
        return;
    }
    if (answer_consent()) return;
    if (decline_update()) return;
    if (decline_rating()) return;
    if (GameManager* g = gm()) return play_mission(*g);
    if (scene::find("/Canvas/MainMenuPanel")) {
        if (mission_.empty()) start_mission();
        else leave_menu();
    }
}

}  // namespace gs::bot
