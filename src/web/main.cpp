// The browser build's entry: `index.html?autoplay&seed=N` (the page turns its query into these
// words) or `node gigastomp.js autoplay --seed N [--die] [--reject-consent]` runs the bot, a frame
// at a time between turns of the event loop, and prints its log and summary; otherwise the page's
// player plays in its canvas.
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/session.h"
#include "engine/engine.h"
#include "web/front_end.h"

extern "C" void gs_schedule(void (*fn)(void*), void* arg);
extern "C" void gs_run_ended(int code);

namespace {

constexpr const char* kAssets = "/assets";
// Mounted on IndexedDB by the page (pre.js); in memory under node.
constexpr const char* kDataDir = "/data";

struct Words {
    std::string command = "play";
    gs::engine::EngineOptions engine;
    gs::cli::SessionOptions session;
    bool ads_given = false;
    bool mute = false;
};

bool parse(const std::vector<std::string>& args, Words& w, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "autoplay" || a == "play") w.command = a;
        else if (a == "--die") w.session.die = true;
        else if (a == "--reject-consent") w.session.reject_consent = true;
        else if (a == "--mute") w.mute = true;
        else if (a == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            w.engine.seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end) return (error = "--seed takes a whole number, not '" + v + "'"), false;
        } else if (a == "--ads") {
            if (!value(v)) return false;
            if (v == "ready") w.engine.ads = gs::engine::AdMode::Ready;
            else if (v == "none") w.engine.ads = gs::engine::AdMode::None;
            else if (v == "realistic") w.engine.ads = gs::engine::AdMode::Realistic;
            else return (error = "--ads takes ready, none or realistic, not '" + v + "'"), false;
            w.ads_given = true;
        } else if (a == "--config-url") {
            if (!value(w.engine.config_url_override)) return false;
        } else {
            error = "unknown word '" + a + "'";
            return false;
        }
    }
    return true;
}

struct Autoplay {
    std::unique_ptr<gs::cli::AutoplayRun> run;
};

// One slice of the run: frames until about 10 ms have gone, then back to the event loop, so that
// web answers, timers and the console get their turn; a frame that waited on real time (a request
// in flight) ends its slice at once. The clock is read once a frame: each reading is a call out
// to JavaScript, and a frame of the bot's run is only tens of microseconds.
void autoplay_slice(void* p) {
    auto* a = static_cast<Autoplay*>(p);
    auto before = std::chrono::steady_clock::now();
    const auto until = before + std::chrono::milliseconds(10);
    for (;;) {
        if (!a->run->step()) {
            const int code = a->run->finish();
            a->run.reset();  // the engine's last commit and the analytics lines are written
            delete a;
            std::fflush(stdout);
            gs_run_ended(code);
            return;
        }
        const auto after = std::chrono::steady_clock::now();
        if (after >= until || after - before > std::chrono::milliseconds(12)) break;
        before = after;
    }
    gs_schedule(autoplay_slice, a);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Words w;
    w.engine.assets_dir = kAssets;
    w.engine.data_dir = kDataDir;
    std::string error;
    if (!parse(args, w, error)) {
        std::cerr << "gigastomp: " << error << "\n";
        gs_run_ended(2);
        return 2;
    }
    if (w.command == "autoplay") {
        // The bot plays in a data dir of its own, never in the player's.
        w.engine.data_dir = std::string(kDataDir) + "/autoplay";
        if (!w.ads_given) w.engine.ads = gs::engine::AdMode::Ready;
        auto* a = new Autoplay;
        a->run = std::make_unique<gs::cli::AutoplayRun>(w.engine, w.session);
        gs_schedule(autoplay_slice, a);
        return 0;
    }
    // A person in the page meets ad networks that take their time and sometimes fail.
    if (!w.ads_given) w.engine.ads = gs::engine::AdMode::Realistic;
    if (!gs::web_front::play_in_page(w.engine, w.mute, &error)) {
        std::cerr << "gigastomp: " << error << "\n";
        gs_run_ended(1);
        return 1;
    }
    return 0;
}
