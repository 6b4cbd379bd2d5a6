// A frame of the full level (logic and physics) while the monster fights in a base, and the same
// with ten times the buildings and soldiers; and, against real time, a whole autoplay mission and a
// whole run from the first scene through the menu and the mission to the quit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "app/bot/bot.h"
#include "bench_engine.h"
#include "device/app/app_services.h"
#include "engine/engine.h"
#include "game/mission/GameManager.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace {

using namespace gs;

// The level with `copies` of every building and soldier (the originals included), each copy set
// beside the level so that the bases grow without piling onto each other.
std::unique_ptr<engine::Engine> level(int copies) {
    auto e = std::make_unique<engine::Engine>(bench_engine::quiet_options());
    e->load_scene_now("Gameplay");
    e->run_frame();
    for (const char* root : {"/Explod_Object", "/Soldiers"}) {
        GameObject* r = scene::find(root);
        std::vector<GameObject*> originals;
        for (GameObject* base : r->children()) originals.push_back(base);
        for (int c = 1; c < copies; ++c)
            for (GameObject* o : originals) {
                Vec3 offset{static_cast<float>((c % 4) * 250 - 375), 0, static_cast<float>((c / 4) * 300 + 320)};
                GameObject* copy = scene::instantiate(*o, o->position() + offset, o->rotation());
                copy->set_parent(r, true);
            }
    }
    // Everyone out: the soldiers stand and shoot, the monster walks through base one.
    for (GameObject* s : scene::find("/Soldiers")->children()) s->set_active(true);
    GameManager::instance->TpsPlayer->set_position({0, 0, 40});
    e->run_frames(10);
    return e;
}

void BM_LevelFrame(benchmark::State& state) {
    auto e = level(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        // Back and forth through base one, so the monster keeps touching things.
        float dir = (n++ / 120) % 2 ? -1.0f : 1.0f;
        input::set_axis("Vertical", 0.5f * dir);
        e->run_frame();
    }
    state.counters["objects"] = static_cast<double>(e->world().object_count());
}
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_AutoplayMission(benchmark::State& state) {
    double game = 0, wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        engine::Engine e(bench_engine::quiet_options());
        e.load_scene_now("Gameplay");
        bot::Bot bot(false);
        while (bot.mission_outcome().empty() && !bot.finished() && time::now() < 1200) {
            bot.tick();
            e.run_frame();
        }
        game += time::now();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bot.mission_outcome() != "won") state.SkipWithError(("the bot did not win: " + bot.outcome()).c_str());
    }
    state.counters["game_s_per_wall_s"] = game / wall;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AutoplayMission)->Unit(benchmark::kMillisecond)->Iterations(3);

// As `gigastomp autoplay` runs it (simulated ad networks always ready), from the consent popup of a
// first run to the quit through the exit popup.
void BM_AutoplayRun(benchmark::State& state) {
    double game = 0, wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto opts = bench_engine::quiet_options();
        opts.ads = engine::AdMode::Ready;
        engine::Engine e(opts);
        e.load_scene_now(e.scene_order().front());
        bot::Bot bot(bot::BotPlan{});
        while (!bot.finished() && !e.get<gs::engine::AppServices>().quit && time::now() < 1200) {
            bot.tick();
            e.run_frame();
        }
        if (e.get<gs::engine::AppServices>().quit) bot.game_quit();
        game += time::now();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!bot.as_planned()) state.SkipWithError(("the run did not end as planned: " + bot.outcome()).c_str());
    }
    state.counters["game_s_per_wall_s"] = game / wall;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AutoplayRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
