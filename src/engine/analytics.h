#pragma once
// The simulated analytics service: events are kept for the run and appended to analytics.jsonl in
// the data directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gs::engine {

class Analytics {
public:
    /// `data_dir` empty: nothing is written to disk.
    explicit Analytics(std::string data_dir) : data_dir_(std::move(data_dir)) {}
    /// `time_ms` is the wall clock's.
    void send(std::string_view name, int64_t time_ms);
    const std::vector<std::string>& sent() const { return events_; }

private:
    std::string data_dir_;
    std::vector<std::string> events_;
};

}  // namespace gs::engine
