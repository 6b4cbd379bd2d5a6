#pragma once
// The log a person's game keeps of its runs: one file per run under the user's state folder
// ($XDG_STATE_HOME/gigastomp/, else ~/.local/state/gigastomp/), the last few kept, so that a
// run that went wrong can still be read after the terminal has gone.
#include <string>

namespace gs::cli {

/// How many runs' logs are kept, this one included.
inline constexpr int kKeptRunLogs = 5;

/// $XDG_STATE_HOME/gigastomp, else $HOME/.local/state/gigastomp; "" when neither is set.
std::string run_log_dir();

/// Makes a new file `gigastomp-YYYYMMDD-HHMMSS-mmm.log` (UTC, so that the names sort as the runs
/// went) in `dir`, removes the oldest of that form beyond `keep`, and returns its path; "" and
/// why in `error` when the folder or the file cannot be made. Other files in the folder are left.
std::string start_run_log(const std::string& dir, int keep, std::string* error);

}  // namespace gs::cli
