#include "session.h"

#include <chrono>
#include <cstdio>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace gs::app {

namespace {
// Presses a HUD button as a person would; false when it is missing or cannot be pressed.
bool press(const char* path) {
    log::info("Autoplay: press ", path);
    GameObject* o = scene::find(path);
    auto* b = o ? o->get_component<Button>() : nullptr;
    if (!b || !b->press()) {
        log::warning("Session: cannot press ", path);
        return false;
    }
    return true;
}
}  // namespace

int run_autoplay(const engine::EngineOptions& opts, const SessionOptions& session) {
    auto wall_start = std::chrono::steady_clock::now();
    engine::Engine e(opts);
    if (!e.load_scene_now("Gameplay")) return 1;
    // Until the bot can fight, the session walks the mission's menus: a few seconds of play, the
    // pause panel, the objective panel, and back to play.
    auto seconds = [&](double s) {
        Ticks target = e.world().real_ticks + to_ticks(s);
        while (e.world().real_ticks < target && !e.services().quit) e.run_frame();
    };
    auto report = [](const char* panel) {
        GameObject* p = scene::find(panel);
        log::info("Autoplay: time scale ", time::scale(), ", ", panel, (p && p->active_in_hierarchy()) ? " shown" : " hidden");
    };
    log::info("Autoplay: mission loaded, ", scene::find_with_tag("baseone").size() + scene::find_with_tag("basetwo").size() +
                                                 scene::find_with_tag("basethree").size(),
              " base objects standing");
    seconds(2);
    press("/Canvas/HUD/PauseButton");
    report("/Canvas/PausePanel");
    seconds(1);
    press("/Canvas/PausePanel/ResumeButton");
    report("/Canvas/PausePanel");
    seconds(1);
    press("/Canvas/HUD/ObjectiveButton");
    report("/Canvas/ObjectivePanel");
    seconds(1);
    press("/Canvas/ObjectivePanel/CloseButton");
    report("/Canvas/ObjectivePanel");
    seconds(2);
    (void)session;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("\nsummary\n  outcome: session ended (the mission is not played to its end yet)\n"
                "  game time: %s s\n  frames: %lld\n  wall time: %.3f s\n",
                log::num(time::now()).c_str(), static_cast<long long>(time::frame_count()), wall);
    return 0;
}

}  // namespace gs::app
