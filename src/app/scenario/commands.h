#pragma once
// The scenario commands, one row each. A handler first reads and checks its words, then acts; with
// no session it stops after the checks, which is how a script is checked before it runs.
#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs::engine {
class Engine;
class LogCapture;
}  // namespace gs::engine

namespace gs::scenario {

/// What a running script keeps between its lines.
struct Session {
    engine::Engine& engine;
    const engine::LogCapture& capture;
    std::ostream& out;
    size_t log_mark = 0;  // the log lines before it were seen by an earlier expect log / no-log
};

/// One line being checked (no session) or run.
struct Line {
    const std::vector<std::string>& words;  // words[0] is the command
    Session* session = nullptr;
    bool checking() const { return session == nullptr; }
    const std::string& operator[](size_t i) const { return words[i]; }
    size_t size() const { return words.size(); }
};

struct Command {
    std::string_view name;
    std::string_view usage;
    size_t min_args, max_args;  // words after the command
    void (*handler)(Line&);
};

/// Every command, in the order docs/scenarios.md lists them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

/// Whether a line listens to the mix (`expect audio`): a script with one renders its sound
/// through the loopback device, every other run opens no device and mixes nothing.
bool hears_the_mix(const std::vector<std::string>& words);

/// Checks the line's command and argument count, then runs its handler (which only checks when
/// the line has no session). Fails with ScriptError.
void dispatch(Line& line);

}  // namespace gs::scenario
