// Loading the gameplay scene, against parsing its file alone: the ratio is what building the
// objects, resolving references and waking the behaviours cost beyond reading the JSON.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

gs::engine::EngineOptions quiet_options() {
    gs::engine::EngineOptions o;
    o.assets_dir = GIGASTOMP_SOURCE_ASSETS;
    o.log_to_stderr = false;
    return o;
}

const std::string kScene = "Gameplay";

// The game's own path: a level restart loads the scene over the previous one, whose objects go
// with it; templates are already cached by then.
void BM_Load_Gameplay_Reload(benchmark::State& state) {
    gs::engine::Engine engine(quiet_options());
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
        auto engine = std::make_unique<gs::engine::Engine>(quiet_options());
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

// Baseline: read the same file and parse it with comments allowed, as the loader must.
void BM_Parse_Gameplay_JsonOnly(benchmark::State& state) {
    const std::string path = std::string(GIGASTOMP_SOURCE_ASSETS) + "/scenes/" + kScene + ".scene.json";
    size_t objects = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
        objects = doc.at("objects").size();
        benchmark::DoNotOptimize(doc);
    }
    if (objects == 0) state.SkipWithError("the scene file has no objects");
}
BENCHMARK(BM_Parse_Gameplay_JsonOnly)->Unit(benchmark::kMillisecond);

// ---- figures against this binary's own baselines ------------------------------------------------
// After the usual table, each figure is divided by its baseline from the same run (medians when
// repeated), so a ratio holds whatever the machine.

struct Check {
    const char* label;
    const char* numerator;
    const char* denominator;  // nullptr: an absolute figure, `numerator` time / per * scale, in `unit`
    double per, scale;
    const char* unit;
    double bound;  // 0: no target, the figure is for information
    bool at_least;
};

class CheckingReporter : public benchmark::ConsoleReporter {
public:
    CheckingReporter(const std::vector<Check>& checks, OutputOptions o) : ConsoleReporter(o), checks_(checks) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        double median = -1, sum = 0;
        int n = 0;
        std::string key;
        for (const Run& r : runs) {
            if (r.error_occurred) return;
            key = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            double s = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median = s;
            } else {
                sum += s;
                ++n;
            }
        }
        if (median >= 0)
            seconds_[key] = median;
        else if (n)
            seconds_[key] = sum / n;
    }
    void Finalize() override {
        std::ostream& out = GetOutputStream();
        for (const Check& c : checks_) {
            auto a = seconds_.find(c.numerator);
            auto b = c.denominator ? seconds_.find(c.denominator) : seconds_.end();
            if (a == seconds_.end() || (c.denominator && b == seconds_.end())) continue;
            double v = c.denominator ? a->second / b->second : a->second / c.per * c.scale;
            out << std::fixed << std::setprecision(2) << c.label << ": " << v << " " << (c.denominator ? "x" : c.unit);
            if (c.bound > 0) {
                bool ok = c.at_least ? v >= c.bound : v <= c.bound;
                out << " (target " << (c.at_least ? ">= " : "<= ") << c.bound << ") " << (ok ? "met" : "MISSED");
            }
            out << "\n";
        }
        out.flush();
    }

private:
    std::vector<Check> checks_;
    std::map<std::string, double> seconds_;
};

int run_with_checks(int argc, char** argv, const std::vector<Check>& checks) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CheckingReporter reporter(
        checks, isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return run_with_checks(
        argc, argv,
        {
            {"reload of the gameplay scene", "BM_Load_Gameplay_Reload", nullptr, 1, 1e3, "ms", 20.0, false},
            {"first load of the gameplay scene", "BM_Load_Gameplay_First", nullptr, 1, 1e3, "ms", 20.0, false},
            {"reload against parsing the file alone", "BM_Load_Gameplay_Reload", "BM_Parse_Gameplay_JsonOnly", 1, 1, "",
             0, false},
        });
}
