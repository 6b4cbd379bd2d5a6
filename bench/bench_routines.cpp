// What a routine costs to resume, and that a frame's routine work follows what is due rather than
// what waits.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench_checks.h"

#include <functional>
#include <iomanip>
#include <map>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace {

constexpr int kRoutines = 10'000;
constexpr int kDue = 10;

class BenchRoutines : public gs::Component {
public:
    int64_t resumes = 0;
    gs::Routine every_frame() {
        for (;;) {
            co_await gs::next_frame();
            ++resumes;
        }
    }
    gs::Routine every(double s) {
        for (;;) {
            co_await gs::seconds(s);
            ++resumes;
        }
    }
};

void per_resume(benchmark::State& state, int n) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_resume"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- one resume against one indirect call -------------------------------------------------------

// The scheduler's step alone: advance the clock and run what is due, without the rest of the frame.
void BM_Resume_Routine(benchmark::State& state) {
    gs::engine::Engine engine(bench_engine::quiet_options());
    gs::engine::World& world = engine.world();
    std::vector<BenchRoutines*> owners;
    for (int i = 0; i < kRoutines; ++i) {
        auto* c = gs::scene::create("R" + std::to_string(i))->add_component<BenchRoutines>();
        c->start_routine(c->every_frame());
        owners.push_back(c);
    }
    for (auto _ : state) {
        world.advance_time(engine.frame_step());
        world.scheduler().run_due();
    }
    for (BenchRoutines* c : owners)
        if (c->resumes != static_cast<int64_t>(state.iterations())) {
            state.SkipWithError("a routine did not resume exactly once per step");
            break;
        }
    per_resume(state, kRoutines);
}
BENCHMARK(BM_Resume_Routine);

struct Counted {
    int64_t resumes = 0;
};
struct Callback {
    void (*fn)(Counted*);
    Counted* target;
};
void bump(Counted* c) { ++c->resumes; }

void BM_Resume_FunctionPointer(benchmark::State& state) {
    std::vector<Counted> counted(kRoutines);
    std::vector<Callback> calls;
    for (Counted& c : counted) calls.push_back({&bump, &c});
    benchmark::DoNotOptimize(calls.data());
    for (auto _ : state) {
        for (const Callback& c : calls) c.fn(c.target);
        benchmark::ClobberMemory();
    }
    if (counted.back().resumes != static_cast<int64_t>(state.iterations())) state.SkipWithError("calls were skipped");
    per_resume(state, kRoutines);
}
BENCHMARK(BM_Resume_FunctionPointer);

void BM_Resume_StdFunction(benchmark::State& state) {
    std::vector<Counted> counted(kRoutines);
    std::vector<std::function<void()>> calls;
    for (Counted& c : counted) calls.emplace_back([&c] { ++c.resumes; });
    for (auto _ : state) {
        for (const auto& f : calls) f();
        benchmark::ClobberMemory();
    }
    if (counted.back().resumes != static_cast<int64_t>(state.iterations())) state.SkipWithError("calls were skipped");
    per_resume(state, kRoutines);
}
BENCHMARK(BM_Resume_StdFunction);

// ---- many long waits beside a few due ones -------------------------------------------------------

// Whole frames with `range(0)` routines on waits far beyond the run, beside short waits of which
// exactly kDue come due on every frame. The long waits are spread over the same hundred owners at
// both sizes, so the two differ in waiting routines only.
void BM_Frame_WaitingRoutines(benchmark::State& state) {
    const int waiting = static_cast<int>(state.range(0));
    constexpr int kPhases = 6;  // 0.1 s at 60 frames per second
    gs::engine::Engine engine(bench_engine::quiet_options());
    std::vector<BenchRoutines*> owners;
    for (int i = 0; i < 100; ++i)
        owners.push_back(gs::scene::create("W" + std::to_string(i))->add_component<BenchRoutines>());
    for (int i = 0; i < waiting; ++i) {
        BenchRoutines* c = owners[i % owners.size()];
        c->start_routine(c->every(1e6 + i));  // eleven days and more of game time: never due here
    }
    std::vector<BenchRoutines*> due;
    for (int phase = 0; phase < kPhases; ++phase) {
        for (int i = 0; i < kDue; ++i) {
            auto* c = gs::scene::create("D" + std::to_string(due.size()))->add_component<BenchRoutines>();
            c->start_routine(c->every(0.1));
            due.push_back(c);
        }
        engine.run_frame();
    }
    engine.run_frames(kPhases);
    auto due_resumes = [&] {
        int64_t n = 0;
        for (BenchRoutines* c : due) n += c->resumes;
        return n;
    };
    const int64_t before = due_resumes();
    for (auto _ : state) engine.run_frame();
    if (due_resumes() - before != kDue * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("not exactly kDue routines came due per frame");
    for (BenchRoutines* c : owners)
        if (c->resumes != 0) state.SkipWithError("a long wait came due");
    if (engine.world().routine_count() != static_cast<size_t>(waiting + kPhases * kDue))
        state.SkipWithError("routines were lost");
}
BENCHMARK(BM_Frame_WaitingRoutines)->ArgName("waiting")->Arg(100)->Arg(10'000);

}  // namespace

GS_REGISTER(BenchRoutines)

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"resume against a function-pointer call", "BM_Resume_Routine", "BM_Resume_FunctionPointer", 1, 1, "", 2.0,
             false},
            {"resume against a std::function call", "BM_Resume_Routine", "BM_Resume_StdFunction", 1, 1, "", 2.0, false},
            {"frame, 10,000 waiting against 100", "BM_Frame_WaitingRoutines/waiting:10000",
             "BM_Frame_WaitingRoutines/waiting:100", 1, 1, "", 1.2, false},
        });
}
