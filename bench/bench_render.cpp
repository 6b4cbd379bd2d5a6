// Drawing the full level offscreen (llvmpipe, no GPU) at 1280×720, the game-logic share of it
// (gathering the frame from the world), and writing a 1920×1080 picture as PNG off the game thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/graphics/frame_gather.h"
#include "platform/render.h"
#include "render/png_write.h"

namespace {

using Clock = std::chrono::steady_clock;

// The level after its opening: everything is out, the monster in play, the quality high (the
// dearest: full resolution and shadows).
struct Level {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    // Stays false unless the scene loaded and the warm-up ran to its end, so callers test it
    // before they draw or gather.
    bool ok = false;
    explicit Level(int width, int height) {
        // Set before the load, so the scene starts and warms up at the size it is later drawn at;
        // draw_now is given no size of its own.
        engine.input().set_screen({width, height, 96});
        if (!engine.load_scene_now("Gameplay")) return;
        // 1200 frames, which is 20 seconds of game time at 60 frames per second.
        engine.run_frames(60 * 20);
        gs::render::set_quality_level(3);
        ok = true;
    }
};

// Sorts the caller's samples in place, so their order in time is lost. With no samples the
// counters are left out.
void percentiles(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    // An even count takes the upper of the two middle samples: of 40, index 20.
    state.counters["median_ms"] = ms[ms.size() / 2];
    // Integer division makes this the slowest sample for up to 100 of them (40 * 99 / 100 = 39,
    // the last index); 200 samples give index 198, the second slowest.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_Render_FullLevelFrame(benchmark::State& state) {
    Level level(1280, 720);
    std::string error;
    gs::render::Backend* b = level.ok ? level.engine.draw_now(&error) : nullptr;
    if (!b) return state.SkipWithError(("no offscreen context: " + error).c_str());
    // The first draw and its setup are completed here, so they do not spill into the first timed
    // frame.
    b->finish();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        level.engine.draw_now(nullptr);
        // Waits for the drawing to complete; without it the clock could stop while work was still
        // pending.
        b->finish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        ms.push_back(s * 1000);
        // The library takes seconds, while the percentiles are kept in milliseconds.
        state.SetIterationTime(s);
    }
    state.counters["meshes"] = static_cast<double>(level.engine.last_frame().meshes.size());
    percentiles(state, ms);
}
BENCHMARK(BM_Render_FullLevelFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Render_GatherOnly(benchmark::State& state) {
    Level level(1280, 720);
    if (!level.ok) return state.SkipWithError("the level did not load");
    gs::render::FrameDesc d;
    for (auto _ : state) {
        // No engine is passed: the gather finds the world that Level built, so level has to
        // outlive the loop.
        gs::engine::gather_scene(1280, 720, d);
        benchmark::DoNotOptimize(d.meshes.data());
    }
    state.counters["meshes"] = static_cast<double>(d.meshes.size());
}
BENCHMARK(BM_Render_GatherOnly)->Unit(benchmark::kMicrosecond);

// The engine ends on return and only the picture is kept. A failure gives an empty picture, which
// callers recognise by its width.
gs::render::Picture full_hd_frame() {
    Level level(1920, 1080);
    gs::render::Backend* b = level.ok ? level.engine.draw_now(nullptr) : nullptr;
    return b ? b->read_pixels() : gs::render::Picture{};
}

std::string temp_png(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_Png_Encode1080p(benchmark::State& state) {
    gs::render::Picture p = full_hd_frame();
    if (p.width != 1920) return state.SkipWithError("no picture to encode");
    std::string path = temp_png("gigastomp-bench.png"), error;
    for (auto _ : state)
        if (!gs::render::write_png(p, path, &error)) return state.SkipWithError(error.c_str());
    // Each iteration overwrites the same path, so this is the size of the last file, read before
    // it is removed.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Png_Encode1080p)->Unit(benchmark::kMillisecond);

// What the game thread pays to hand a picture to the encoder: the encoding itself is not waited for.
void BM_Png_HandOver1080p(benchmark::State& state) {
    gs::render::Picture p = full_hd_frame();
    if (p.width != 1920) return state.SkipWithError("no picture to encode");
    gs::render::PngWorker worker;
    std::string path = temp_png("gigastomp-bench-handover.png");
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        // submit consumes its picture, so each iteration needs a fresh copy, made while the timer
        // is paused.
        gs::render::Picture copy = p;
        state.ResumeTiming();
        auto t0 = Clock::now();
        uint64_t ticket = worker.submit(std::move(copy), path);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        // Lets each hand-over start with no earlier encode pending, and has the last file written
        // before it is removed below.
        worker.wait(ticket);
        state.ResumeTiming();
    }
    percentiles(state, ms);
    std::filesystem::remove(path);
}
// A fixed count, because only the short hand-over is timed: filling a minimum time with it would
// take a great many iterations, each waiting for a whole encode.
BENCHMARK(BM_Png_HandOver1080p)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    // The second string in each row is a registered benchmark name, so renaming a function means
    // changing its row too.
    return bench_checks::run_with_checks(
        argc, argv,
        {{"full level frame at 1280x720, llvmpipe (mean)", "BM_Render_FullLevelFrame", nullptr, 1, 1000, "ms", 8,
          false},
         {"gathering the frame from the world", "BM_Render_GatherOnly", nullptr, 1, 1000, "ms", 0, false},
         {"PNG of 1920x1080", "BM_Png_Encode1080p", nullptr, 1, 1000, "ms", 25, false},
         {"handing a 1920x1080 picture to the encoder", "BM_Png_HandOver1080p", nullptr, 1, 1000, "ms", 1, false}});
}
