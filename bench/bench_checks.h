#pragma once
// A console reporter that, after the usual table, divides each figure by its baseline from the
// same run (medians when repeated), so a ratio holds whatever the machine, and says whether each
// target is met.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench_checks {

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
        if (median >= 0) seconds_[key] = median;
        else if (n) seconds_[key] = sum / n;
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

}  // namespace bench_checks
