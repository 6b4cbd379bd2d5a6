#pragma once
// The moments of a run a person would want to see, as PNGs: the menu, the opening, each base
// wrecked and restored, the break-up, the finale and the completion panel; and, last, a strip of
// what the first minute sounded like, mixed through the loopback device while it lasted. Watched
// from outside the game, once a frame; the game runs the same with or without it.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "render/png_write.h"

namespace gs::bot {

class AutoplayPictures {
public:
    explicit AutoplayPictures(std::string dir) : dir_(std::move(dir)) {}
    /// Looks at the game after a frame and takes the pictures that are due.
    void after_frame(engine::Engine& engine);
    /// Waits for every picture to be written; the names written, and errors logged.
    std::vector<std::string> finish();

private:
    struct Moment {
        std::string label;
        bool seen = false;  // the moment has come; the picture follows after `delay`
        bool taken = false;
        double due = 0;             // real seconds
        int width = 0, height = 0;  // a screen of this shape for the picture; 0: the run's own
    };
    void arm(Moment& m, bool now_true, double real, double delay);
    void shoot(engine::Engine& engine, Moment& m);
    void listen(engine::Engine& engine);

    std::string dir_;
    Moment menu_{"menu"}, opening_{"opening"}, wrecked_[3]{{"base1-wrecked"}, {"base2-wrecked"}, {"base3-wrecked"}},
        restored_[3]{{"base1-restored"}, {"base2-restored"}, {"base3-restored"}}, breakup_{"break-up"},
        finale_{"finale"}, complete_{"complete"}, menu_upright_{"menu-720x1280", false, false, 0, 720, 1280},
        hud_upright_{"hud-720x1280", false, false, 0, 720, 1280}, way_{"way-to-base2"}, layout_{"layout-saved"},
        revive_ad_{"revive-ad"};
    // The fight: a soldier's shot in view, a struck building lit up, base one coming back to life.
    Moment firing_{"soldier-firing"}, hit_{"hit-flash"}, restoring_{"base1-restoring"};
    int shots_seen_ = 0;
    bool in_view(engine::Engine& engine, Vec3 at) const;
    void watch_the_fight(engine::Engine& engine, double real);
    // The creature in action: the swing as its blow lands, the stomp with the knee drawn up.
    Moment swing_{"creature-swing"}, stomp_{"creature-stomp"};
    int count_ = 0;
    bool failed_ = false;  // no backend: no more tries
    enum class Listening { NotYet, On, Done } listening_ = Listening::NotYet;
    std::vector<float> heard_;                     // the first minute of the mix, stereo
    const std::vector<float>* hearing_ = nullptr;  // the mix while it is being heard
    render::PngWorker worker_;
    std::vector<std::pair<uint64_t, std::string>> pending_;
};

}  // namespace gs::bot
