// Finding the few objects that carry a tag must not cost more in a big scene than in a small one.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench_checks.h"

#include <iomanip>
#include <map>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "platform/scene.h"

namespace {

constexpr int kTagged = 10;

// `range(0)` objects, kTagged of them spread evenly and tagged "Stompable"; the rest carry other
// tags or none, as a city's props and buildings would.
void BM_FindWithTag(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    gs::engine::Engine engine(bench_engine::quiet_options());
    const char* other_tags[] = {"Untagged", "Building", "Prop", "Vehicle"};
    for (int i = 0; i < objects; ++i) {
        gs::GameObject* o = gs::scene::create("O" + std::to_string(i));
        if (i % (objects / kTagged) == 0) o->set_tag("Stompable");
        else o->set_tag(other_tags[i % 4]);
    }
    engine.run_frame();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<gs::GameObject*> v = gs::scene::find_with_tag("Stompable");
        found = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    if (found != kTagged) state.SkipWithError("wrong number of tagged objects found");
}
BENCHMARK(BM_FindWithTag)->ArgName("objects")->Arg(100)->Arg(100'000);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"find_with_tag, 100,000 objects against 100", "BM_FindWithTag/objects:100000",
             "BM_FindWithTag/objects:100", 1, 1, "", 1.2, false},
        });
}
