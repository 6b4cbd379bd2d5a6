// The services that are not objects: input, render settings, app, the simulated ad networks, the
// wall clock and the registered roles. Their state lives in the running Engine.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/roles.h"
#include "engine/engine.h"

namespace gs {
namespace {
engine::Services& svc() { return engine::Engine::current().services(); }
// Joins the two names into one key: network "a" and placement "b" give "a/b". Readiness and the
// list of shown ads both use this form.
std::string ad_key(std::string_view network, std::string_view placement) {
    return std::string(network) + "/" + std::string(placement);
}
}  // namespace

namespace input {
// An axis nobody has set reads as 0, the same as one at rest.
float axis(std::string_view name) {
    auto& a = svc().axes;
    auto it = a.find(name);
    return it == a.end() ? 0.0f : it->second;
}
bool key(std::string_view name) {
    auto& k = svc().keys;
    auto it = k.find(name);
    return it != k.end() && it->second;
}
// Being in the set is the whole answer, unlike key(), which also looks at the stored flag.
bool key_down(std::string_view name) {
    auto& k = svc().keys_down;
    return k.find(name) != k.end();
}
// Clamped to -1..1, so 1.5 is stored as 1. The value goes to pending_axes while axis() reads axes,
// so it does not show up in axis() through this call alone.
void set_axis(std::string_view name, float value) {
    svc().pending_axes[std::string(name)] = value < -1 ? -1 : (value > 1 ? 1 : value);
}
// Pending in the same way: key() does not see the change from this call alone.
void set_key(std::string_view name, bool down) { svc().pending_keys[std::string(name)] = down; }
}  // namespace input

namespace render {
int quality_level() { return svc().quality; }
void set_quality_level(int level) { svc().quality = level; }
Color ambient_sky_color() { return svc().ambient; }
void set_ambient_sky_color(Color c) { svc().ambient = c; }
float fog_start_distance() { return svc().fog_start; }
void set_fog_start_distance(float m) { svc().fog_start = m; }
}  // namespace render

namespace app {
const std::string& version() { return engine::Engine::current().options().version; }
const std::string& identifier() { return engine::Engine::current().options().identifier; }
const std::string& data_dir() { return engine::Engine::current().options().data_dir; }
bool is_editor() { return false; }
// Only records and logs the address; no browser is opened.
void open_url(const std::string& url) {
    svc().opened_urls.push_back(url);
    log::info("Opening link: ", url);
}
// Raises a flag and returns, so the caller's code carries on. Whoever runs the loop has to look at
// quit_requested().
void quit() {
    svc().quit = true;
    log::info("Application quit");
}
bool quit_requested() { return svc().quit; }
int screen_width() { return 1920; }
int screen_height() { return 1080; }
float screen_dpi() { return 160; }
}  // namespace app

namespace ads {
bool is_ready(std::string_view network, std::string_view placement) {
    return svc().ads_ready.count(ad_key(network, placement)) > 0;
}
void set_ready(std::string_view network, std::string_view placement, bool ready) {
    if (ready) svc().ads_ready.insert(ad_key(network, placement));
    else svc().ads_ready.erase(ad_key(network, placement));
}
Outcome next_outcome() { return svc().ads_outcome; }
void set_next_outcome(Outcome o) { svc().ads_outcome = o; }
// Records the request and returns the outcome set beforehand. It neither asks is_ready nor clears
// the readiness.
Outcome show(std::string_view network, std::string_view placement) {
    svc().ads_shown.push_back(ad_key(network, placement));
    return svc().ads_outcome;
}
const std::vector<std::string>& shown() { return svc().ads_shown; }
}  // namespace ads

namespace wall_clock {
// The virtual clock advances with real_ticks, so it moves only as the world does. The divisor is
// ticks per millisecond and the division drops the remainder: at 10000 ticks a second it would be
// 10, and 25 ticks would count as 2 ms. kTicksPerSecond must be at least 1000, or the divisor
// becomes 0. The offset applies to both clocks.
int64_t now_ms() {
    auto& s = svc();
    if (s.wall_clock_virtual)
        return s.wall_clock_base_ms + s.wall_clock_offset_ms + engine::World::current().real_ticks / (kTicksPerSecond / 1000);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + s.wall_clock_offset_ms;
}
}  // namespace wall_clock

namespace analytics {
void send_event(std::string_view name) {
    auto& s = svc();
    // Kept in memory whether or not a file is written, so sent() also works without a data
    // directory.
    s.analytics_events.emplace_back(name);
    log::info("Analytics event: ", name);
    const std::string& dir = engine::Engine::current().options().data_dir;
    if (dir.empty()) return;
    std::string path = (std::filesystem::path(dir) / "analytics.jsonl").string();
    // Opened for appending at each event, which adds one JSON object per line after those already
    // there.
    std::ofstream out(path, std::ios::app);
    nlohmann::json line{{"event", std::string(name)}, {"time", wall_clock::now_ms()}};
    out << line.dump() << '\n';
    // Also catches a file that could not be opened, since writing to a failed stream leaves it
    // failed.
    if (!out) log::error("Analytics event not written to ", path);
}
const std::vector<std::string>& sent() { return svc().analytics_events; }
}  // namespace analytics

namespace roles {
// The setters below store plain pointers and take no ownership, so a role has to be unregistered
// before it is destroyed. Each cast must name the type its setter accepts.
AdServiceRole* ad_service() { return static_cast<AdServiceRole*>(svc().ad_service); }
void set_ad_service(AdServiceRole* r) { svc().ad_service = r; }
DispersalRole* dispersal() { return static_cast<DispersalRole*>(svc().dispersal); }
void set_dispersal(DispersalRole* r) { svc().dispersal = r; }
PickupRole* pickup() { return static_cast<PickupRole*>(svc().pickup); }
void set_pickup(PickupRole* r) { svc().pickup = r; }
}  // namespace roles

}  // namespace gs
