#pragma once
// Opening the files a person names: a FIFO blocks whoever opens it, a device never ends, a
// directory reads as nothing and a loop of links throws from the standard library. Each is told
// apart before anything reads or writes, with one error naming the path and what stands there.
#include <cstddef>
#include <optional>
#include <string>

namespace gs::engine {

/// Whether a path that does not exist yet passes (it is about to be created).
enum class IfMissing { Fail, Allow };

/// True when `path` (links followed) is a regular file, or is missing and `missing` allows it;
/// else false and `error` as "PATH: is a FIFO (named pipe), not a WHAT". Never opens the path.
bool check_regular_file(const std::string& path, std::string& error, IfMissing missing = IfMissing::Fail,
                        const std::string& what = "regular file");

/// The same for a directory ("PATH: is a regular file, not a WHAT").
bool check_directory(const std::string& path, std::string& error, IfMissing missing = IfMissing::Fail,
                     const std::string& what = "directory");

/// Opens `path` with `flags` (open(2)'s; O_CREAT with `mode`) when it is a regular file, checked
/// again on the descriptor that was opened, which is opened without waiting on a FIFO's other end;
/// -1 and `error` otherwise. The descriptor is close-on-exec and blocking.
int open_regular_file(const std::string& path, int flags, std::string& error, unsigned mode = 0644,
                      const std::string& what = "regular file");

/// The whole of a regular file of at most `max_bytes`; nullopt and `error` otherwise.
std::optional<std::string> read_regular_file(const std::string& path, std::string& error,
                                             size_t max_bytes = size_t{64} << 20,
                                             const std::string& what = "regular file");

}  // namespace gs::engine
