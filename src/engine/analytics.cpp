/*
 * Records analytics events in memory and in the log, and appends them to a file when a data
 * directory is set. send_event stamps each with the wall clock and hands it to the current
 * engine's Analytics.
 */
#include "engine/analytics.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/analytics.h"
#include "platform/log.h"
#include "engine/engine.h"

namespace gs {
namespace engine {

void Analytics::send(std::string_view name, int64_t time_ms) {
    events_.emplace_back(name);
    log::info("Analytics event: ", name);
    if (data_dir_.empty()) return;
    std::string path = (std::filesystem::path(data_dir_) / "analytics.jsonl").string();
    std::ofstream out(path, std::ios::app);
    nlohmann::json line{{"event", std::string(name)}, {"time", time_ms}};
    out << line.dump() << '\n';
    // A failed open also leaves the stream failed, so this check covers it; the event stays in
    // memory either way.
    if (!out) log::error("Analytics event not written to ", path);
}

}  // namespace engine

namespace analytics {
void send_event(std::string_view name) { engine::Engine::current().analytics().send(name, wall_clock::now_ms()); }
const std::vector<std::string>& sent() { return engine::Engine::current().analytics().sent(); }
}  // namespace analytics

}  // namespace gs
