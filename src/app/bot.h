#pragma once
// The autoplay bot: plays the mission through what a person has, the stick axes and the HUD
// buttons, reading the screen the way a person reads it (where things stand, what the labels and
// buttons show).
#include <string>

#include "platform/math.h"
#include "platform/scene.h"

namespace gs {
class GameManager;
}

namespace gs::app {

class Bot {
public:
    /// `die`: walk into the first base and let the soldiers win.
    explicit Bot(bool die) : die_(die) {}
    /// Decides this frame's inputs; call before each frame.
    void tick();
    bool finished() const { return !outcome_.empty(); }
    /// "won", "failed", or "" while playing.
    const std::string& outcome() const { return outcome_; }
    float health_lost() const { return health_lost_; }
    int deaths() const { return deaths_; }

private:
    enum class Phase { Fight, Heal, Cutscene, Finale };
    GameManager* gm() const;
    GameObject* monster() const;
    void steer(Vec3 towards, float speed = 1.0f);
    void stop();
    bool press(const char* path);
    bool pressable(const char* path) const;
    GameObject* nearest_target(int base) const;
    GameObject* nearest_pickup() const;
    int targets_within(int base, Vec3 at, float radius) const;
    void fight(int base);
    void track_health();

    bool die_;
    std::string outcome_;
    Phase phase_ = Phase::Fight;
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
};

}  // namespace gs::app
