#include "app/cli/session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/bot/autoplay_pictures.h"
#include "app/bot/bot.h"
#include "device/analytics/analytics.h"
#include "device/app/app_services.h"
#include "game/mission/GameManager.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace gs::cli {

namespace {

std::string list_text(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out.empty() ? "none" : out;
}

// "network/placement: N" in the order each was first shown.
std::string counted_text(const std::vector<std::string>& items) {
    std::vector<std::pair<std::string, int>> counts;
    for (const std::string& i : items) {
        auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == i; });
        if (at == counts.end()) counts.emplace_back(i, 1);
        else ++at->second;
    }
    std::string out;
    for (const auto& [name, n] : counts) out += (out.empty() ? "" : ", ") + name + ": " + std::to_string(n);
    return out.empty() ? "none" : out;
}

struct BaseCount {
    int total = 0, destroyed = 0;
};

// Counted as a person reads the progress labels: what was registered at the start and no longer
// stands for its base (gone, or its base tag taken away when it was counted).
std::array<BaseCount, 3> count_bases() {
    std::array<BaseCount, 3> out{};
    GameManager* gm = GameManager::instance.get();
    if (!gm) return out;
    const char* lists[] = {"baseone", "basetwo", "basethree"};
    for (int i = 0; i < 3; ++i) {
        Value v = type_of<GameManager>().field(lists[i])->get(gm);
        for (const Value& entry : *v.as<ValueList>()) {
            ++out[i].total;
            GameObject* o = entry.as<Ref<GameObject>>()->get();
            if (!o || o->tag() != lists[i]) ++out[i].destroyed;
        }
    }
    return out;
}

// A key of the HUD layout the player saves in the editor: its flag, or a control's number
// followed by one of its six values.
bool hud_layout_key(const std::string& key) {
    if (key == "IsPositionChanged") return true;
    size_t digits = 0;
    while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
    if (digits == 0) return false;
    const std::string rest = key.substr(digits);
    for (const char* s : {"positionX", "positionY", "scaleX", "scaleY", "scaleZ", "Transparency"})
        if (rest == s) return true;
    return false;
}

// "" when every value set in the run reached the disk; else what was lost, for the summary.
std::string unsaved_text(const engine::PrefSaveReport& r) {
    if (r.all_saved()) return "";
    const bool layout = std::any_of(r.unsaved.begin(), r.unsaved.end(), hud_layout_key);
    constexpr size_t kNamed = 6;
    std::string keys;
    for (size_t i = 0; i < r.unsaved.size() && i < kNamed; ++i) keys += (i ? ", " : "") + r.unsaved[i];
    if (r.unsaved.size() > kNamed) keys += " and " + std::to_string(r.unsaved.size() - kNamed) + " more";
    return std::string(layout ? "the HUD layout save failed: " : "") + std::to_string(r.unsaved.size()) +
           " value(s) not saved after " + std::to_string(r.refused_commits) + " refused commit(s) (" + keys + ")";
}

}  // namespace

struct AutoplayRun::State {
    std::chrono::steady_clock::time_point wall_start = std::chrono::steady_clock::now();
    SessionOptions session;
    uint64_t seed = 1;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<bot::Bot> bot;
    std::vector<std::string> scenes;
    // The bases as the mission left them, read before the menu replaces it.
    std::array<BaseCount, 3> bases{};
    bool counted = false;
    bool started = false;
    std::unique_ptr<bot::AutoplayPictures> pictures;
};

AutoplayRun::AutoplayRun(const engine::EngineOptions& opts, const SessionOptions& session)
    : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.session = session;
    s.seed = opts.seed;
    s.engine = std::make_unique<engine::Engine>(opts);
    engine::Engine& e = *s.engine;
    // From the first scene, as a player's run starts.
    auto order = e.scene_order();
    if (order.empty()) {
        log::error("Autoplay: no first scene to start from");
        return;
    }
    if (!e.load_scene_now(order.front())) return;
    s.started = true;
    log::info("Autoplay: ", session.die ? "dying once, reviving, then playing to win" : "playing to win",
              session.reject_consent ? ", refusing consent" : "", " (seed ", opts.seed, ")");
    s.bot = std::make_unique<bot::Bot>(bot::BotPlan{.die = session.die, .reject_consent = session.reject_consent});
    s.scenes.push_back(scene::active_name());
    if (!session.pictures_dir.empty()) s.pictures = std::make_unique<bot::AutoplayPictures>(session.pictures_dir);
}

