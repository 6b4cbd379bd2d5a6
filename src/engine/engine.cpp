#include "engine/engine.h"
#include "engine/ui/layout.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/graphics/frame_gather.h"
#include "engine/core/log_sink.h"
#include "engine/physics/physics.h"
#include "engine/assets/scene_loader.h"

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

Engine::Engine(EngineOptions opts)
    : opts_(std::move(opts)), ads_(opts_.ads, opts_.seed), analytics_(opts_.data_dir), rng_(opts_.seed) {
    assert(!g_engine && "one engine at a time");
    g_engine = this;
    log_to_stderr(opts_.log_to_stderr);
    if (!opts_.log_file.empty()) log_to_file(opts_.log_file);
    log_set_stamp(time_stamp);
    read_project_settings();
    read_models();
    android_.installed_packages = opts_.installed_packages;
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
    int fps = opts_.fps > 0 ? opts_.fps : 60;
    step_ = (kTicksPerSecond + fps / 2) / fps;
}

void Engine::read_project_settings() {
    std::string path = (std::filesystem::path(opts_.assets_dir) / "project.json").string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    try {
        nlohmann::json j = read_json_file(path);
        if (!j.is_object())
            throw LoadError(path + ": expected {\"identifier\": TEXT, \"version\": TEXT, \"store\": URL, \"developer\": TEXT}");
        std::string identifier = opts_.identifier, version = opts_.version, store = opts_.store_address,
                    developer = opts_.developer_id;
        for (auto [key, out] : {std::pair{"identifier", &identifier}, std::pair{"version", &version},
                                std::pair{"store", &store}, std::pair{"developer", &developer}}) {
            auto it = j.find(key);
            if (it == j.end()) continue;
            if (!it->is_string()) throw LoadError(path + ": " + key + ": expected a text");
            *out = it->get<std::string>();
        }
        // Every store link is built on this address: one that is not a web address would send each
        // of them somewhere else.
        if (store.rfind("https://", 0) != 0 && store.rfind("http://", 0) != 0)
            throw LoadError(path + ": store: expected an http:// or https:// address, got \"" + store + "\"");
        while (!store.empty() && store.back() == '/') store.pop_back();
        if (developer.empty()) throw LoadError(path + ": developer: expected the maker's id on the store, got \"\"");
        std::string social = opts_.social_address;
        if (auto it = j.find("social"); it != j.end()) {
            if (!it->is_string()) throw LoadError(path + ": social: expected a text");
            social = it->get<std::string>();
            // A page id is appended to it and the result opened: it must name a web page.
            if (social.rfind("https://", 0) != 0 && social.rfind("http://", 0) != 0)
                throw LoadError(path + ": social: expected an http:// or https:// address, got \"" + social + "\"");
            if (social.back() != '/') social += '/';
        }
        std::string config_url = opts_.config_url, ssid = opts_.config_spreadsheet_id, worksheet = opts_.config_worksheet;
        if (auto it = j.find("configService"); it != j.end()) {
            if (!it->is_object())
                throw LoadError(path + ": configService: expected {\"url\": URL, \"spreadsheetId\": TEXT, \"worksheet\": TEXT}");
            for (auto [key, out] : {std::pair{"url", &config_url}, std::pair{"spreadsheetId", &ssid},
                                    std::pair{"worksheet", &worksheet}}) {
                auto v = it->find(key);
                if (v == it->end()) continue;
                if (!v->is_string()) throw LoadError(path + ": configService." + key + ": expected a text");
                *out = v->get<std::string>();
            }
            // Secrets ride in the query of every request to this address: a plain file path or
            // another scheme would hand them to whatever that names.
            if (!config_url.empty() && config_url.rfind("https://", 0) != 0 && config_url.rfind("http://", 0) != 0)
                throw LoadError(path + ": configService.url: expected an http:// or https:// address, got \"" +
                                config_url + "\"");
        }
        opts_.config_url = config_url;
        opts_.config_spreadsheet_id = ssid;
        opts_.config_worksheet = worksheet;
        opts_.identifier = identifier;
        opts_.version = version;
        opts_.store_address = store;
        opts_.developer_id = developer;
        opts_.social_address = social;
    } catch (const LoadError& e) {
        log::error(e.what());
    }
}

