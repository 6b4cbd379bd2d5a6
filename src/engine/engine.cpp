/*
 * Brings the engine's subsystems up and down in a fixed order and swaps scenes. The constructor
 * reads the project settings before making the device services that take them, then makes the
 * preference store, the world and the UI. The destructor shuts graphics down first and clears the
 * shared UI and preference pointers before freeing what they point to. A scene load, called
 * directly or from the end of a frame, builds from the file first, switches the world only on
 * success, then runs the matching listeners' bindings.
 */
#include "engine/engine.h"
#include "engine/ui/layout.h"

#include <cassert>
#include <cstdio>
#include <filesystem>

#include "engine/assets/scene_loader.h"
#include "engine/core/log_sink.h"
#include "platform/ui.h"

namespace gs::engine {

namespace {
Engine* g_engine = nullptr;

std::string time_stamp() {
    World* w = World::current_or_null();
    if (!w) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%9.3f] ", to_seconds(w->game_ticks));
    return buf;
}
}  // namespace

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)), random_(opts_.seed) {
    assert(!g_engine && "one engine at a time");
    g_engine = this;
    log_to_stderr(opts_.log_to_stderr);
    if (!opts_.log_file.empty()) log_to_file(opts_.log_file);
    log_set_stamp(time_stamp);
    try {
        project_ = read_project_settings((std::filesystem::path(opts_.assets_dir) / "project.json").string());
    } catch (const LoadError& e) {
        // Not fatal: start-up goes on with project_ as it stands.
        log::error(e.what());
    }
    assets_ = std::make_unique<AssetLibrary>(opts_.assets_dir);
    assets_slot_.bind(assets_.get());
    add_devices(devices_, opts_, project_);
    std::string prefs_path;
    if (!opts_.data_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(opts_.data_dir, ec);
        if (ec) log::error("Cannot create the data directory ", opts_.data_dir, ": ", ec.message());
        prefs_path = (std::filesystem::path(opts_.data_dir) / "prefs.sqlite").string();
    }
    prefs_ = std::make_unique<PrefStore>(prefs_path);
    PrefStore::set_current(prefs_.get());
    world_ = std::make_unique<World>();
    ui_ = std::make_unique<UiSystem>();
    ui_slot_.bind(ui_.get());
    int fps = opts_.fps > 0 ? opts_.fps : 60;
    // Adding half the divisor rounds to the nearest tick: at 1000 ticks a second and 60 fps, 1030
    // / 60 gives 17, where plain division would give 16.
    step_ = (kTicksPerSecond + fps / 2) / fps;
}

Engine::~Engine() {
    // Pictures still waiting are written, and the backends go, while the world still stands and
    // before the log closes.
    graphics_.shut_down();
    ui_slot_.bind(nullptr);
    ui_.reset();
    world_.reset();
    physics_.reset();
    PrefStore::set_current(nullptr);
    prefs_.reset();
    log_set_stamp(nullptr);
    log_close_file();
    g_engine = nullptr;
}

Engine& Engine::current() {
    assert(g_engine && "no engine running");
    return *g_engine;
}
Engine* Engine::current_or_null() { return g_engine; }

bool Engine::load_scene_now(const std::string& name, std::string* error) {
    std::string file = assets_->scene_file(name);
    if (!std::filesystem::exists(file)) {
        last_load_error_ = "Scene '" + name + "' couldn't be loaded: no file " + file;
        log::error(last_load_error_);
        if (error) *error = last_load_error_;
        return false;
    }
    int id;
    try {
        id = build_scene_file(file);
    } catch (const LoadError& e) {
        last_load_error_ = e.what();
        log::error("Scene '", name, "' not loaded: ", e.what());
        if (error) *error = last_load_error_;
        return false;
    }
    last_load_error_.clear();
    // Copied before the switch, which changes the active scene, so listeners can still be matched
    // on the one being left.
    const std::string from = world_->active_scene_name();
    world_->switch_to(id, name);
    scene_loaded(name, from);
    return true;
}

void Engine::scene_loaded(const std::string& name, const std::string& from) {
    for (Component* c : world_->all_active(type_of<SceneLoadEvents>())) {
        auto* events = static_cast<SceneLoadEvents*>(c);
        // A duplicate of a survivor destroys itself as it wakes, and is gone at the end of the frame.
        if (!events->is_active_and_enabled() || world_->destroy_pending(events->game_object())) continue;
        // An empty filter matches any scene; when both are set, both must match.
        if (!events->sceneName.empty() && events->sceneName != name) continue;
        if (!events->fromScene.empty() && events->fromScene != from) continue;
        auto list = events->onLoaded;  // a bound operation may change or destroy the component
        run_bindings(list);
    }
}

}  // namespace gs::engine
