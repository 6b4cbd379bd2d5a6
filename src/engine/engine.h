#pragma once
// One running game: the world, the preference store, the simulated services, the frame function.
// The command line, the tests and the benchmarks each make one Engine and drive it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/math.h"
#include "device/ads/ads.h"
#include "device/analytics/analytics.h"
#include "device/android/android_sim.h"
#include "device/app/app_services.h"
#include "engine/input/input.h"
#include "engine/assets/models.h"
#include "engine/prefs/store.h"
#include "engine/graphics/render_settings.h"
#include "device/clock/wall_clock.h"
#include "device/web/web.h"
#include "engine/core/world.h"
#include "render/frame.h"
#include "render/png_write.h"

namespace gs::engine {

class PhysicsWorld;
class UiSystem;

/// The longest step one frame takes: a stall (a paused debugger, a slow disk) beyond it is dropped
/// rather than fed to physics and timers in one lump.
inline constexpr Ticks kMaxRealStep = kTicksPerSecond / 10;
/// A measured frame length as a frame takes it: 0 .. kMaxRealStep, or up to the target step when
/// the target rate is below 10 per second.
Ticks clamp_real_step(Ticks measured, Ticks target_step);

struct EngineOptions {
    /// Preference store, analytics, screenshots. Empty: nothing is written to disk.
    std::string data_dir;
    /// Where scenes/ and templates/ are read.
    std::string assets_dir;
    int fps = 60;
    /// The command line chose `fps`: in a window it then holds over the game's own target rate.
    bool fps_given = false;
    uint64_t seed = 1;
    /// How the simulated ad networks fill and end (realistic draws from `seed`).
    AdMode ads = AdMode::None;
    bool log_to_stderr = true;
    std::string log_file;
    /// Package identifier and version text; assets/project.json overrides these defaults.
    std::string identifier = "org.gigastomp.game";
    std::string version = GIGASTOMP_VERSION;
    /// The app store's web address (no trailing slash) and the maker's id there; project.json too.
    std::string store_address = "https://play.google.com";
    std::string developer_id = "Gigastomp Games";
    /// The remote-configuration service; project.json's "configService" sets these.
    std::string config_url;
    std::string config_spreadsheet_id;
    std::string config_worksheet = "Config";
    /// --config-url: wins over the project's address when not empty.
    std::string config_url_override;
    /// The social network's web address, to which a page id is appended; project.json's "social".
    std::string social_address = "https://www.facebook.com/";
    /// Run as inside the development editor (app::is_editor()): nothing reaches the phone's side.
    bool editor = false;
    /// --installed-packages: the simulated phone's installed packages.
    std::vector<std::string> installed_packages;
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
    // The simulated services behind the platform headers, one each.
    InputService& input() { return input_; }
    RenderSettings& render_settings() { return render_settings_; }
    AppRequests& app() { return app_; }
    AdNetworks& ads() { return ads_; }
    WallClock& wall_clock() { return wall_clock_; }
    Analytics& analytics() { return analytics_; }
    WebService& web() { return web_; }
    AndroidSim& android() { return android_; }
    /// The UI's layout, pointer and key handling, and text.
    UiSystem& ui() { return *ui_; }
    const EngineOptions& options() const { return opts_; }
    std::mt19937_64& rng() { return rng_; }

    /// Runs one frame of the fixed headless step (1/fps seconds of real time).
    void run_frame();
    void run_frames(int64_t n);
    /// Runs one frame of `step` real time, as measured by a window's loop (clamp_real_step applies).
    void run_frame(Ticks step);
    /// Called at the very end of every frame, after the scene load (a window shows the frame and
    /// gathers the input for the next one). Empty: nothing.
    void set_after_frame(std::function<void()> f) { after_frame_ = std::move(f); }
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

    // ---- drawing (frame step 7) ----
    /// From now on every frame is gathered and drawn into `backend` (the window's); null detaches.
    /// Without one, frames draw nothing.
    void attach_backend(std::unique_ptr<render::Backend> backend) { backend_ = std::move(backend); }
    render::Backend* backend() { return backend_.get(); }
    /// Gathers the current state and draws it now at the screen's size, into the attached backend
    /// or else an offscreen one made on first use; null and the reason when none can be made.
    render::Backend* draw_now(std::string* error);
    /// The frame drawn this frame as a picture: read back from the backend that drew it in step 7,
    /// or drawn offscreen now when none did. Empty and the reason in `error` when it cannot be had.
    render::RawPicture capture_frame(std::string* error);
    /// Encodes pictures to PNG files off the game thread (started on first use).
    render::PngWorker& png_worker();
    /// The frame drawn last (by step 7 or draw_now).
    const render::FrameDesc& last_frame() const { return frame_; }
    /// What each Renderer.mesh name looks like, from assets/models.json.
    const ModelTable& models() const { return models_; }
    /// Mesh names already warned about as unknown (one warning each).
    std::set<std::string>& warned_meshes() { return warned_meshes_; }
    std::map<std::string, Ref<GameObject>>& template_cache() { return templates_; }

private:
    void frame(Ticks step);
    void end_of_frame();
    void read_project_settings();
    void read_models();
    void draw_into(render::Backend& b);
    void pace_pictures(Ticks game_real_ticks);
    EngineOptions opts_;
    InputService input_;
    RenderSettings render_settings_;
    AppRequests app_;
    AdNetworks ads_;
    WallClock wall_clock_;
    Analytics analytics_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<World> world_;
    std::unique_ptr<UiSystem> ui_;
    std::mt19937_64 rng_;
    Ticks step_;
    std::string last_load_error_;
    std::map<std::string, Ref<GameObject>> templates_;
    std::function<void()> after_frame_;
    ModelTable models_;
    std::set<std::string> warned_meshes_;
    render::FrameDesc frame_;
    std::unique_ptr<render::Backend> backend_;
    std::unique_ptr<render::Backend> offscreen_;
    int64_t drawn_frame_ = -1;  // the frame step 7 last drew in
    AndroidSim android_;
    std::unique_ptr<render::PngWorker> png_worker_;
    bool pacing_ = false;
    Ticks pace_game_start_ = 0;
    std::chrono::steady_clock::time_point pace_real_start_;
    int64_t next_commit_frame_ = 0;
    int64_t commit_backoff_ = 1;
    // Last, so it stops first: no answer is delivered into an engine that is going away.
    WebService web_;
};

}  // namespace gs::engine