void Engine::read_models() {
    std::string path = (std::filesystem::path(opts_.assets_dir) / "models.json").string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    try {
        models_.load(path);
    } catch (const LoadError& e) {
        log::error("Models not loaded: ", e.what());
    }
}

void Engine::draw_into(render::Backend& b) {
    const Screen& screen = input_.screen();
    gather_scene(*this, std::max(1, screen.width), std::max(1, screen.height), frame_);
    b.draw(frame_);
}

render::RawPicture Engine::capture_frame(std::string* error) {
    render::Backend* b = backend_ && drawn_frame_ == world_->frame ? backend_.get() : draw_now(error);
    if (!b) return {};
    render::RawPicture p = b->read_raw(png_worker().spare_buffer());
    if (p.rgba.empty() && error) *error = "the renderer gave no pixels";
    return p;
}

// A headless run goes faster than real time, but a picture is written in real time on the worker:
// while one is on its way, frames advance no faster than real time, so a routine that waits for
// it waits as many frames as it would on a phone, and a script's time-out means what it says.
void Engine::pace_pictures(Ticks game_real_ticks) {
    if (!png_worker_ || png_worker_->pending() == 0) {
        pacing_ = false;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (!pacing_) {
        pacing_ = true;
        pace_game_start_ = game_real_ticks;
        pace_real_start_ = now;
        return;
    }
    auto due = pace_real_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(to_seconds(game_real_ticks - pace_game_start_)));
    if (due > now) std::this_thread::sleep_until(due);
}

render::PngWorker& Engine::png_worker() {
    if (!png_worker_) png_worker_ = std::make_unique<render::PngWorker>();
    return *png_worker_;
}

render::Backend* Engine::draw_now(std::string* error) {
    render::Backend* b = backend_.get();
    if (!b) {
        if (!offscreen_) offscreen_ = render::make_offscreen_backend(error);
        b = offscreen_.get();
    }
    if (b) draw_into(*b);
    return b;
}

PhysicsWorld& Engine::physics() {
    if (!physics_) physics_ = std::make_unique<PhysicsWorld>();
    return *physics_;
}

Engine::~Engine() {
    // Pictures still waiting are written before anything they might log into closes.
    png_worker_.reset();
    // The backends go while the world still stands, and before the log closes.
    backend_.reset();
    offscreen_.reset();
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

std::string Engine::scene_file(const std::string& name) const {
    return (std::filesystem::path(opts_.assets_dir) / "scenes" / (name + ".scene.json")).string();
}
std::string Engine::template_file(const std::string& name) const {
    return (std::filesystem::path(opts_.assets_dir) / "templates" / (name + ".template.json")).string();
}

std::vector<std::string> Engine::scene_order() const {
    std::string path = (std::filesystem::path(opts_.assets_dir) / "scenes" / "order.json").string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        log::error("Scene order not found: ", path);
        return {};
    }
    std::vector<std::string> out;
    try {
        nlohmann::json j = read_json_file(path);
        auto scenes = j.is_object() ? j.find("scenes") : j.end();
        if (!j.is_object() || scenes == j.end() || !scenes->is_array())
            throw LoadError(path + ": expected {\"scenes\": [NAME, ...]}");
        for (size_t i = 0; i < scenes->size(); ++i) {
            const nlohmann::json& e = (*scenes)[i];
            if (!e.is_string() || e.get<std::string>().empty())
                throw LoadError(path + ": scenes[" + std::to_string(i) + "]: expected a scene name");
            out.push_back(e.get<std::string>());
        }
    } catch (const LoadError& e) {
        log::error(e.what());
        out.clear();
    }
    return out;
}

bool Engine::load_scene_now(const std::string& name, std::string* error) {
    std::string file = scene_file(name);
    if (!std::filesystem::exists(file)) {
        last_load_error_ = "Scene '" + name + "' couldn't be loaded: no file " + file;
        log::error(last_load_error_);
        if (error) *error = last_load_error_;
        return false;
    }
    int id;
    try {
        id = build_scene_file(*this, file);
    } catch (const LoadError& e) {
        last_load_error_ = e.what();
        log::error("Scene '", name, "' not loaded: ", e.what());
        if (error) *error = last_load_error_;
        return false;
    }
    last_load_error_.clear();
    world_->switch_to(id, name);
    return true;
}

}  // namespace gs::engine
