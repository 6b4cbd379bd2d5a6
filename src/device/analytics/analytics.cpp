#include "device/analytics/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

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
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    size_t done = 0;
    int err = fd < 0 ? errno : 0;
    while (fd >= 0 && done < pending_.size()) {
        ssize_t n = ::write(fd, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    // What went out stays out; the rest waits for the next frame. A broken disk is reported once
    // per stretch of failures, not every frame.
    pending_.erase(0, done);
    if (pending_.empty()) {
        reported_ = false;
        return true;
    }
    if (!reported_) log::error("Analytics events not written to ", path_, ": ", std::strerror(err));
    reported_ = true;
    return false;
}

}  // namespace engine

namespace analytics {
void send_event(std::string_view name) { engine::service<engine::Analytics>().send(name, wall_clock::now_ms()); }
const std::vector<std::string>& sent() { return engine::service<engine::Analytics>().sent(); }
}  // namespace analytics

}  // namespace gs
