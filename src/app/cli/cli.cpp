#include "app/cli/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>

#include "engine/engine.h"
#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "tools/config_server/config_server.h"
#include "app/scenario/scenario.h"
#include "app/cli/session.h"
#include "desktop/window.h"

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "usage: gigastomp COMMAND [ARGS] [OPTIONS]\n"
    "commands:\n"
    "  play [--window|--headless]    play the game in a window when there is a display (DISPLAY or\n"
    "                                WAYLAND_DISPLAY), else headless autoplay; --window insists on the\n"
    "                                window, --headless on the bot\n"
    "  autoplay [--die] [--reject-consent] [--pictures DIR]\n"
    "                                a bot plays a whole run headless (consent, menu, mission, chest,\n"
    "                                quit) and prints the log and a summary; --die: dies once and\n"
    "                                revives through the rewarded video; --reject-consent: refuses\n"
    "                                consent when asked; --pictures: PNGs of the moments worth\n"
    "                                seeing (menu, opening, bases, finale) into DIR\n"
    "  run [--window] FILE.scn...    run scenario scripts; exit 0 when every expectation holds;\n"
    "                                --window shows every frame in a window, at the target rate\n"
    "  prefs list                    list the preference store\n"
    "  prefs get KEY                 print one value\n"
    "  prefs set int|float|string KEY VALUE\n"
    "  config-server --sheet DIR [--port N] [--host ADDR] [--ssid ID] [--password-file FILE]\n"
    "                                the remote-configuration web service over a folder of NAME.csv\n"
    "                                worksheets (ssid: the folder's name); --port 0 picks a free port\n"
    "                                and prints it. The password comes from --password-file, else\n"
    "                                $GIGASTOMP_CONFIG_PASSWORD, else DATA_DIR/config-password; never\n"
    "                                from the command line\n"
    "options:\n"
    "  --data-dir DIR   preference store, analytics, screenshots (default $XDG_DATA_HOME/gigastomp)\n"
    "  --assets DIR     where scenes and templates are read (default the project's assets/)\n"
    "  --fps N          headless fixed step, target frame rate in a window (default 60)\n"
    "  --log FILE       also write the log to FILE\n"
    "  --seed N         random seed (default 1)\n"
    "  --ads MODE       simulated ad networks: ready (always ready, shows finish), none (nothing\n"
    "                   fills) or realistic (1 to 4 s loads, most fill; seeded). Default: ready for\n"
    "                   autoplay and headless play, realistic in a window, none for run\n"
    "  --config-url URL the remote-configuration service's address (over assets/project.json's)\n"
    "  --installed-packages LIST\n"
    "                   the simulated phone's installed packages, comma-separated\n"
    "  --speed max      run autoplay as fast as possible (the default headless)\n"
    "in the window: W A S D or the arrows move, Space attacks, 1 and 2 the abilities, E heals,\n"
    "F picks up, Escape is the back key, the mouse and touches press the buttons; a gamepad too.\n"
    "F11 switches full screen, F12 writes a screenshot into the data dir.\n";

std::string default_data_dir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "gigastomp").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/gigastomp").string();
    return "gigastomp-data";
}

std::string default_assets_dir() {
    if (const char* a = std::getenv("GIGASTOMP_ASSETS"); a && *a) return a;
    return GIGASTOMP_SOURCE_ASSETS;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

std::unique_ptr<desktop::Window> open_window(const engine::EngineOptions& opts, const std::string& screenshot_dir,
                                             std::string* error) {
    // Without either, SDL would still guess a display of its own (":0"), and might find someone else's.
    if (!has_display()) {
        *error = "no display to open a window on (DISPLAY or WAYLAND_DISPLAY)";
        return nullptr;
    }
    desktop::WindowOptions w;
    w.fps = opts.fps;
    w.fps_given = opts.fps_given;
    w.screenshot_dir = screenshot_dir;
    return desktop::Window::open(w, error);
}

int usage_error(const std::string& msg) {
    std::cerr << "gigastomp: " << msg << "\n" << kUsage;
    return 2;
}

bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end == s.c_str() + s.size() && errno == 0 && out >= lo && out <= hi;
}

// A value as the store would keep it, or a usage error for text that is not one.
bool parse_pref_value(const std::string& type, const std::string& text, engine::PrefValue& out, std::string& error) {
    if (type == "int") {
        long long v;
        if (!parse_int(text, INT32_MIN, INT32_MAX, v)) {
            error = "not a 32-bit int: " + text;
            return false;
        }
        out = {engine::PrefValue::Type::Int, static_cast<int>(v), 0, ""};
    } else if (type == "float") {
        char* end = nullptr;
        errno = 0;
        float f = std::strtof(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) {
            error = "not a number: " + text;
            return false;
        }
        // strtof turns what overflows into inf and what underflows into 0: neither is what was asked for.
        if (errno == ERANGE && (std::isinf(f) || f == 0)) {
            error = text + " is out of range for a 32-bit float (largest magnitude " +
                    log::num(std::numeric_limits<float>::max()) + ")";
            return false;
        }
        out = {engine::PrefValue::Type::Float, 0, f, ""};
    } else if (type == "string") {
        out = {engine::PrefValue::Type::String, 0, 0, text};
    } else {
        error = "prefs set takes int, float or string";
        return false;
    }
    return true;
}

