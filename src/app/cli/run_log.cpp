#include "app/cli/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>
#include <vector>

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

bool is_run_log(const std::string& name) {
    return name.size() > 14 && name.starts_with("gigastomp-") && name.ends_with(".log");
}

std::string utc_stem() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "gigastomp-%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// Run logs in the order they were made: by their time, then by the number a run in the same
// millisecond added ("...-360.log" is the first, "...-360-2.log" the next), which plain text
// order would put first.
bool made_before(const std::string& a, const std::string& b) {
    constexpr size_t kStem = sizeof "gigastomp-YYYYMMDD-HHMMSS-mmm" - 1;
    auto key = [](const std::string& path) {
        const std::string name = fs::path(path).filename().string();
        const std::string base = name.substr(0, name.size() - 4);  // without ".log"
        long n = 1;
        if (base.size() > kStem + 1 && base[kStem] == '-') n = std::strtol(base.c_str() + kStem + 1, nullptr, 10);
        return std::make_tuple(base.substr(0, kStem), n, name);
    };
    return key(a) < key(b);
}

}  // namespace

std::string run_log_dir() {
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return (fs::path(x) / "gigastomp").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/state/gigastomp").string();
    return "";
}

std::string start_run_log(const std::string& dir, int keep, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        *error = "cannot make the log folder " + dir + (ec ? ": " + ec.message() : std::string(": not a folder"));
        return "";
    }
    // Made here, never opened over: two runs in one millisecond each get a file of their own,
    // numbered past every one of that millisecond still there, so a name that rotation freed is
    // never taken again by a later run.
    const std::string name = utc_stem();
    const std::string stem = (fs::path(dir) / name).string();
    long last = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (!other.starts_with(name) || !other.ends_with(".log")) continue;
        if (other == name + ".log") last = std::max(last, 1L);
        else if (other.size() > name.size() + 1 && other[name.size()] == '-')
            last = std::max(last, std::strtol(other.c_str() + name.size() + 1, nullptr, 10));
    }
    auto numbered = [&](long n) { return n <= 1 ? stem + ".log" : stem + "-" + std::to_string(n) + ".log"; };
    long n = last + 1;
    std::string path = numbered(n);
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) < 0 && errno == EEXIST)
        path = numbered(++n);
    if (fd < 0) {
        *error = "cannot make the log file " + path + ": " + std::strerror(errno);
        return "";
    }
    ::close(fd);
    std::vector<std::string> logs;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_run_log(it->path().filename().string()) && it->is_regular_file(ec)) logs.push_back(it->path().string());
    std::sort(logs.begin(), logs.end(), made_before);
    for (size_t i = 0; i + static_cast<size_t>(std::max(keep, 1)) < logs.size(); ++i) fs::remove(logs[i], ec);
    return path;
}

}  // namespace gs::cli
