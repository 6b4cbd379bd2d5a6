/*
 * Turns log calls into lines on stderr, in up to two files and in the live captures. A call to
 * write goes to deliver, which hands the bare text to the captures first, then drops lines below
 * the least level and adds the stamp and level prefix for the rest. The settings, open files and
 * list of captures sit in one process-wide LogState. The num functions turn numbers into text.
 */
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "engine/core/files.h"
#include "engine/core/log_sink.h"
#include "engine/core/shortest_text.h"

namespace gs::engine {
namespace {
struct LogState {
    bool to_stderr = true;
    std::FILE* file = nullptr;
    std::FILE* run_file = nullptr;
    log::Level least = log::Level::Info;
    std::function<std::string()> stamp;
    std::vector<LogCapture*> captures;
};
// Built on first use, so code that logs during static initialization finds it ready.
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* level_name(log::Level l) {
    switch (l) {
        case log::Level::Info: return "info";
        case log::Level::Warning: return "warning";
        case log::Level::Error: return "error";
    }
    return "?";
}

void log_to_stderr(bool on) { state().to_stderr = on; }
bool log_to_file(const std::string& path) {
    // The old file is closed first, so after a failure no engine file is open and lines go on to
    // the other outputs.
    log_close_file();
    // A FIFO would hold every line written to it until someone reads.
    if (std::string error; !check_regular_file(path, error, IfMissing::Allow)) {
        std::fprintf(stderr, "cannot open log file %s\n", error.c_str());
        return false;
    }
    state().file = std::fopen(path.c_str(), "a");
    if (!state().file) {
        std::fprintf(stderr, "cannot open log file %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
void log_close_file() {
    if (state().file) std::fclose(state().file);
    state().file = nullptr;
}
bool log_to_run_file(const std::string& path) {
    log_close_run_file();
    state().run_file = std::fopen(path.c_str(), "a");
    if (!state().run_file) {
        std::fprintf(stderr, "cannot open log file %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
void log_close_run_file() {
    if (state().run_file) std::fclose(state().run_file);
    state().run_file = nullptr;
}
void log_set_level(log::Level least) { state().least = least; }
void log_set_stamp(std::function<std::string()> stamp) { state().stamp = std::move(stamp); }

LogCapture::LogCapture() { state().captures.push_back(this); }
// Removes itself by address, so captures may end in any order.
LogCapture::~LogCapture() {
    auto& c = state().captures;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }
// Counts lines, not occurrences: a line "hit hit" adds 1 for "hit".
size_t LogCapture::count(std::string_view text) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                             [&](const LogLine& l) { return l.text.find(text) != std::string::npos; }));
}

void deliver(log::Level level, std::string_view text) {
    LogState& s = state();
    for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
    // With no output open, neither the stamp function nor the formatting runs.
    if (!s.to_stderr && !s.file && !s.run_file) return;
    if (static_cast<int>(level) < static_cast<int>(s.least)) return;
    std::string line;
    if (s.stamp) line = s.stamp();
    // Info lines carry no level: a warning "low" becomes "warning: low", an info "low" stays
    // "low".
    line += level == log::Level::Info ? "" : std::string(level_name(level)) + ": ";
    line += text;
    line += '\n';
    if (s.to_stderr) std::fwrite(line.data(), 1, line.size(), stderr);
    for (std::FILE* f : {s.file, s.run_file}) {
        if (!f) continue;
        std::fwrite(line.data(), 1, line.size(), f);
        // Flushed line by line, so what was logged before a crash is already out of the process.
        std::fflush(f);
    }
}

}  // namespace gs::engine

namespace gs::log {
void write(Level level, std::string_view text) { engine::deliver(level, text); }

std::string num(double v) {
    char buf[64];
    return std::string(buf, engine::shortest_chars(buf, buf + sizeof buf, v));
}
// Kept apart from the double version: 0.1f widened to double is 0.10000000149011612, and those
// digits would show.
std::string num(float v) {
    char buf[64];
    return std::string(buf, engine::shortest_chars(buf, buf + sizeof buf, v));
}
}  // namespace gs::log
