#pragma once
// The autoplay bot: plays a whole run through what a person has, the buttons on screen and the
// stick axes, reading the screen the way a person reads it (which popup or panel shows, where
// things stand, what the labels show): the consent popup, the menu, the mission, the chest and the
// quit.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace gs {
class GameManager;
}

namespace gs::bot {

/// When a run is stuck rather than playing. Each limit alone ends it: game time can stand still
/// (a time scale of 0 with no panel to answer it), frames and the wall clock cannot.
struct GiveUpLimits {
    double game_seconds = 1200;
    int64_t frames = 150'000;
    double wall_seconds = 600;
    double still_seconds = 60;  // real time with game time standing still
};

/// What the bot sets out to do besides winning.
struct BotPlan {
    bool die = false;             // die once in the first base, revive through the rewarded video, then win
    bool reject_consent = false;  // refuse the consent question when it is asked
};

class Bot {
public:
    explicit Bot(BotPlan plan, GiveUpLimits limits = {})
        : plan_(plan), die_(plan.die), limits_(limits), wall_start_(std::chrono::steady_clock::now()) {}
    explicit Bot(bool die, GiveUpLimits limits = {}) : Bot(BotPlan{.die = die}, limits) {}
    /// Decides this frame's inputs; call before each frame.
    void tick();
    /// The game quit (after the frame that asked): the run is over, and its verdict is set.
    void game_quit();
    /// Ends the run from outside: what the bot cannot see stopped it.
    void give_up(const std::string& why) {
        if (!finished()) outcome_ = "gave up: " + why;
    }
    /// True once the run is over: it failed, the bot gave up, or the game quit.
    bool finished() const { return !outcome_.empty(); }
    /// "won and quit" (with `die`: "died once, revived, won and quit"), "failed" or "failed: WHY",
    /// "gave up: WHY",
    /// "the game quit before the end", or "" while playing.
    const std::string& outcome() const { return outcome_; }
    /// Whether the run went as planned (ended as `outcome` says it should).
    bool as_planned() const { return as_planned_; }
    /// The mission's end as the bot saw it: "won", "failed", or "" before that.
    const std::string& mission_outcome() const { return mission_; }
    /// Whether the bot answered the consent popup in this run (false when it was not asked).
    bool answered_consent() const { return answered_consent_; }
    bool declined_update_ = false;  // "Later" pressed once; a forced update stays up and play goes on
    enum class Chest { NotSeen, Claimed, Locked, Missing };
    Chest chest() const { return chest_; }
    float health_lost() const { return health_lost_; }
    int deaths() const { return deaths_; }

private:
    GameManager* gm() const;
    GameObject* monster() const;
    void steer(Vec3 towards, float speed = 1.0f);
    void stop();
    // The camera's forward on the ground: the direction the stick's up walks the monster.
    Vec3 view_forward(GameObject& m) const;
    bool press(const char* path);
    bool pressable(const char* path) const;
    // What is left of a base, read once per tick: where each piece stands and how wide it is.
    struct Target {
        GameObject* object;
        Vec3 position;
        float half_width;
        bool soldier;
    };
    void read_targets(int base);
    const Target* nearest_target(Vec3 from) const;
    GameObject* nearest_pickup() const;
    int targets_within(Vec3 at, float radius) const;
    void track_health();
    // What tick decides, in the order it decides it.
    bool give_up_when_stuck();
    bool unstick(GameObject& m);
    void play_to_lose(GameObject& m);
    void play_to_win(const GameManager& g);
    void fight(int base);
    // The front end, each as a person does it.
    bool answer_consent();
    bool decline_update();
    bool decline_rating();
    void start_mission();
    void leave_menu();
    void claim_chest();
    void play_mission(GameManager& g);
    bool on_fail_panel(const GameManager& g);
    bool edit_layout();
    void touch(const char* path, int kind, float dx = 0, float value_share = -1);

    BotPlan plan_;
    bool die_;  // still to die: cleared by the revive
    GiveUpLimits limits_;
    std::chrono::steady_clock::time_point wall_start_;
    std::string outcome_;
    // Game time when last seen to move, and the real time then.
    double last_game_time_ = -1;
    double game_time_moved_at_ = 0;
    int base_ = 0;
    float health_lost_ = 0;
    float last_health_ = -1;
    bool was_dead_ = false;
    int deaths_ = 0;
    // Getting unstuck: where the monster was when last checked, and a sidestep in progress.
    Vec3 last_check_{};
    double last_check_time_ = -1;
    double sidestep_until_ = -1;
    Vec3 sidestep_{};
    int stuck_count_ = 0;
    double bashing_until_ = -1;  // knocking down a building that blocks the way
    double next_press_ = 0;
    std::vector<Target> targets_;  // kept between ticks for its storage only
    std::string mission_;
    bool as_planned_ = false;
    bool answered_consent_ = false;
    bool revive_pressed_ = false;
    bool revived_ = false;
    double fail_seen_at_ = -1;  // real time
    double revive_pressed_at_ = -1;
    bool quit_pressed_ = false;
    Chest chest_ = Chest::NotSeen;
    // The HUD layout edit made once per run, one step a frame.
    enum class Edit { NotYet, Opened, Reset, StickDown, StickMoved, AttackSelected, Sized, Faded, Done };
    Edit edit_ = Edit::NotYet;
};

}  // namespace gs::bot
