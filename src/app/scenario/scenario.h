#pragma once
// Scenario scripts: drive the game line by line as a person and a tester would, and check it.
#include <functional>
#include <iosfwd>
#include <string>

namespace gs::engine {
struct EngineOptions;
class Engine;
}  // namespace gs::engine

namespace gs::scenario {

/// Runs one script in a fresh engine (with a fresh data directory unless `opts.data_dir` is set).
/// Prints "FILE:LINE: ..." for every failed expectation or bad line; true when all held. A script
/// with a malformed line fails before its first frame.
/// `on_engine` is called once the script's engine exists, before its first line (a window attaches
/// itself there).
using EngineHook = std::function<void(engine::Engine&)>;
bool run_scenario(const std::string& file, engine::EngineOptions opts, std::ostream& out,
                  const EngineHook& on_engine = {});

/// Runs a script held in memory (tests); `name` stands for the file in messages.
bool run_scenario_text(const std::string& name, const std::string& text, engine::EngineOptions opts, std::ostream& out,
                       const EngineHook& on_engine = {});

/// Checks every line without a game: known command, right argument count and kinds, well-formed
/// expressions and values, valid UTF-8. Prints "NAME:LINE: ..." for each bad line; true when none.
bool check_scenario_text(const std::string& name, const std::string& text, std::ostream& out);

}  // namespace gs::scenario
