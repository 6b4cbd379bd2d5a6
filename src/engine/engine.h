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

#include "device/ads/ads.h"
#include "engine/assets/library.h"
#include "engine/assets/project_settings.h"
#include "engine/core/random_source.h"
#include "engine/core/service.h"
#include "engine/core/world.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/render_settings.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/prefs/store.h"
#include "platform/math.h"
#include "render/frame.h"
#include "render/png_write.h"

namespace gs::engine {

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
    /// Where scenes/, templates/, models.json and project.json are read.
    std::string assets_dir;
    int fps = 60;
    /// The command line chose `fps`: in a window it then holds over the game's own target rate.
    bool fps_given = false;
    uint64_t seed = 1;
    /// How the simulated ad networks fill and end (realistic draws from `seed`).
    AdMode ads = AdMode::None;
    bool log_to_stderr = true;
    std::string log_file;
    /// --config-url: wins over the project's configuration service address when not empty.
    std::string config_url_override;
    /// Run as inside the development editor (app::is_editor()): nothing reaches the phone's side.
    bool editor = false;
    /// --installed-packages: the simulated phone's installed packages.
    std::vector<std::string> installed_packages;
};

/// What the preference store has not managed to save: the commits it refused since the engine
/// started, and the values still waiting for one (set in this run and on no disk).
struct PrefSaveReport {
    int64_t refused_commits = 0;
    std::vector<std::string> unsaved;
    bool all_saved() const { return unsaved.empty(); }
};

class Engine {
public:
    explicit Engine(EngineOptions opts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static Engine* current_or_null();

    // ---- the engine's own subsystems ----
    World& world() { return *world_; }
    /// The physics world (made on first use).
    PhysicsWorld& physics() { return physics_.world(); }
    PrefStore& prefs() { return *prefs_; }
    /// After the frames that committed (the one that quits commits last): whether all that was set
    /// reached the disk, for a caller that must not report a run as saved when it was not.
    PrefSaveReport pref_save_report() const { return {refused_commits_, prefs_->pending_keys()}; }
    InputService& input() { return input_; }
    RenderSettings& render_settings() { return render_settings_; }
    /// The UI's layout, pointer and key handling, and text.
    UiSystem& ui() { return *ui_; }
    AssetLibrary& assets() { return *assets_; }
    Graphics& graphics() { return graphics_; }
    random::Generator& rng() { return random_.generator; }
    const EngineOptions& options() const { return opts_; }
    const ProjectSettings& project() const { return project_; }

    /// A device service (src/device/: ads, analytics, the phone bridge, web requests, the wall
    /// clock, app services), as registered in devices.cpp.
    template <class T>
    T& get() {
        return service<T>();
    }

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
    std::vector<std::string> scene_order() const { return assets_->scene_order(); }
    /// The last scene load's error ("" when it succeeded).
    const std::string& last_load_error() const { return last_load_error_; }

    // ---- drawing (frame step 7) ----
    /// From now on every frame is gathered and drawn into `backend` (the window's); null detaches.
    /// Without one, frames draw nothing.
    void attach_backend(std::unique_ptr<render::Backend> backend) { graphics_.attach_backend(std::move(backend)); }
    render::Backend* backend() { return graphics_.backend(); }
    /// Gathers the current state and draws it now at the screen's size, into the attached backend
    /// or else an offscreen one made on first use; null and the reason when none can be made.
    render::Backend* draw_now(std::string* error) { return graphics_.draw_now(error); }
    /// The frame drawn this frame as a picture: read back from the backend that drew it in step 7,
    /// or drawn offscreen now when none did. Empty and the reason in `error` when it cannot be had.
    render::RawPicture capture_frame(std::string* error) { return graphics_.capture(world_->frame, error); }
    /// Encodes pictures to PNG files off the game thread (started on first use).
    render::PngWorker& png_worker() { return graphics_.png_worker(); }
    /// The frame drawn last (by step 7 or draw_now).
    const render::FrameDesc& last_frame() const { return graphics_.last_frame(); }

private:
    void frame(Ticks step);
    void end_of_frame();
    void commit_prefs(bool quitting);
    /// Runs the scene-load events that listen for `name` replacing `from`.
    void scene_loaded(const std::string& name, const std::string& from);
    void pace_real_time(Ticks real_before);
    void note_real_time_waits(Ticks game_now);
    FrameTimes frame_times() const;

    EngineOptions opts_;
    ProjectSettings project_;
    // The subsystems, each found by its type while the engine runs (service<T>()).
    InputService input_;
    ServiceSlot<InputService> input_slot_{input_};
    RenderSettings render_settings_;
    ServiceSlot<RenderSettings> render_settings_slot_{render_settings_};
    RandomSource random_;
    ServiceSlot<RandomSource> random_slot_{random_};
    Physics physics_;
    ServiceSlot<Physics> physics_slot_{physics_};
    Graphics graphics_;
    ServiceSlot<Graphics> graphics_slot_{graphics_};
    std::unique_ptr<AssetLibrary> assets_;
    ServiceSlot<AssetLibrary> assets_slot_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<World> world_;
    std::unique_ptr<UiSystem> ui_;
    ServiceSlot<UiSystem> ui_slot_;
    Ticks step_;
    std::string last_load_error_;
    std::function<void()> after_frame_;
    // A headless run goes faster than real time; while a service waits on real time it does not.
    bool pacing_ = false;
    Ticks pace_game_start_ = 0;
    std::chrono::steady_clock::time_point pace_real_start_;
    int64_t next_commit_frame_ = 0;
    int64_t commit_backoff_ = 1;
    int64_t refused_commits_ = 0;
    // Last, so they stop first: no answer is delivered into an engine that is going away.
    ServiceList devices_;
};

/// Registers the device services of this kind of device, one line each (devices.cpp).
void add_devices(ServiceList& devices, const EngineOptions& opts, const ProjectSettings& project);

}  // namespace gs::engine
