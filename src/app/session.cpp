#include "app/session.h"

#include <chrono>
#include <cstdio>

#include "app/bot.h"
#include "mission/GameManager.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace gs::app {

int run_autoplay(const engine::EngineOptions& opts, const SessionOptions& session) {
    auto wall_start = std::chrono::steady_clock::now();
    engine::Engine e(opts);
    // Straight into the mission: the assets hold no scene before it (no consent popup, no menu)
    // for the bot to pass through.
    if (!e.load_scene_now("Gameplay")) return 1;
    log::info("Autoplay: ", session.die ? "playing to lose" : "playing to win", " (seed ", opts.seed, ")");
    Bot bot(session.die);
    while (!bot.finished() && !e.app().quit) {
        bot.tick();
        e.run_frame();
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::string outcome = bot.finished() ? bot.outcome() : "the game quit before the end";
    std::printf("\nsummary\n  outcome: %s\n  game time: %.2f s\n  frames: %lld\n  wall time: %.3f s\n", outcome.c_str(),
                time::now(), static_cast<long long>(time::frame_count()), wall);
    // Counted as a person reads the progress labels: what was registered at the start and no
    // longer stands for its base (gone, or its base tag taken away when it was counted).
    const char* lists[] = {"baseone", "basetwo", "basethree"};
    for (int i = 0; i < 3; ++i) {
        int total = 0, destroyed = 0;
        if (GameManager* gm = GameManager::instance.get()) {
            Value v = type_of<GameManager>().field(lists[i])->get(gm);
            for (const Value& entry : *v.as<ValueList>()) {
                ++total;
                GameObject* o = entry.as<Ref<GameObject>>()->get();
                if (!o || o->tag() != lists[i]) ++destroyed;
            }
        }
        std::printf("  base %d: %d of %d objects destroyed\n", i + 1, destroyed, total);
    }
    std::printf("  health lost: %s\n  deaths: %d\n", log::num(bot.health_lost()).c_str(), bot.deaths());
    bool expected = session.die ? bot.outcome() == "failed" : bot.outcome() == "won";
    return expected ? 0 : 1;
}

}  // namespace gs::app
