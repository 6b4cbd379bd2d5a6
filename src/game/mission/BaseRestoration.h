#pragma once
// How a base looks through the mission, beside the rules that count it.
#include <vector>

#include "platform/reflect.h"
#include "platform/render.h"

namespace gs {

class ExplodObject;

/// The look of one base: standing; wrecked once it counts as destroyed (what still stands of it is
/// a ruin on scorched ground, so "destroyed completely" reads so); restored while its cutscene
/// plays (its fires go out from the middle outwards, its saplings and a young grove grow, the
/// ground greens out to the base's edge); and restored for good once its vegetation shows, when a
/// fire lit there later dies down at once. It changes looks only: what counts, and when, is the
/// mission's.
class BaseRestoration : public Component {
public:
    int baseNumber = 1;        // 1..3
    float radius = 34;         // metres around this object that belong to the base
    float restoreTime = 11;    // seconds the restoration takes, from the cutscene's start
    Ref<GameObject> cutscene;  // the base's cutscene: its showing starts the restoration
    Ref<GameObject> trees;     // the base's vegetation: once shown, the base stays restored
    Ref<GameObject> ground;    // scorched ground, shown at the wreck
    Ref<GameObject> meadow;    // green ground over it, spreading out during the restoration
    Ref<GameObject> grove;     // young trees that grow during the restoration, until `trees` shows

    enum class State { Standing, Wrecked, Restoring, Restored };
    State state() const { return state_; }
    /// 0 standing, 1 wrecked, 2 restoring, 3 restored.
    int state_number() const { return static_cast<int>(state_); }
    void start() override;
    void update();
    static void reflect(TypeBuilder<BaseRestoration>& t);

private:
    bool base_done() const;
    void wreck();
    void begin_restoring();
    void restore_step(float t);
    void finish();
    /// Stops every stream (flames, smoke) within `reach` of the base's middle.
    void douse(float reach);
    /// The ruins' colour from burnt (0) to overgrown (1).
    void weather_ruins(float t);
    State state_ = State::Standing;
    std::vector<Ref<ExplodObject>> buildings_;
    struct Ruin {
        Ref<ExplodObject> building;
        Color burnt, overgrown;
    };
    std::vector<Ruin> ruins_;
    double restore_started_ = 0;
    double next_douse_ = 0;
    float spread_ = 0;  // metres from the middle to the farthest building's fire
    Vec3 meadow_scale_{}, grove_scale_{};
};

}  // namespace gs
