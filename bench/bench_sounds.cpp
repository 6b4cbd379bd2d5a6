// The synthesizer at start: every clip of assets/sounds.json parsed and rendered, which the game
// does once before its first frame (target: under 200 ms), and the parse alone beside it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "device/audio/synth.h"

namespace {

using namespace gs::engine::audio;

std::string sounds_text() {
    std::ifstream in(std::string(GIGASTOMP_SOURCE_ASSETS) + "/sounds.json", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_Sounds_RenderAll(benchmark::State& state) {
    const std::string text = sounds_text();
    double seconds = 0.0;
    for (auto _ : state) {
        std::map<std::string, Clip> clips;
        std::string error;
        if (!render_sounds(text, clips, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds = 0.0;
        for (const auto& [name, clip] : clips) seconds += static_cast<double>(clip.samples.size()) / kSampleRate;
        benchmark::DoNotOptimize(clips);
    }
    state.counters["audio_seconds"] = seconds;
}
BENCHMARK(BM_Sounds_RenderAll)->Unit(benchmark::kMillisecond);

void BM_Sounds_ParseOnly(benchmark::State& state) {
    const std::string text = sounds_text();
    for (auto _ : state) {
        std::vector<ClipRecipe> recipes;
        std::string error;
        if (!parse_recipes(text, recipes, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(recipes);
    }
}
BENCHMARK(BM_Sounds_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"every clip rendered at start", "BM_Sounds_RenderAll", nullptr, 1, 1e3, "ms", 200.0, false},
            {"parsing the recipes", "BM_Sounds_ParseOnly", nullptr, 1, 1e3, "ms", 0, false},
        });
}
