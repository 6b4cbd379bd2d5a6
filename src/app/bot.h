#pragma once
// The autoplay bot: plays the mission through what a person has, the stick axes and the HUD
// buttons, reading the screen the way a person reads it (where things stand, what the labels and
// buttons show).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace gs {
class GameManager;
}

namespace gs::app {

/// When a run is stuck rather than playing. Each limit alone ends it: game time can stand still
/// (a time scale of 0 with no panel to answer it), frames and the wall clock cannot.
struct GiveUpLimits {
    double game_seconds = 1200;
    int64_t frames = 150'000;
    double wall_seconds = 600;
    double still_seconds = 60;  // real time with game time standing still
};

class Bot {
public:
    /// `die`: walk into the first base and let the soldiers win.
    explicit Bot(bool die, GiveUpLimits limits = {})
        : die_(die), limits_(limits), wall_start_(std::chrono::steady_clock::now()) {}
    /// Decides this frame's inputs; call before each frame.
    void tick();
    bool finished() const { return !outcome_.empty(); }
    /// "won", "failed", "gave up: WHY", or "" while playing.
    const std::string& outcome() const { return outcome_; }
    float health_lost() const { return health_lost_; }
    int deaths() const { return deaths_; }

private:
    GameManager* gm() const;
    GameObject* monster() const;
    void steer(Vec3 towards, float speed = 1.0f);
    void stop();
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
    bool read_outcome(const GameManager& g);
    bool give_up_when_stuck();
    bool unstick(GameObject& m);
    void play_to_lose(GameObject& m);
    void play_to_win(const GameManager& g);
    void fight(int base);

    bool die_;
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
};

}  // namespace gs::app
