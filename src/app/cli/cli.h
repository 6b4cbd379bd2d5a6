#pragma once
// The gigastomp command line.
#include <string>
#include <vector>

namespace gs::cli {

/// Runs the command line; returns the process exit code (0 ok, 1 failure, 2 bad command line).
int run_command_line(const std::vector<std::string>& args);

}  // namespace gs::cli
