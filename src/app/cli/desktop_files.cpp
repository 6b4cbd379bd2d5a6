/*
 * Finds the settings folder and keeps two small text files, settings.conf and window.conf, in
 * folders the caller names. Both loaders turn trouble into a logged warning and a usable result,
 * so a bad file does not stop the caller. Writes go through write_whole, which fills a temporary
 * file first: settings are only ever added where none exist, while the placement replaces the
 * older one. An empty folder name means nothing is read or written.
 */
#include "app/cli/desktop_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/files.h"
#include "platform/log.h"

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

// Writes `text` to a temporary file beside `path`, then puts it in place: renamed over an older one
// (`replace`), or linked only where none is yet, so a file that appeared meanwhile is kept.
bool write_whole(const fs::path& path, const std::string& text, bool replace, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = path.parent_path().string() + ": " + ec.message();
        return false;
    }
    // The temporary sits in the target's own folder because rename and link cannot cross file
    // systems. The process id keeps two running processes apart: process 42 writes settings.conf
    // through .settings.conf.42.
    const std::string tmp =
        (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()))).string();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = tmp + ": " + std::strerror(errno);
        return false;
    }
    // The data is synced before the file gets its final name, so a crash cannot leave that name on
    // contents that never reached the disk.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    if (!ok) error = tmp + ": " + std::strerror(errno);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok && replace && ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = path.string() + ": " + std::strerror(errno);
        ok = false;
    }
    // link, unlike rename, refuses to replace an existing name. EEXIST counts as success, since
    // the file already there is the one to keep.
    if (ok && !replace && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = path.string() + ": " + std::strerror(errno);
        ok = false;
    }
    // A successful rename has already used up the temporary name; after link it is a second name
    // for the same file, and after a failure a leftover.
    if (!replace || !ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

std::string config_dir() {
    // A variable that is set but empty counts as unset, so the lookup falls through to HOME.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return (fs::path(x) / "gigastomp").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".config/gigastomp").string();
    return "";
}

desktop::DesktopSettings load_desktop_settings(const std::string& dir) {
    if (dir.empty()) return {};
    const fs::path file = fs::path(dir) / "settings.conf";
    std::error_code ec;
    // symlink_status looks at the link itself, so a settings.conf that is a dangling link counts
    // as present and no defaults are written.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        std::string error;
        if (write_whole(file, desktop::format_settings({}), /*replace=*/false, error))
            log::info("Settings: the defaults written to ", file.string());
        else log::warning("Settings: the defaults could not be written: ", error);
    }
    std::string error;
    auto text = engine::read_regular_file(file.string(), error, size_t{1} << 20, "settings file");
    if (!text) {
        log::warning("Settings not read, the defaults hold: ", error);
        return {};
    }
    // Problems found in the text are only logged; the settings that parse_settings returned are
    // still used.
    std::vector<std::string> problems;
    desktop::DesktopSettings s = desktop::parse_settings(*text, file.string(), &problems);
    for (const std::string& p : problems) log::warning("Settings: ", p);
    return s;
}

std::optional<desktop::WindowPlacement> load_placement(const std::string& dir) {
    if (dir.empty()) return std::nullopt;
    const fs::path file = fs::path(dir) / "window.conf";
    std::error_code ec;
    // A missing file is normal before the first save, so it gives no warning.
    if (!fs::exists(file, ec)) return std::nullopt;
    std::string error;
    auto text = engine::read_regular_file(file.string(), error, size_t{1} << 16, "window state file");
    if (!text) {
        log::warning("The window's last place not read: ", error);
        return std::nullopt;
    }
    auto p = desktop::parse_placement(*text);
    if (!p) log::warning("The window's last place not used: ", file.string(), " is not whole");
    return p;
}

bool save_placement(const std::string& dir, const desktop::WindowPlacement& p) {
    if (dir.empty()) return false;
    std::string error;
    if (write_whole(fs::path(dir) / "window.conf", desktop::format_placement(p), /*replace=*/true, error)) return true;
    log::warning("The window's place not remembered: ", error);
    return false;
}

}  // namespace gs::cli
