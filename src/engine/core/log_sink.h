#pragma once
// Where log lines go: stderr, a file, and capture buffers (tests, scenario expectations).
#include <functional>
#include <string>
#include <vector>

#include "platform/log.h"

namespace gs::engine {

struct LogLine {
    log::Level level;
    std::string text;
};

/// "info", "warning", "error".
const char* level_name(log::Level l);

/// Configures the process-wide log. The stamp function gives the prefix of each line (the engine
/// puts the game time there); nullptr for none.
void log_to_stderr(bool on);
/// Opens (appends to) a log file; false with a message on stderr when it cannot be opened.
bool log_to_file(const std::string& path);
void log_close_file();
/// A second file, for the whole run of a command rather than one engine's life: the engine's own
/// file (log_to_file) comes and goes with it, this one stays until closed. Appends; false with a
/// message on stderr when it cannot be opened.
bool log_to_run_file(const std::string& path);
void log_close_run_file();
/// The least level written to stderr and the files (default info). Captures see every line: what a
/// test or a scenario expects of the log does not depend on what a person asked to read.
void log_set_level(log::Level least);
void log_set_stamp(std::function<std::string()> stamp);

/// Collects every line written while it lives (nested captures all see the lines).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    size_t count(std::string_view text) const;
    void clear() { lines_.clear(); }

private:
    friend void deliver(log::Level, std::string_view);
    std::vector<LogLine> lines_;
};

}  // namespace gs::engine
