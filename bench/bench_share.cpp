// The share button's cost to the game thread: the frame that captures the screen against the plain
// frame before it, both drawn into an attached backend as a window's frames are (llvmpipe, the
// level with the completion panel up). The PNG's encode and write run on the worker and are not
// part of either frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "bench_engine.h"
#include "device/android/android_sim.h"
#include "device/clock/wall_clock.h"
#include "engine/engine.h"
#include "game/frontend/ShareChanged.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Share_CaptureFrameExtra(benchmark::State& state) {
    const auto data = std::filesystem::temp_directory_path() / "gigastomp-bench-share";
    std::filesystem::remove_all(data);
    auto o = bench_engine::quiet_options();
    o.data_dir = data.string();
    gs::engine::Engine engine(o);
    engine.input().set_screen({static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 96});
    std::string error;
    if (!engine.load_scene_now("Gameplay", &error)) return state.SkipWithError(error.c_str());
    engine.attach_backend(gs::render::make_offscreen_backend(&error));
    if (!engine.backend()) return state.SkipWithError(("no offscreen context: " + error).c_str());
    engine.run_frames(30);
    gs::scene::find("/Canvas/CompletePanel")->set_active(true);
    auto* share = gs::scene::find("/Canvas/CompletePanel/ShareButton")->get_component<gs::ShareChanged>();
    engine.run_frames(5);
    auto timed_frame = [&] {
        auto t0 = Clock::now();
        engine.run_frame();
        engine.backend()->finish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> before, capture, extra;
    for (auto _ : state) {
        // Two frames to settle after the last share's, so the frame before is a plain one.
        state.PauseTiming();
        engine.run_frames(2);
        engine.backend()->finish();  // their drawing is not the next frame's to wait for
        state.ResumeTiming();
        double b = timed_frame();
        share->Clicked();
        double c = timed_frame();
        before.push_back(b);
        capture.push_back(c);
        extra.push_back(c - b);
        state.SetIterationTime(std::max(0.0, c - b) / 1000);
        state.PauseTiming();
        while (share->isProcessing) engine.run_frame();
        engine.backend()->finish();
        engine.get<gs::engine::WallClock>().move_by_ms(1000);  // a file of its own each time
        state.ResumeTiming();
    }
    if (engine.get<gs::engine::AndroidSim>().share_sheet.size() != before.size())
        state.SkipWithError("a share did not reach the share sheet");
    state.counters["frame_before_ms"] = median(before);
    state.counters["capture_frame_ms"] = median(capture);
    state.counters["extra_median_ms"] = median(extra);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_Share_CaptureFrameExtra)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(argc, argv,
                                         {{"capture frame over the frame before, 1280x720 (mean)",
                                           "BM_Share_CaptureFrameExtra/1280/720", nullptr, 1, 1000, "ms", 1, false},
                                          {"capture frame over the frame before, 1920x1080 (mean)",
                                           "BM_Share_CaptureFrameExtra/1920/1080", nullptr, 1, 1000, "ms", 1, false}});
}
