// The gameplay HUD as the renderer asks for it each frame: its quads (layout, images, labels
// through the glyph atlas), and one pointer hit-tested against the whole of it.
#include <benchmark/benchmark.h>

#include "bench_checks.h"
#include "bench_engine.h"
#include "engine/ui/draw.h"
#include "engine/ui/layout.h"

namespace {

// The level with its HUD showing (the opening cutscene over), both ability buttons charging.
struct Hud {
    gs::engine::Engine engine{bench_engine::quiet_options()};
    Hud() {
        engine.load_scene_now("Gameplay");
        engine.run_frame();
        for (const char* p : {"/Canvas/HUD", "/Canvas/HUD/PickUpButton", "/Canvas/HUD/HealButton", "/Canvas/Msg"})
            if (gs::GameObject* o = gs::scene::find(p)) o->set_active(true);
        if (auto* msg = gs::scene::find("/Canvas/Msg"))
            msg->get_component<gs::Text>()->text = "Enemy base one ahead. Smash it!";
        if (auto* fill = gs::scene::find("/Canvas/HUD/StompButton/Fill"))
            fill->get_component<gs::Image>()->fillAmount = 0.4f;
    }
};

void BM_HudQuads(benchmark::State& state) {
    Hud hud;
    gs::render::FrameDesc d;
    gs::engine::append_ui(hud.engine.ui(), 1920, 1080, d);  // glyphs rasterised once, as in a game's first frame
    size_t quads = 0;
    for (auto _ : state) {
        d.ui.clear();
        gs::engine::append_ui(hud.engine.ui(), 1920, 1080, d);
        quads = d.ui.size();
        benchmark::DoNotOptimize(d.ui.data());
    }
    if (quads < 40) state.SkipWithError("the HUD drew too few quads");
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_HudQuads)->Unit(benchmark::kMicrosecond);

void BM_HudHitTest(benchmark::State& state) {
    Hud hud;
    gs::engine::UiLayout& layout = hud.engine.ui().layout();
    layout.compute(1920, 1080);
    gs::GameObject* hit = nullptr;
    float x = 0;
    for (auto _ : state) {
        // Sweeps the screen's width at the height of the ability buttons.
        x = x > 1900 ? 0 : x + 7;
        hit = layout.hit_test(x, 930);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["nodes"] = static_cast<double>(layout.nodes().size());
}
BENCHMARK(BM_HudHitTest)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"the gameplay HUD's quads", "BM_HudQuads", nullptr, 1, 1e3, "ms", 1.0, false},
            {"a pointer hit-tested against the HUD", "BM_HudHitTest", nullptr, 1, 1e6, "us", 20.0, false},
        });
}
