#pragma once
// One running game: the world, the preference store, the simulated services, the frame function.
// The command line, the tests and the benchmarks each make one Engine and drive it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/math.h"
#include "engine/prefs_store.h"
#include "engine/world.h"

namespace gs::engine {

class PhysicsWorld;

struct EngineOptions {
    /// Preference store, analytics, screenshots. Empty: nothing is written to disk.
    std::string data_dir;
    /// Where scenes/ and templates/ are read.
    std::string assets_dir;
    int fps = 60;
    uint64_t seed = 1;
    bool log_to_stderr = true;
    std::string log_file;
    /// Package identifier and version text; assets/project.json overrides these defaults.
    std::string identifier = "org.gigastomp.game";
    std::string version = GIGASTOMP_VERSION;
};

/// State of the services that are not objects: input, render settings, app, simulated ads.
struct Services {
    std::map<std::string, float, std::less<>> axes, pending_axes;
    std::map<std::string, bool, std::less<>> keys, pending_keys, keys_down;
    int quality = 0;
    Color ambient{0.5f, 0.5f, 0.5f, 1};
    float fog_start = 0;
    std::vector<std::string> opened_urls;
    bool quit = false;
    std::set<std::string, std::less<>> ads_ready;  // "network/placement"
    ads::Outcome ads_outcome = ads::Outcome::Finished;
    std::vector<std::string> ads_shown;
    /// The wall clock: the system's, or (scenarios, tests) a virtual one that starts at
    /// `wall_clock_base_ms` and runs with real game time; either way moved by the offset.
    int64_t wall_clock_offset_ms = 0;
    bool wall_clock_virtual = false;
    int64_t wall_clock_base_ms = 0;
    std::vector<std::string> analytics_events;
    void* ad_service = nullptr;
    void* dispersal = nullptr;
    void* pickup = nullptr;
    void* health_bar = nullptr;
};

class Engine {
public:
    explicit Engine(EngineOptions opts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static Engine* current_or_null();

    World& world() { return *world_; }
    /// The physics world (made on first use).
    PhysicsWorld& physics();
    PrefStore& prefs() { return *prefs_; }
    Services& services() { return services_; }
    const EngineOptions& options() const { return opts_; }
    std::mt19937_64& rng() { return rng_; }

    /// Runs one frame of the fixed headless step (1/fps seconds of real time).
    void run_frame();
    void run_frames(int64_t n);
    Ticks frame_step() const { return step_; }
    /// Loads a scene at once (outside the frame), replacing the active one; false and the reason in
    /// `error` when the file is bad (the current scene then stays).
    bool load_scene_now(const std::string& name, std::string* error = nullptr);
    /// Scenes in build order, from assets/scenes/order.json.
    std::vector<std::string> scene_order() const;
    std::string scene_file(const std::string& name) const;
    std::string template_file(const std::string& name) const;
    /// The last scene load's error ("" when it succeeded).
    const std::string& last_load_error() const { return last_load_error_; }
    std::map<std::string, Ref<GameObject>>& template_cache() { return templates_; }

private:
    void end_of_frame();
    void read_project_settings();
    EngineOptions opts_;
    Services services_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<World> world_;
    std::mt19937_64 rng_;
    Ticks step_;
    std::string last_load_error_;
    std::map<std::string, Ref<GameObject>> templates_;
    int64_t next_commit_frame_ = 0;
    int64_t commit_backoff_ = 1;
};

}  // namespace gs::engine
