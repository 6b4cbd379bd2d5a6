#pragma once
// `gigastomp prefs`: reads and writes the preference store from the command line.
#include <string>
#include <vector>

namespace gs::cli {

/// Why the arguments after `prefs` are no `list`, `get KEY` or `set TYPE KEY VALUE` with a value
/// the store can keep, or "".
std::string check_prefs_args(const std::vector<std::string>& args);

/// Runs arguments that check_prefs_args() passed against the store in `data_dir`; the exit code.
/// `json`: list and get print JSON (an object of KEY: {"type", "value"}, or one such value).
int run_prefs(const std::vector<std::string>& args, const std::string& data_dir, bool json = false);

}  // namespace gs::cli
