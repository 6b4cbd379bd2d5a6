#pragma once
// The analytics service, simulated: events are logged and appended to analytics.jsonl in the data
// directory, one JSON object a line (name, wall-clock time in ms, session id), written with the
// end-of-frame commit.
#include <string>
#include <string_view>
#include <vector>

namespace gs::analytics {

/// Sends a bare event name.
void send_event(std::string_view name);
/// Events sent during this run, oldest first.
const std::vector<std::string>& sent();

}  // namespace gs::analytics
