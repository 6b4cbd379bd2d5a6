#include "app/cli/assets_dir.h"

#include <sys/auxv.h>

#include <filesystem>
#include <system_error>

// The install rules give the path from the configured bin dir to the configured data dir.
#ifndef GIGASTOMP_DATA_FROM_BIN
#define GIGASTOMP_DATA_FROM_BIN "../share/gigastomp"
#endif

namespace gs::cli {

namespace fs = std::filesystem;

AssetsSearch find_assets_dir(const std::string& executable, const char* env, const std::string& data_from_bin) {
    AssetsSearch found;
    if (env && *env) {
        found.dir = env;
        found.tried.push_back(env);
        return found;
    }
    if (executable.empty()) return found;
    const fs::path bin = fs::path(executable).parent_path();
    for (const fs::path& candidate : {bin / data_from_bin, bin / "assets"}) {
        const std::string dir = candidate.lexically_normal().string();
        found.tried.push_back(dir);
        std::error_code ec;
        if (fs::is_regular_file(candidate / "project.json", ec)) {
            found.dir = dir;
            return found;
        }
    }
    return found;
}

std::string data_from_bin() { return GIGASTOMP_DATA_FROM_BIN; }

std::string executable_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    // Without /proc (a chroot that did not mount it): the path the program was started by.
    if (const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN)); started && *started) {
        self = fs::canonical(started, ec);
        if (!ec) return self.string();
    }
    return "";
}

}  // namespace gs::cli
