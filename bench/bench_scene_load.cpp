// Loading the gameplay scene, against parsing its file alone: the ratio is what building the
// objects, resolving references and waking the behaviours cost beyond reading the JSON. And the main
// menu, loaded as the game does each time a mission ends.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench_checks.h"

#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/assets/scene_loader.h"
#include "engine/engine.h"

namespace {

const std::string kScene = "Gameplay";

// The game's own path: a level restart loads the scene over the previous one, whose objects go
// with it; templates are already cached by then.
void BM_Load_Gameplay_Reload(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());
    std::string error;
    if (!engine.load_scene_now(kScene, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!engine.load_scene_now(kScene, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["objects"] = static_cast<double>(engine.world().object_count());
}
BENCHMARK(BM_Load_Gameplay_Reload)->Unit(benchmark::kMillisecond);

// The first load of a run: templates are read and built too. Making and ending the engine is not
// timed.
void BM_Load_Gameplay_First(benchmark::State& state) {
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<gs::engine::Engine>(bench_engine::quiet_options());
        state.ResumeTiming();
        bool ok = engine->load_scene_now(kScene, &error);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_Load_Gameplay_First)->Unit(benchmark::kMillisecond);

// Baseline: read the same file and parse it as the loader does (its one JSON reader, comments
// allowed).
void BM_Parse_Gameplay_JsonOnly(benchmark::State& state) {
    const std::string path = std::string(GIGASTOMP_SOURCE_ASSETS) + "/scenes/" + kScene + ".scene.json";
    size_t objects = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json doc = gs::engine::parse_json_text(text.str(), path);
        objects = doc.at("objects").size();
        benchmark::DoNotOptimize(doc);
    }
    if (objects == 0) state.SkipWithError("the scene file has no objects");
}
BENCHMARK(BM_Parse_Gameplay_JsonOnly)->Unit(benchmark::kMillisecond);

// Back to the menu: the menu is loaded over the scene before it (here the menu itself).
void BM_Load_MainMenu(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());
    std::string error;
    for (auto _ : state) {
        if (!engine.load_scene_now("MainMenu", &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["objects"] = static_cast<double>(engine.world().object_count());
}
BENCHMARK(BM_Load_MainMenu)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"reload of the gameplay scene", "BM_Load_Gameplay_Reload", nullptr, 1, 1e3, "ms", 20.0, false},
            {"first load of the gameplay scene", "BM_Load_Gameplay_First", nullptr, 1, 1e3, "ms", 20.0, false},
            {"reload against parsing the file alone", "BM_Load_Gameplay_Reload", "BM_Parse_Gameplay_JsonOnly", 1, 1, "",
             0, false},
            {"load of the main menu", "BM_Load_MainMenu", nullptr, 1, 1e3, "ms", 5.0, false},
        });
}
