// The full level's frame as the highest quality draws it (the creature skinned, the sun's depth
// map), offscreen under llvmpipe at 1280×720, on the level and on the benchmark city (ten times
// the buildings): what is out of the camera's view and throws no shadow into it is left out, so
// the city should cost well under twice the level.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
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

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// `cull` off draws every instance, as the renderer did before it left any out: the lever's worth.
void BM_City_Frame(benchmark::State& state, const char* scene, bool cull) {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    engine.input().set_screen({1280, 720, 96});
    if (!engine.load_scene_now(scene)) return state.SkipWithError("the level did not load");
    // The opening is over, the monster walks in play, the quality is high.
    engine.run_frames(60 * 20);
    gs::render::set_quality_level(3);
    std::string error;
    gs::render::Backend* b = engine.draw_now(&error);
    if (!b) return state.SkipWithError(("no offscreen context: " + error).c_str());
    b->finish();
    std::vector<double> ms, cpu;
    gs::render::FrameDesc frame;
    for (auto _ : state) {
        const double c0 = process_cpu_ms();
        auto t0 = Clock::now();
        gs::engine::gather_scene(1280, 720, frame);
        frame.cull = cull;
        b->draw(frame);
        b->finish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        ms.push_back(s * 1000);
        cpu.push_back(process_cpu_ms() - c0);
        state.SetIterationTime(s);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    if (!ms.empty()) state.counters["median_ms"] = ms[ms.size() / 2];
    // The work of every thread (the rasteriser's too): a figure that a busy machine moves less.
    if (!cpu.empty()) state.counters["cpu_ms"] = cpu[cpu.size() / 2];
    const gs::render::DrawStats stats = b->last_stats();
    state.counters["instances"] = static_cast<double>(stats.meshes);
    state.counters["seen"] = static_cast<double>(stats.seen);
    state.counters["casters"] = static_cast<double>(stats.casters);
}
#define CITY_FRAME(name, scene, cull)                   \
    BENCHMARK_CAPTURE(BM_City_Frame, name, scene, cull) \
        ->UseManualTime()                               \
        ->Unit(benchmark::kMillisecond)                 \
        ->MinTime(1.0)                                  \
        ->Repetitions(3)                                \
        ->ReportAggregatesOnly(true)
CITY_FRAME(level, "Gameplay", true);
CITY_FRAME(city, "BenchCity", true);
CITY_FRAME(level_drawing_all, "Gameplay", false);
CITY_FRAME(city_drawing_all, "BenchCity", false);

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
          "BM_City_Frame/level", 1, 1, "", 0, false}});
}