int prefs_command(const std::vector<std::string>& a, const std::string& data_dir) {
    engine::log_to_stderr(true);
    bool list = !a.empty() && a[0] == "list" && a.size() == 1;
    bool get = !a.empty() && a[0] == "get" && a.size() == 2;
    bool set = !a.empty() && a[0] == "set" && a.size() == 4;
    if (!list && !get && !set) return usage_error("prefs list | prefs get KEY | prefs set TYPE KEY VALUE");
    engine::PrefValue value;
    if (set) {
        std::string error;
        if (!parse_pref_value(a[1], a[3], value, error)) return usage_error(error);
    }

    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (!fs::is_directory(data_dir)) {
        std::cerr << "gigastomp: the data dir " << data_dir << " is not a directory"
                  << (ec ? " (" + ec.message() + ")" : std::string()) << "\n";
        return 1;
    }
    // A person at the command line can wait a few seconds for a game that commits every frame; what
    // still fails is reverted at once, so the exit status alone says whether the value is stored.
    engine::PrefStore store((fs::path(data_dir) / "prefs.sqlite").string(),
                            {.lock_wait_ms = 5000, .keep_failed = false, .claim_turn = true});
    if (!store.can_save() && !store.read_only()) {
        std::cerr << "gigastomp: cannot open the preference store " << store.path() << ": " << store.problem() << "\n";
        return 1;
    }
    auto text = [](const engine::PrefValue& v) {
        switch (v.type) {
            case engine::PrefValue::Type::Int: return std::string("int ") + std::to_string(v.i);
            case engine::PrefValue::Type::Float: return std::string("float ") + log::num(v.f);
            case engine::PrefValue::Type::String: return std::string("string ") + v.s;
        }
        return std::string();
    };
    if (list) {
        for (auto& [k, v] : store.entries()) std::cout << k << " " << text(v) << "\n";
        return 0;
    }
    if (get) {
        auto v = store.get(a[1]);
        if (!v) {
            std::cerr << "gigastomp: no preference " << a[1] << "\n";
            return 1;
        }
        std::cout << text(*v) << "\n";
        return 0;
    }
    const std::string& key = a[2];
    switch (value.type) {
        case engine::PrefValue::Type::Int: store.set_int(key, value.i); break;
        case engine::PrefValue::Type::Float: store.set_float(key, value.f); break;
        case engine::PrefValue::Type::String: store.set_string(key, value.s); break;
    }
    return store.commit() ? 0 : 1;
}

}  // namespace

