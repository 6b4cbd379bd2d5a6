#include "device/analytics/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "platform/analytics.h"
#include "platform/log.h"

namespace gs {
namespace engine {

namespace {
// Not from the game's seed: two runs with the same seed are still two sessions.
std::string new_session_id() {
    std::random_device rd;
    std::uniform_int_distribution<uint32_t> d;
    char buf[33];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", d(rd), d(rd), d(rd), d(rd));
    return buf;
}
}  // namespace

Analytics::Analytics(std::string data_dir) : session_(new_session_id()) {
    if (!data_dir.empty()) path_ = (std::filesystem::path(data_dir) / "analytics.jsonl").string();
}

void Analytics::send(std::string_view name, int64_t time_ms) {
    events_.emplace_back(name);
    log::info("Analytics event: ", name);
    if (path_.empty()) return;
    nlohmann::json line{{"name", std::string(name)}, {"time", time_ms}, {"session", session_}};
    // A name from the game need not be UTF-8; the line must still be written and read back.
    pending_ += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    pending_ += '\n';
}

bool Analytics::flush() {
    if (pending_.empty()) return true;
    std::string error;
    // Read too: its last byte says whether the file ends in a line end.
    int fd = open_regular_file(path_, O_RDWR | O_APPEND | O_CREAT, error);
    size_t done = 0;  // of pending_
    if (fd >= 0) {
        // A line cut short (a full disk, a kill) would have this one glued to its end.
        struct stat st {};
        char last = '\n';
        const bool cut =
            ::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
        const std::string text = (cut ? "\n" : "") + pending_;
        ssize_t n;
        do n = ::write(fd, text.data(), text.size());
        while (n < 0 && errno == EINTR);
        const size_t wrote = n > 0 ? static_cast<size_t>(n) : 0;
        if (wrote == text.size()) done = pending_.size();
        else {
            // Whole lines went out; a part of one stays behind as a broken line and the line is
            // written again, after a line end, with the next try.
            size_t part = wrote > (cut ? 1u : 0u) ? wrote - (cut ? 1 : 0) : 0;
            size_t end = pending_.rfind('\n', part ? part - 1 : std::string::npos);
            done = part && end != std::string::npos ? end + 1 : 0;
            error = path_ + ": " + (n < 0 ? std::strerror(errno) : "the disk took only a part of the lines");
        }
        ::close(fd);
    }
    pending_.erase(0, done);
    if (pending_.empty()) {
        reported_ = false;
        return true;
    }
    // A broken disk is reported once per stretch of failures, not every frame.
    if (!reported_) log::error("Analytics events not written to ", error);
    reported_ = true;
    return false;
}

size_t Analytics::unwritten() const { return static_cast<size_t>(std::count(pending_.begin(), pending_.end(), '\n')); }

}  // namespace engine

namespace analytics {
void send_event(std::string_view name) { engine::service<engine::Analytics>().send(name, wall_clock::now_ms()); }
const std::vector<std::string>& sent() { return engine::service<engine::Analytics>().sent(); }
}  // namespace analytics

}  // namespace gs
