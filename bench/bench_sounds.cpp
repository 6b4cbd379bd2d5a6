// The synthesizer at start: every clip of assets/sounds.json parsed and rendered, which the game
// does once before its first frame (target: under 200 ms), and the parse alone beside it. Then the
// mixer's part of a frame on the game thread, with a busy fight's sources playing (target: under
// 0.1 ms); a sound card mixes on its own thread, so the loopback's rendering is left out.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "bench_engine.h"
#include "device/audio/mixer.h"
#include "device/audio/synth.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"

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

void BM_Mixer_BusyFrame(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());
    auto& mixer = gs::engine::service<gs::engine::AudioMixer>();
    if (!mixer.open_loopback()) {
        state.SkipWithError("no loopback device");
        return;
    }
    gs::GameObject* camera = gs::scene::create("Camera");
    camera->set_tag("MainCamera");
    camera->add_component<gs::Camera>();
    int i = 0;
    for (const auto& [name, clip] : mixer.clips()) {
        for (int twice = 0; twice < 2; ++twice, ++i) {
            gs::GameObject* o = gs::scene::create(name);
            o->set_position({static_cast<float>(i % 7 - 3), 0, static_cast<float>(i % 5)});
            auto* s = o->add_component<gs::AudioSource>();
            s->clip = name;
            s->loop = true;
            s->spatialBlend = i % 4 ? 1.0f : 0.0f;
            s->play();
        }
    }
    // The same real time every call: the loopback renders nothing, as a sound card's thread would.
    const gs::engine::FrameTimes times{};
    mixer.on_frame_end(times);
    for (auto _ : state) {
        camera->set_position({0, 0, static_cast<float>(state.iterations() % 3)});
        mixer.on_frame_end(times);
    }
    state.counters["sources"] = i;
}
BENCHMARK(BM_Mixer_BusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"every clip rendered at start", "BM_Sounds_RenderAll", nullptr, 1, 1e3, "ms", 200.0, false},
            {"parsing the recipes", "BM_Sounds_ParseOnly", nullptr, 1, 1e3, "ms", 0, false},
            {"the mixer's part of a busy frame", "BM_Mixer_BusyFrame", nullptr, 1, 1e3, "ms", 0.1, false},
        });
}