int run_command_line(const std::vector<std::string>& args) {
    engine::EngineOptions opts;
    opts.data_dir = default_data_dir();
    opts.assets_dir = default_assets_dir();
    bool data_dir_given = false;
    bool ads_given = false;
    SessionOptions session;
    bool want_window = false, want_headless = false;
    std::vector<std::string> positional;
    std::vector<std::string> server_args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) return nullptr;
            (void)name;
            return &args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--data-dir" || a == "--assets" || a == "--log" || a == "--fps" || a == "--seed" || a == "--speed" ||
                   a == "--ads" || a == "--config-url" || a == "--installed-packages") {
            const std::string* v = value(a.c_str());
            if (!v) return usage_error(a + " needs a value");
            long long n;
            if (a == "--data-dir") {
                // An empty name would mean the current directory to some commands and no directory to others.
                if (v->empty()) return usage_error("--data-dir needs a directory (use . for the current one)");
                opts.data_dir = *v;
                data_dir_given = true;
            } else if (a == "--assets") {
                opts.assets_dir = *v;
            } else if (a == "--config-url") {
                if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0)
                    return usage_error("--config-url takes an http:// or https:// address, got " + *v);
                opts.config_url_override = *v;
            } else if (a == "--installed-packages") {
                std::string why;
                auto list = engine::parse_package_list(*v, &why);
                if (!list) return usage_error("--installed-packages: " + why);
                opts.installed_packages = std::move(*list);
            } else if (a == "--log") {
                opts.log_file = *v;
            } else if (a == "--fps") {
                if (!parse_int(*v, 1, 1000, n)) return usage_error("--fps takes a number from 1 to 1000");
                opts.fps = static_cast<int>(n);
                opts.fps_given = true;
            } else if (a == "--seed") {
                if (!parse_int(*v, 0, INT64_MAX, n)) return usage_error("--seed takes a whole number");
                opts.seed = static_cast<uint64_t>(n);
            } else if (a == "--ads") {
                auto mode = engine::parse_ad_mode(*v);
                if (!mode) return usage_error("--ads takes ready, none or realistic, got " + *v);
                opts.ads = *mode;
                ads_given = true;
            } else {
                if (*v != "max") return usage_error("--speed takes max");
                // Headless runs already go as fast as they can; the option is accepted for scripts.
            }
        } else if (a == "--sheet" || a == "--port" || a == "--host" || a == "--ssid" || a == "--password-file") {
            const std::string* v = value(a.c_str());
            if (!v) return usage_error(a + " needs a value");
            server_args.push_back(a);
            server_args.push_back(*v);
        } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
            // Any user of the machine can read a process's arguments.
            return usage_error("the password is never given on the command line: use --password-file FILE or "
                               "GIGASTOMP_CONFIG_PASSWORD");
        } else if (a == "--window") {
            want_window = true;
        } else if (a == "--headless") {
            want_headless = true;
        } else if (a == "--die") {
            session.die = true;
        } else if (a == "--reject-consent") {
            session.reject_consent = true;
        } else if (a == "--pictures") {
            const std::string* v = value(a.c_str());
            if (!v || v->empty()) return usage_error("--pictures needs a folder");
            session.pictures_dir = *v;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return usage_error("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) return usage_error("no command");
    if (want_window && want_headless) return usage_error("--window and --headless exclude each other");
    if (!opts.log_file.empty()) {
        // Checked here, where the reason can still stop the run, rather than lost among the game's first lines.
        std::FILE* f = std::fopen(opts.log_file.c_str(), "a");
        if (!f) {
            std::cerr << "gigastomp: cannot open the log file " << opts.log_file << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        std::fclose(f);
    }
    const std::string cmd = positional[0];
    std::vector<std::string> rest(positional.begin() + 1, positional.end());
    if (cmd == "prefs") {
        if (!opts.log_file.empty()) engine::log_to_file(opts.log_file);
        int rc = prefs_command(rest, opts.data_dir);
        engine::log_close_file();
        return rc;
    }
    if (cmd == "config-server") {
        if (!rest.empty()) return usage_error("config-server takes options only");
        if (!opts.log_file.empty()) engine::log_to_file(opts.log_file);
        int rc = config_server::config_server_command(server_args, opts.data_dir);
        engine::log_close_file();
        return rc;
    }
    if (!server_args.empty()) return usage_error(server_args[0] + " is an option of config-server");
    if (want_window && cmd != "play" && cmd != "run") return usage_error("--window is an option of play and run");
    if (want_headless && cmd != "play") return usage_error("--headless is an option of play");
    if (!fs::is_directory(opts.assets_dir)) {
        std::cerr << "gigastomp: assets directory not found: " << opts.assets_dir << " (use --assets DIR)\n";
        return 1;
    }
    if (cmd == "run") {
        if (rest.empty()) return usage_error("run needs at least one scenario file");
        if (!data_dir_given) opts.data_dir.clear();  // each script starts with an empty data dir
        std::unique_ptr<desktop::Window> window;
        if (want_window) {
            std::string error;
            // F12 writes where a person finds it, not into the run's temporary data dir.
            window = open_window(opts, data_dir_given ? opts.data_dir : default_data_dir(), &error);
            if (!window) {
                std::cerr << "gigastomp: " << error << "\n";
                return 1;
            }
        }
        scenario::EngineHook show = [&window](engine::Engine& e) {
            if (window) desktop::attach(e, *window, /*paced=*/true);
        };
        bool all = true;
        for (const std::string& f : rest) {
            bool ok = scenario::run_scenario(f, opts, std::cout, show);
            std::cout << (ok ? "PASS " : "FAIL ") << f << "\n";
            all = all && ok;
        }
        return all ? 0 : 1;
    }
    if (cmd == "play") {
        if (!rest.empty()) return usage_error("play takes no arguments");
        if (want_window || (!want_headless && has_display())) {
            std::string error;
            std::unique_ptr<desktop::Window> window = open_window(opts, opts.data_dir, &error);
            if (window) {
                // A person at a window meets ad networks that take their time and sometimes fail.
                if (!ads_given) opts.ads = engine::AdMode::Realistic;
                engine::Engine e(opts);
                return desktop::play(e, *window);
            }
            std::cerr << "gigastomp: " << error << "\n";
            if (want_window) return 1;
            std::cerr << "gigastomp: playing headless (autoplay) instead\n";
        } else if (!want_headless) {
            std::cerr << "gigastomp: no display (DISPLAY or WAYLAND_DISPLAY): playing headless (autoplay)\n";
        }
        // Without a window, play is autoplay, and its runs stay comparable with autoplay's.
        if (!ads_given) opts.ads = engine::AdMode::Ready;
        return run_autoplay(opts, session);
    }
    if (cmd == "autoplay") {
        if (!rest.empty()) return usage_error("autoplay takes no arguments");
        if (!ads_given) opts.ads = engine::AdMode::Ready;
        return run_autoplay(opts, session);
    }
    return usage_error("unknown command " + cmd);
}

}  // namespace gs::cli
