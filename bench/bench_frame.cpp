// One frame of 10,000 updating behaviours, against the layout the engine's pools replace: the same
// work as one virtual call each on heap objects scattered through memory.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench_checks.h"

#include <algorithm>
#include <cstddef>
#include <iomanip>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace {

constexpr int kBehaviours = 10'000;

class BenchTicker : public gs::Component {
public:
    float elapsed = 0;
    void update() { elapsed += gs::time::delta(); }
};

// Same size as BenchTicker, so both sides move the same bytes and differ in layout and dispatch only.
class VirtualBehaviour {
public:
    virtual ~VirtualBehaviour() = default;
    virtual void update() = 0;
    float elapsed = 0;

private:  // padding to the component's size, never read
    [[maybe_unused]] std::byte engine_state_[sizeof(BenchTicker) - sizeof(void*) - sizeof(float)]{};
};
static_assert(sizeof(VirtualBehaviour) == sizeof(BenchTicker));

// Two final classes with the same body: with one the compiler may guess the target and inline it,
// and the baseline would no longer be a virtual call.
class VirtualTickerA final : public VirtualBehaviour {
public:
    void update() override { elapsed += gs::time::delta(); }
};
class VirtualTickerB final : public VirtualBehaviour {
public:
    void update() override { elapsed += gs::time::delta(); }
};

void counters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["per_behaviour"] =
        benchmark::Counter(kBehaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Frame_EnginePools(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());
    std::vector<BenchTicker*> tickers;
    tickers.reserve(kBehaviours);
    for (int i = 0; i < kBehaviours; ++i)
        tickers.push_back(gs::scene::create("B" + std::to_string(i))->add_component<BenchTicker>());
    engine.run_frame();  // their starts
    const float before = tickers.front()->elapsed + tickers.back()->elapsed;
    for (auto _ : state) engine.run_frame();
    if (!(tickers.front()->elapsed + tickers.back()->elapsed > before))
        state.SkipWithError("behaviours did not update");
    counters(state);
}
BENCHMARK(BM_Frame_EnginePools);

void BM_Frame_VirtualScattered(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());  // time::delta() reads the engine's clock
    engine.run_frame();
    std::mt19937 rng(7);
    // What else lives between two behaviours on the heap: the argument is the most it can take.
    std::uniform_int_distribution<size_t> filler_size(16, static_cast<size_t>(state.range(0)));
    std::vector<std::unique_ptr<std::byte[]>> fillers;  // kept alive, so the behaviours stay apart
    std::vector<std::unique_ptr<VirtualBehaviour>> owned;
    for (int i = 0; i < kBehaviours; ++i) {
        fillers.emplace_back(new std::byte[filler_size(rng)]);
        if (i % 2) owned.emplace_back(new VirtualTickerA);
        else owned.emplace_back(new VirtualTickerB);
    }
    std::vector<VirtualBehaviour*> behaviours;
    for (auto& b : owned) behaviours.push_back(b.get());
    std::shuffle(behaviours.begin(), behaviours.end(), rng);
    for (auto _ : state)
        for (VirtualBehaviour* b : behaviours) b->update();
    if (!(owned.front()->elapsed > 0)) state.SkipWithError("behaviours did not update");
    counters(state);
}
BENCHMARK(BM_Frame_VirtualScattered)->ArgName("max_gap")->Arg(512)->Arg(4096);

}  // namespace

GS_REGISTER(BenchTicker)

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"engine frame per behaviour", "BM_Frame_EnginePools", nullptr, kBehaviours, 1e9, "ns", 2.0, false},
            {"speed-up over virtual calls, heap gaps up to 512 B", "BM_Frame_VirtualScattered/max_gap:512",
             "BM_Frame_EnginePools", 1, 1, "", 4.0, true},
            {"speed-up over virtual calls, heap gaps up to 4 KiB", "BM_Frame_VirtualScattered/max_gap:4096",
             "BM_Frame_EnginePools", 1, 1, "", 4.0, true},
        });
}
