// The HUD layout editor's costs: a pointer hit-tested against the HUD with the editor layer over
// it, and a stored layout of ten controls applied as a scene loads.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_checks.h"
#include "bench_engine.h"
#include "engine/ui/layout.h"
#include "game/controls/UICustomization.h"
#include "platform/prefs.h"

namespace {

struct Level {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    Level() {
        engine.load_scene_now("Gameplay");
        engine.run_frame();
    }
};

void BM_HudAndEditorHitTest(benchmark::State& state) {
    Level level;
    // Both layers laid out at once, every control shown: the most a pointer can be tested against.
    for (const char* p : {"/Canvas/HUD", "/Canvas/HUD/PickUpButton", "/Canvas/HUD/HealButton", "/Canvas/HUDEditor"})
        if (gs::GameObject* o = gs::scene::find(p)) o->set_active(true);
    gs::engine::UiLayout& layout = level.engine.ui().layout();
    layout.compute(1920, 1080);
    gs::GameObject* hit = nullptr;
    float x = 0, y = 0;
    for (auto _ : state) {
        // Sweeps the screen in a coarse grid, across the copies, the sliders and open ground.
        x = x > 1900 ? 0 : x + 37;
        if (x == 0) y = y > 1060 ? 0 : y + 53;
        hit = layout.hit_test(x, y);
        benchmark::DoNotOptimize(hit);
    }
    if (!gs::scene::find("/Canvas/HUDEditor") ||
        !layout.find(*gs::scene::find("/Canvas/HUDEditor/Copies/AttackButton/Image")))
        state.SkipWithError("the editor layer was not laid out");
    state.counters["nodes"] = static_cast<double>(layout.nodes().size());
}
BENCHMARK(BM_HudAndEditorHitTest)->Unit(benchmark::kNanosecond);

void BM_ApplyStoredLayoutOfTenControls(benchmark::State& state) {
    Level level;
    gs::UICustomization* u = gs::UICustomization::Instance.get();
    if (!u || u->uiButtons.empty()) {
        state.SkipWithError("no HUD editor in the level");
        return;
    }
    // Ten controls: the scene's seven, and three more entries over the first of them.
    auto seven = u->uiButtons;
    u->uiButtons.clear();
    for (size_t i = 0; i < 10; ++i) u->uiButtons.push_back(seven[i % seven.size()]);
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        gs::prefs::set_float(n + "positionX", 20.0f * i);
        gs::prefs::set_float(n + "positionY", 200);
        gs::prefs::set_float(n + "scaleX", 1.2f);
        gs::prefs::set_float(n + "scaleY", 1.2f);
        gs::prefs::set_float(n + "scaleZ", 1.2f);
        gs::prefs::set_float(n + "Transparency", 0.6f);
    }
    for (auto _ : state) u->LoadDataFromPrefs();
    if (u->uiButtons[9].controllButton->game_object().local_scale().x != 1.2f)
        state.SkipWithError("the layout was not applied");
}
BENCHMARK(BM_ApplyStoredLayoutOfTenControls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(argc, argv,
                                         {
                                             {"a pointer hit-tested against the HUD and the editor layer",
                                              "BM_HudAndEditorHitTest", nullptr, 1, 1e6, "us", 2.0, false},
                                             {"a stored layout of 10 controls applied at load",
                                              "BM_ApplyStoredLayoutOfTenControls", nullptr, 1, 1e6, "us", 50.0, false},
                                         });
}
