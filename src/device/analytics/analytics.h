#pragma once
// The simulated analytics service: events are kept for the run and appended to analytics.jsonl in
// the data directory, one JSON object a line. Lines wait for the end of the frame and go out in one
// write, so a killed game keeps every event of the frames it finished.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/service.h"

namespace gs::engine {

class Analytics : public Service {
public:
    /// `data_dir` empty: nothing is written to disk.
    explicit Analytics(std::string data_dir);
    ~Analytics() { flush(); }
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    /// `time_ms` is the wall clock's.
    void send(std::string_view name, int64_t time_ms);
    /// Appends the lines sent since the last flush; false (they are kept for the next) on failure.
    bool flush();
    void on_frame_end(const FrameTimes&) override { flush(); }
    /// Events sent and not yet in the file (the disk refused them so far).
    size_t unwritten() const;
    const std::vector<std::string>& sent() const { return events_; }
    /// Tells this run's lines from another's in the same file.
    const std::string& session_id() const { return session_; }

private:
    std::string path_;
    std::string session_;
    std::vector<std::string> events_;
    std::string pending_;
    bool reported_ = false;
};

}  // namespace gs::engine
