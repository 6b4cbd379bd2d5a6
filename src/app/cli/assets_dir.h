#pragma once
// Where the game's assets are when the command line names none: the same executable runs from its
// build folder and from an installed tree, so they are found relative to it, never by a path
// fixed when it was built.
#include <string>
#include <vector>

namespace gs::cli {

struct AssetsSearch {
    /// The folder found, or "" when none of the places held the assets.
    std::string dir;
    /// Every place looked at, in order (for the message when none held them).
    std::vector<std::string> tried;
};

/// `env` (GIGASTOMP_ASSETS) when set and not empty; else the first of these beside the folder of
/// `executable` that holds project.json: the installed tree's data dir (`data_from_bin`, the path
/// from the binary's folder to the data dir, "../share/gigastomp" for a /usr or /usr/local
/// install), then the build tree's `assets` (a link to the source's assets).
AssetsSearch find_assets_dir(const std::string& executable, const char* env, const std::string& data_from_bin);

/// The installed layout's path from the binary's folder to the data dir (GNUInstallDirs' bin and
/// data dirs, as configured).
std::string data_from_bin();

/// This process's executable, with its links resolved ("" when the system does not say).
std::string executable_path();

}  // namespace gs::cli
