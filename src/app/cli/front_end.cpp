/*
 * Locates the gigastomp-desktop executable relative to the running one and replaces the current
 * process with it. On success run_front_end does not return, so the front end's exit status
 * becomes that of this process; the code after execv handles failure only.
 */
#include "app/cli/front_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/cli/assets_dir.h"

#ifndef GIGASTOMP_FRONT_END_FROM_BIN
// A build can define its own path; it is taken relative to the folder of the executable.
#define GIGASTOMP_FRONT_END_FROM_BIN "../libexec/gigastomp"
#endif

namespace gs::cli {

namespace fs = std::filesystem;

std::string find_front_end(const std::string& executable, const std::string& from_bin) {
    if (executable.empty()) return "";
    const fs::path bin = fs::path(executable).parent_path();
    // The order matters: the from_bin folder wins over a copy beside the executable. With
    // /usr/bin/gigastomp and ../libexec/gigastomp, the first candidate normalizes to
    // /usr/libexec/gigastomp/gigastomp-desktop.
    for (const fs::path& candidate : {bin / from_bin / "gigastomp-desktop", bin / "gigastomp-desktop"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal().string();
    }
    return "";
}

int run_front_end(const std::vector<std::string>& args, const std::string& assets_dir) {
    const std::string self = executable_path();
    const std::string front_end = find_front_end(self, GIGASTOMP_FRONT_END_FROM_BIN);
    if (front_end.empty()) {
        std::cerr << "gigastomp: the window's front end (gigastomp-desktop) is not installed beside " << self << "\n";
        return 1;
    }
    // Found relative to this executable, which the front end is not beside once installed.
    if (!assets_dir.empty()) setenv("GIGASTOMP_ASSETS", assets_dir.c_str(), 0);
    std::vector<std::string> argv_text{front_end};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer into argv_text, which must stay unchanged until execv; the list has to
    // end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv discards this process's memory, and with it any output still buffered.
    std::cout.flush();
    std::cerr.flush();
    execv(front_end.c_str(), argv.data());
    std::cerr << "gigastomp: " << front_end << " cannot be started: " << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace gs::cli
