#pragma once
// The headless executable hands a window's command line (and the configuration service's) to the
// whole program, gigastomp-desktop, which it finds beside itself.
#include <string>
#include <vector>

namespace gs::cli {

/// gigastomp-desktop for the executable `executable`: in the folder `from_bin` names from its
/// folder (the installed libexec dir), else beside it (the build folder); "" when neither has it.
std::string find_front_end(const std::string& executable, const std::string& from_bin);

/// Replaces this process with the front end running `args`, the assets it found (`assets_dir`)
/// handed on through GIGASTOMP_ASSETS unless that is set; returns 1 with the reason on stderr
/// only when that cannot be done.
int run_front_end(const std::vector<std::string>& args, const std::string& assets_dir);

}  // namespace gs::cli
