// Physics step cost with many idle trigger volumes against the same world without them, one
// character-controller move walking and standing, and an explosion's pieces flown as debris against the same pieces as
// rigid bodies in the solver.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace {

using namespace gs;

struct Level {
    std::unique_ptr<engine::Engine> engine;
    CharacterController* hero = nullptr;

    explicit Level(int idle_triggers) {
        engine = std::make_unique<engine::Engine>(bench_engine::quiet_options());
        add_box("Ground", {0, -0.5f, 0}, {400, 1, 400}, false);
        for (int i = 0; i < 20; ++i)
            add_box("Building", {float(i % 5) * 12 - 24, 2, float(i / 5) * 12 + 20}, {6, 4, 6}, false);
        // Zones and pickups far from where anything moves.
        for (int i = 0; i < idle_triggers; ++i)
            add_box("Zone", {float(i % 40) * 5 - 100, 1, float(i / 40) * 5 - 150}, {2, 2, 2}, true);
        GameObject* h = scene::create("Hero");
        hero = h->add_component<CharacterController>();
        engine->run_frames(60);  // let the idle volumes settle
    }
    GameObject* add_box(const char* name, Vec3 at, Vec3 size, bool trigger) {
        GameObject* g = scene::create(name);
        g->set_position(at);
        auto* c = g->add_component<Collider>();
        c->size = size;
        c->isTrigger = trigger;
        c->set_enabled(false);
        c->set_enabled(true);
        return g;
    }
};

void step(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    float dir = 1;
    int n = 0;
    for (auto _ : state) {
        // The hero walks back and forth so that something moves every step.
        if (++n % 200 == 0) dir = -dir;
        level.hero->move({0.05f * dir, -0.01f, 0});
        level.engine->physics().step(0.02f);
    }
    state.counters["bodies"] = static_cast<double>(level.engine->physics().body_count());
}
BENCHMARK(step)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void character_move(benchmark::State& state) {
    Level level(0);
    float dir = 1;
    int n = 0;
    for (auto _ : state) {
        if (++n % 200 == 0) dir = -dir;
        benchmark::DoNotOptimize(level.hero->move({0.05f * dir, -0.01f, 0.02f * dir}));
    }
}
BENCHMARK(character_move)->Unit(benchmark::kMicrosecond);

// A character standing on the ground, pressed onto it by one frame of gravity each frame, while a
// building far off moves every step: the move repeats its last outcome instead of sweeping.
void character_stand(benchmark::State& state) {
    Level level(0);
    GameObject* far = level.add_box("Mover", {-60, 2, -60}, {6, 4, 6}, false);
    const Vec3 press{0, -9.81f / 3600, 0};
    for (int i = 0; i < 5; ++i) level.hero->move(press);
    int n = 0;
    for (auto _ : state) {
        far->set_position({-60, 2, -60 + float(++n % 2)});
        level.engine->physics().step(0.02f);
        level.hero->move(press);
    }
    if (!level.hero->is_grounded()) state.SkipWithError("the character left the ground");
}
BENCHMARK(character_stand)->Unit(benchmark::kMicrosecond);

// Fragments thrown out of eight houses at once, flown for the three seconds they live, around a
// zone and a few standing buildings. Arg 1: as debris (no solver); Arg 0: rigid bodies solved by
// the full solver, as before debris flew on its own.
void fragments(benchmark::State& state) {
    bool debris = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Level level(0);
        level.add_box("Zone", {0, 5, 30}, {70, 24, 70}, true);
        uint64_t seed = 1;
        auto next = [&seed] {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<float>(seed >> 40) / static_cast<float>(1ull << 24);
        };
        for (int house = 0; house < 8; ++house)
            for (int i = 0; i < 8; ++i) {
                GameObject* f = scene::create("Fragment");
                f->set_active(false);
                f->set_position({float(house % 4) * 12 - 18 + next(), 1 + next(), float(house / 4) * 12 + 26});
                f->set_local_scale({1.5f, 2.0f, 1.5f});
                f->add_component<Collider>();
                auto* rb = f->add_component<Rigidbody>();
                rb->isDebris = debris;
                rb->velocity = {next() * 8 - 4, 2 + next() * 3, next() * 8 - 4};
                f->set_active(true);
            }
        state.ResumeTiming();
        for (int i = 0; i < 150; ++i) level.engine->physics().step(0.02f);
        state.PauseTiming();
        level.engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(fragments)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
