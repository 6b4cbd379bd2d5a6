// The preference store on the game thread: what a set costs (the budget is 5 us at the 99.9th
// percentile), what the end-of-frame commit costs on a real file, and a plain hash map insert beside
// them so the figures read as a ratio on whatever machine runs this.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/prefs/store.h"

namespace {

using Clock = std::chrono::steady_clock;
using gs::engine::PrefStore;

// Enough distinct keys that a store far larger than any game's is measured, first sets included.
constexpr size_t kNewKeys = 1 << 16;
constexpr size_t kFrameKeys = 50;

std::vector<std::string> make_keys(size_t n, const char* prefix) {
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i * 2654435761u % 1000003));
    return keys;
}

// Per-call times, so the tail is visible and not averaged away.
class Samples {
public:
    Samples() { ns_.reserve(1 << 22); }
    template <class F>
    void time(F&& f) {
        auto t0 = Clock::now();
        f();
        auto t1 = Clock::now();
        ns_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    }
    double last_seconds() const { return static_cast<double>(ns_.back()) * 1e-9; }
    void report(benchmark::State& state) {
        if (ns_.empty()) return;
        std::sort(ns_.begin(), ns_.end());
        auto at = [&](double q) {
            return static_cast<double>(ns_[static_cast<size_t>(q * static_cast<double>(ns_.size() - 1))]);
        };
        state.counters["p50_ns"] = at(0.5);
        state.counters["p99.9_ns"] = at(0.999);
    }

private:
    std::vector<long long> ns_;
};

// set_* never touches the file, so a store in memory runs exactly the game thread's code.
void BM_PrefSetIntNewKeys(benchmark::State& state) {
    const auto keys = make_keys(kNewKeys, "settings.slot");
    auto store = std::make_unique<PrefStore>("");
    Samples samples;
    size_t next = 0;
    int v = 0;
    for (auto _ : state) {
        if (next == keys.size()) {
            state.PauseTiming();
            store = std::make_unique<PrefStore>("");
            next = 0;
            state.ResumeTiming();
        }
        const std::string& key = keys[next++];
        samples.time([&] { store->set_int(key, ++v); });
    }
    samples.report(state);
}
BENCHMARK(BM_PrefSetIntNewKeys);

void BM_PrefSetStringNewKeys(benchmark::State& state) {
    const auto keys = make_keys(kNewKeys, "profile.name");
    const std::string value = "Stomper of the third base";
    auto store = std::make_unique<PrefStore>("");
    Samples samples;
    size_t next = 0;
    for (auto _ : state) {
        if (next == keys.size()) {
            state.PauseTiming();
            store = std::make_unique<PrefStore>("");
            next = 0;
            state.ResumeTiming();
        }
        const std::string& key = keys[next++];
        samples.time([&] { store->set_string(key, value); });
    }
    samples.report(state);
}
BENCHMARK(BM_PrefSetStringNewKeys);

// The game's pattern: the same few keys written again each frame, the pending list emptied at frame end.
void BM_PrefSetIntRepeatedKeys(benchmark::State& state) {
    const auto keys = make_keys(kFrameKeys, "layout.button");
    PrefStore store("");
    Samples samples;
    size_t next = 0;
    int v = 0;
    for (auto _ : state) {
        if (next == keys.size()) {
            store.commit();
            next = 0;
        }
        const std::string& key = keys[next++];
        samples.time([&] { store.set_int(key, ++v); });
    }
    samples.report(state);
}
BENCHMARK(BM_PrefSetIntRepeatedKeys);

void BM_PrefSetStringRepeatedKeys(benchmark::State& state) {
    const auto keys = make_keys(kFrameKeys, "layout.label");
    const std::string values[] = {"left", "a somewhat longer label than the others"};
    PrefStore store("");
    Samples samples;
    size_t next = 0;
    size_t n = 0;
    for (auto _ : state) {
        if (next == keys.size()) {
            store.commit();
            next = 0;
        }
        const std::string& key = keys[next++];
        const std::string& value = values[++n % 2];
        samples.time([&] { store.set_string(key, value); });
    }
    samples.report(state);
}
BENCHMARK(BM_PrefSetStringRepeatedKeys);

// The end of a frame on a real file: WAL, synchronous=FULL, so each commit waits for the disk.
void BM_PrefCommit(benchmark::State& state) {
    const size_t changed = static_cast<size_t>(state.range(0));
    std::string dir = (std::filesystem::temp_directory_path() / "gs-bench-prefs-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    const auto keys = make_keys(changed, "layout.key");
    {
        PrefStore store(dir + "/prefs.sqlite");
        for (int i = 0; i < 100; ++i) store.set_int("other." + std::to_string(i), i);  // a lived-in store
        store.commit();
        Samples samples;
        int v = 0;
        for (auto _ : state) {
            ++v;
            for (const std::string& key : keys) store.set_int(key, v);
            bool ok = true;
            samples.time([&] { ok = store.commit(); });
            if (!ok) {
                state.SkipWithError("commit failed");
                break;
            }
            state.SetIterationTime(samples.last_seconds());
        }
        samples.report(state);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefCommit)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BaselineHashMapInsertNewKeys(benchmark::State& state) {
    const auto keys = make_keys(kNewKeys, "settings.slot");
    auto map = std::make_unique<std::unordered_map<std::string, int>>();
    Samples samples;
    size_t next = 0;
    int v = 0;
    for (auto _ : state) {
        if (next == keys.size()) {
            state.PauseTiming();
            map = std::make_unique<std::unordered_map<std::string, int>>();
            next = 0;
            state.ResumeTiming();
        }
        const std::string& key = keys[next++];
        samples.time([&] { (*map)[key] = ++v; });
    }
    samples.report(state);
}
BENCHMARK(BM_BaselineHashMapInsertNewKeys);

void BM_BaselineHashMapAssignRepeatedKeys(benchmark::State& state) {
    const auto keys = make_keys(kFrameKeys, "layout.button");
    std::unordered_map<std::string, int> map;
    Samples samples;
    size_t next = 0;
    int v = 0;
    for (auto _ : state) {
        if (next == keys.size()) next = 0;
        const std::string& key = keys[next++];
        samples.time([&] { map[key] = ++v; });
    }
    samples.report(state);
}
BENCHMARK(BM_BaselineHashMapAssignRepeatedKeys);

}  // namespace
