// The full level's frame as the highest quality draws it (the creature skinned, the sun's depth
// map), offscreen under llvmpipe at 1280×720, on the level and on the benchmark city (ten times
// the buildings): what is out of the camera's view and throws no shadow into it is left out, so
// the city should cost well under twice the level.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/graphics/frame_gather.h"
#include "platform/render.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The middle figure of `v`, under `name`; nothing when there is none.
void put_median(benchmark::State& state, const char* name, std::vector<double> v) {
    if (v.empty()) return;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    state.counters[name] = v[v.size() / 2];
}

// `scene` loaded at 1280×720, `frames` of it run headless, the quality high, and the offscreen
// backend that then draws it; nullptr (the benchmark skipped, saying why) when either fails.
gs::render::Backend* high_quality_backend(benchmark::State& state, gs::engine::Engine& engine, const char* scene,
                                          int frames) {
    engine.input().set_screen({1280, 720, 96});
    if (!engine.load_scene_now(scene)) {
        state.SkipWithError("the level did not load");
        return nullptr;
    }
    engine.run_frames(frames);
    gs::render::set_quality_level(3);
    std::string error;
    gs::render::Backend* b = engine.draw_now(&error);
    if (!b) state.SkipWithError(("no offscreen context: " + error).c_str());
    return b;
}

// `cull` off draws every instance, as the renderer did before it left any out: the lever's worth.
// `passes` waits for each pass before the next and reports each one's median milliseconds: where
// the time goes (the waits cost a little, so the frame's own figure is the one without).
void BM_City_Frame(benchmark::State& state, const char* scene, bool cull, bool passes) {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    // The opening is over, the monster walks in play.
    gs::render::Backend* b = high_quality_backend(state, engine, scene, 60 * 20);
    if (!b) return;
    b->finish();
    std::vector<double> ms, cpu, main_cpu;
    std::array<std::vector<double>, gs::render::DrawStats::PassCount> pass_ms;
    gs::render::FrameDesc frame;
    for (auto _ : state) {
        const double c0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID), m0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        auto t0 = Clock::now();
        gs::engine::gather_scene(1280, 720, frame);
        frame.cull = cull;
        frame.time_passes = passes;
        b->draw(frame);
        b->finish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        for (size_t p = 0; passes && p < pass_ms.size(); ++p) pass_ms[p].push_back(b->last_stats().pass_ms[p]);
        ms.push_back(s * 1000);
        cpu.push_back(cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - c0);
        main_cpu.push_back(cpu_ms(CLOCK_THREAD_CPUTIME_ID) - m0);
        state.SetIterationTime(s);
    }
    put_median(state, "median_ms", ms);
    // The work of every thread (the rasteriser's too): a figure that a busy machine moves less.
    put_median(state, "cpu_ms", cpu);
    // The calling thread's own: the game's gathering and the driver's vertex work and binning, which
    // the rasteriser's threads wait for.
    put_median(state, "main_cpu_ms", main_cpu);
    const gs::render::DrawStats stats = b->last_stats();
    state.counters["instances"] = static_cast<double>(stats.meshes);
    state.counters["seen"] = static_cast<double>(stats.seen);
    state.counters["casters"] = static_cast<double>(stats.casters);
    state.counters["draw_calls"] = static_cast<double>(stats.draw_calls);
    for (size_t p = 0; p < pass_ms.size(); ++p)
        put_median(state, gs::render::pass_name(static_cast<gs::render::DrawStats::Pass>(p)), pass_ms[p]);
}
// Frame times as the iterations measured them, three rounds of at least `seconds` each.
#define TIMED_FRAME(seconds) \
    UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(seconds)->Repetitions(3)->ReportAggregatesOnly(true)
#define CITY_FRAME(name, scene, cull, passes) \
    BENCHMARK_CAPTURE(BM_City_Frame, name, scene, cull, passes)->TIMED_FRAME(1.0)
// What the software rasteriser charges for a frame at the high level before any of its content:
// the 3D target cleared and copied out (every frame pays that), then the same with one blended
// quad over the whole screen, the simplest shader touching every pixel once. Against these the
// full frame's figure reads as its content's cost.
void BM_Fill_Floor(benchmark::State& state, int layers) {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    gs::render::Backend* b = high_quality_backend(state, engine, "Gameplay", 0);
    if (!b) return;
    gs::render::FrameDesc frame;
    gs::engine::gather_scene(1280, 720, frame);
    frame.meshes.clear();
    frame.skinned.clear();
    frame.particles.clear();
    frame.shadows = false;
    frame.edge_tint = {};
    frame.ui.clear();
    for (int i = 0; i < layers; ++i) {
        gs::render::UiQuad q;
        q.x1 = 1280;
        q.y1 = 720;
        q.color = {0.2f, 0.3f, 0.4f, 0.5f};
        frame.ui.push_back(q);
    }
    b->draw(frame);
    b->finish();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        b->draw(frame);
        b->finish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        ms.push_back(s * 1000);
        state.SetIterationTime(s);
    }
    put_median(state, "median_ms", std::move(ms));
}
BENCHMARK_CAPTURE(BM_Fill_Floor, empty_scene, 0)->TIMED_FRAME(0.5);
BENCHMARK_CAPTURE(BM_Fill_Floor, one_layer, 1)->TIMED_FRAME(0.5);

CITY_FRAME(level, "Gameplay", true, false);
CITY_FRAME(city, "BenchCity", true, false);
CITY_FRAME(level_drawing_all, "Gameplay", false, false);
CITY_FRAME(city_drawing_all, "BenchCity", false, false);
CITY_FRAME(level_by_pass, "Gameplay", true, true);
CITY_FRAME(city_by_pass, "BenchCity", true, true);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {{"full level frame, creature skinned, shadow maps, 1280x720 llvmpipe", "BM_City_Frame/level", nullptr, 1, 1000,
          "ms", 8, false},
         {"the city (ten times the buildings) over the level", "BM_City_Frame/city", "BM_City_Frame/level", 1, 1, "", 2,
          false},
         {"the city drawing everything over the city leaving out what is unseen", "BM_City_Frame/city_drawing_all",
          "BM_City_Frame/city", 1, 1, "", 0, false},
         {"the level drawing everything over the level leaving out what is unseen", "BM_City_Frame/level_drawing_all",
          "BM_City_Frame/level", 1, 1, "", 0, false},
         {"an empty 3D scene (clear and copy out), 1280x720 llvmpipe", "BM_Fill_Floor/empty_scene", nullptr, 1, 1000,
          "ms", 0, false},
         {"one blended full-screen layer over it", "BM_Fill_Floor/one_layer", nullptr, 1, 1000, "ms", 0, false}});
}