AutoplayRun::~AutoplayRun() = default;

engine::Engine& AutoplayRun::engine() { return *s_->engine; }

bool AutoplayRun::step() {
    State& s = *s_;
    if (!s.started) return false;
    engine::Engine& e = *s.engine;
    bot::Bot& bot = *s.bot;
    if (bot.finished() || e.get<gs::engine::AppServices>().quit) return false;
    bot.tick();
    if (!s.counted && (!bot.mission_outcome().empty() || bot.finished())) {
        s.bases = count_bases();
        s.counted = true;
    }
    e.run_frame();
    if (s.pictures) s.pictures->after_frame(e);
    // A scene that fails to load leaves the one before it on screen, where the bot would wait
    // in vain.
    if (!e.last_load_error().empty()) bot.give_up("a scene did not load: " + e.last_load_error());
    if (scene::active_name() != s.scenes.back()) s.scenes.push_back(scene::active_name());
    return true;
}

int AutoplayRun::finish() {
    State& s = *s_;
    if (!s.started) return 1;
    engine::Engine& e = *s.engine;
    bot::Bot& bot = *s.bot;
    const SessionOptions& session = s.session;
    auto& bases = s.bases;
    if (!s.counted) bases = count_bases();
    if (e.get<gs::engine::AppServices>().quit) bot.game_quit();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.wall_start).count();
    std::printf("\nsummary\n  outcome: %s\n  game time: %.2f s\n  frames: %lld\n  wall time: %.3f s\n",
                bot.outcome().c_str(), time::now(), static_cast<long long>(time::frame_count()), wall);
    std::printf("  scenes: %s\n", list_text(s.scenes).c_str());
    auto consent = e.prefs().get("isConsentYes");
    const char* given = !consent ? "not answered" : consent->i == 1 ? "given" : "refused";
    std::printf("  consent: %s (%s)\n", given,
                bot.answered_consent() ? "answered in this run"
                : consent              ? "answered in an earlier run"
                                       : "not asked");
    std::printf("  ads shown: %s\n  events sent: %s\n", counted_text(ads::shown()).c_str(),
                list_text(analytics::sent()).c_str());
    // One last try for what the disk refused during the run; what it still refuses is lost.
    auto& events = e.get<gs::engine::Analytics>();
    events.flush();
    if (size_t lost = events.unwritten()) std::printf("  events lost: %zu not written to analytics.jsonl\n", lost);
    for (int i = 0; i < 3; ++i)
        std::printf("  base %d: %d of %d objects destroyed\n", i + 1, bases[i].destroyed, bases[i].total);
    std::printf("  health lost: %s\n  deaths: %d\n", log::num(bot.health_lost()).c_str(), bot.deaths());
    if (s.pictures)
        std::printf("  pictures in %s: %s\n", session.pictures_dir.c_str(), list_text(s.pictures->finish()).c_str());
    // The frame that quit made the last commit: what is still waiting is lost with this run, and a
    // run whose layout, consent or chest did not reach the disk did not go as planned.
    const std::string unsaved = unsaved_text(e.pref_save_report());
    if (!unsaved.empty()) {
        log::error("Autoplay: ", unsaved);
        std::printf("  preferences: NOT SAVED: %s\n", unsaved.c_str());
        return 1;
    }
    return bot.as_planned() ? 0 : 1;
}

int run_autoplay(const engine::EngineOptions& opts, const SessionOptions& session) {
    AutoplayRun run(opts, session);
    while (run.step()) {}
    return run.finish();
}

}  // namespace gs::cli
