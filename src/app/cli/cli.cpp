#include "app/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "app/cli/assets_dir.h"
#include "app/cli/command_table.h"
#include "app/cli/desktop_files.h"
#include "app/cli/front_end.h"
#include "app/cli/prefs_command.h"
#include "app/cli/run_log.h"
#include "app/cli/session.h"
#include "app/scenario/scenario.h"
#include "desktop/window.h"
#include "device/android/android_sim.h"
#include "engine/assets/project_settings.h"
#include "engine/core/files.h"
#include "engine/core/log_sink.h"
#include "engine/engine.h"
#include "tools/config_server/config_server.h"

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

// What the options set, for whichever command runs.
struct Invocation {
    engine::EngineOptions engine;
    bool data_dir_given = false;
    bool ads_given = false;
    SessionOptions session;
    bool window = false;
    bool headless = false;
    bool mute = false;
    std::optional<bool> vsync;  // --vsync, --no-vsync: over the settings file's for this run
    config_server::ConfigServerOptions server;
    std::string password_file;
    bool json = false;              // prefs --json
    std::vector<std::string> args;  // as given, for the front end when this executable has none
};

std::string default_data_dir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "gigastomp").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/gigastomp").string();
    return "gigastomp-data";
}

// Found beside the executable (its installed data dir, else the build tree's link to the sources');
// when neither holds them, the installed place, which the error then names.
std::string default_assets_dir() {
    AssetsSearch found = find_assets_dir(executable_path(), std::getenv("GIGASTOMP_ASSETS"), data_from_bin());
    if (!found.dir.empty() || found.tried.empty()) return found.dir;
    return found.tried.front();
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

#ifndef GIGASTOMP_FRONT_END_APART
// F12 writes into `data_dir`'s screenshots/ folder, beside the share button's pictures; `mute`
// opens no sound device. The player's settings and the window's last place are read here. `playing`:
// a person plays, so losing the focus pauses the mission (a scenario shown in a window runs as written).
std::unique_ptr<desktop::Window> open_window(const engine::EngineOptions& opts, const std::string& data_dir, bool mute,
                                             std::optional<bool> vsync, bool playing, std::string* error) {
    // Without either, SDL would still guess a display of its own (":0"), and might find someone else's.
    if (!has_display()) {
        *error = "no display to open a window on (DISPLAY or WAYLAND_DISPLAY)";
        return nullptr;
    }
    desktop::WindowOptions w;
    w.fps = opts.fps;
    w.fps_given = opts.fps_given;
    w.screenshot_dir = (fs::path(data_dir) / "screenshots").string();
    w.mute = mute;
    w.settings = load_desktop_settings(config_dir());
    if (vsync) w.settings.vsync = *vsync;
    w.placement = load_placement(run_log_dir());
    // The mission's own pause and resume buttons, pressed when the window loses and regains focus.
    if (playing) {
        w.pause_button = "/Canvas/HUD/PauseButton";
        w.resume_button = "/Canvas/PausePanel/ResumeButton";
    }
    return desktop::Window::open(w, error);
}
#endif

// Checked before a command starts, where the reason can still stop it, rather than lost among the
// game's first lines.
bool log_file_opens(const std::string& file) {
    if (file.empty()) return true;
    if (std::string error; !engine::check_regular_file(file, error, engine::IfMissing::Allow)) {
        std::cerr << "gigastomp: cannot open the log file " << error << "\n";
        return false;
    }
    std::FILE* f = std::fopen(file.c_str(), "a");
    if (!f) {
        std::cerr << "gigastomp: cannot open the log file " << file << ": " << std::strerror(errno) << "\n";
        return false;
    }
    std::fclose(f);
    return true;
}

// A data dir that is a file, a FIFO or a loop of links is named here, once, before the engine
// tries to make it and every store and file in it fails in its own way.
bool data_dir_usable(const std::string& dir) {
    if (dir.empty()) return true;
    if (std::string error; !engine::check_directory(dir, error, engine::IfMissing::Allow, "directory (--data-dir)")) {
        std::cerr << "gigastomp: " << error << "\n";
        return false;
    }
    return true;
}

bool game_can_start(const Invocation& in) {
    if (!log_file_opens(in.engine.log_file)) return false;
    if (!data_dir_usable(in.engine.data_dir)) return false;
    if (!fs::is_directory(in.engine.assets_dir)) {
        std::cerr << "gigastomp: assets directory not found: " << in.engine.assets_dir << " (use --assets DIR)\n";
        return false;
    }
    return true;
}

// A tool that is no game still writes its log to --log FILE.
int logging_to_file(const std::string& file, const std::function<int()>& body) {
    if (!log_file_opens(file)) return 1;
    if (!file.empty()) engine::log_to_file(file);
    int rc = body();
    engine::log_close_file();
    return rc;
}

// The version the project settings give (assets/project.json); the build's when they name none.
std::string project_version(const std::string& assets_dir, std::string& why) {
    try {
        engine::ProjectSettings project =
            engine::read_project_settings((fs::path(assets_dir) / "project.json").string());
        return project.version.empty() ? std::string(GIGASTOMP_VERSION) : project.version;
    } catch (const std::exception& e) {
        why = e.what();
        return "";
    }
}

Option flag(const std::string& name, const std::string& help, bool& target) {
    return {name, "", help, [&target](const std::string&) {
                target = true;
                return std::string();
            }};
}

Option text_option(const std::string& name, const std::string& value, const std::string& help, std::string& target) {
    return {name, value, help, [&target](const std::string& v) {
                target = v;
                return std::string();
            }};
}

// Over the settings file's vsync, for one run in a window.
Option vsync_option(Invocation& in, bool on) {
    return {on ? "--vsync" : "--no-vsync", "",
            on ? "the window shows each frame at the monitor's refresh (the default; settings.conf's vsync)"
               : "the window shows frames as soon as they are drawn",
            [&in, on](const std::string&) {
                in.vsync = on;
                return std::string();
            }};
}

std::vector<Option> common_options(Invocation& in) {
    engine::EngineOptions& e = in.engine;
    return {
        {"--data-dir", "DIR", "preference store, analytics, screenshots (default $XDG_DATA_HOME/gigastomp)",
         [&in](const std::string& v) -> std::string {
             // An empty name would mean the current directory to some commands and no directory to others.
             if (v.empty()) return "--data-dir needs a directory (use . for the current one)";
             in.engine.data_dir = v;
             in.data_dir_given = true;
             return "";
         }},
        text_option("--assets", "DIR", "where scenes and templates are read (default found beside the executable)",
                    e.assets_dir),
        {"--fps", "N", "headless fixed step, target frame rate in a window: 1 to 1000 (default 60)",
         [&e](const std::string& v) -> std::string {
             long long n;
             if (!parse_int(v, 1, 1000, n)) return "--fps takes a number from 1 to 1000";
             e.fps = static_cast<int>(n);
             e.fps_given = true;
             return "";
         }},
        text_option("--log", "FILE",
                    "also write the log to FILE (play keeps one of each run in $XDG_STATE_HOME/gigastomp/ as well)",
                    e.log_file),
        {"--log-level", "LEVEL", "the least level of the lines written: error, warning or info (the default)",
         [](const std::string& v) -> std::string {
             static const std::pair<const char*, log::Level> levels[] = {
                 {"error", log::Level::Error}, {"warning", log::Level::Warning}, {"info", log::Level::Info}};
             for (const auto& [name, level] : levels)
                 if (v == name) {
                     engine::log_set_level(level);
                     return "";
                 }
             return "--log-level takes error, warning or info";
         }},
        {"--seed", "N", "random seed (default 1)",
         [&e](const std::string& v) -> std::string {
             long long n;
             if (!parse_int(v, 0, INT64_MAX, n)) return "--seed takes a whole number";
             e.seed = static_cast<uint64_t>(n);
             return "";
         }},
        {"--ads", "MODE",
         "simulated ad networks: ready (always ready, shows finish), none (nothing fills) or realistic (1 to 4 s "
         "loads, most fill; seeded). Default: ready for autoplay and headless play, realistic in a window, none for "
         "run",
         [&in](const std::string& v) -> std::string {
             auto mode = engine::parse_ad_mode(v);
             if (!mode) return "--ads takes ready, none or realistic, got " + v;
             in.engine.ads = *mode;
             in.ads_given = true;
             return "";
         }},
        {"--config-url", "URL", "the remote-configuration service's address (over assets/project.json's)",
         [&e](const std::string& v) -> std::string {
             if (!engine::is_web_address(v)) return "--config-url takes an http:// or https:// address, got " + v;
             e.config_url_override = v;
             return "";
         }},
        {"--installed-packages", "LIST", "the simulated phone's installed packages, comma-separated",
         [&e](const std::string& v) -> std::string {
             std::string why;
             auto list = engine::parse_package_list(v, &why);
             if (!list) return "--installed-packages: " + why;
             e.installed_packages = std::move(*list);
             return "";
         }},
        // Headless runs already go as fast as they can; the option is accepted for scripts.
        {"--speed", "max", "run autoplay as fast as possible (the default headless)",
         [](const std::string& v) { return v == "max" ? std::string() : std::string("--speed takes max"); }},
    };
}

// The bot's plan, for autoplay and for play when it plays headless.
std::vector<Option> bot_options(SessionOptions& s, const std::string& when) {
    return {
        flag("--die", "the bot dies once and revives through the rewarded video" + when, s.die),
        flag("--reject-consent", "the bot refuses consent when asked" + when, s.reject_consent),
        {"--pictures", "DIR",
         "PNGs of the moments worth seeing (menu, opening, bases, finale) and of the first minute's sound into DIR" +
             when,
         [&s](const std::string& v) -> std::string {
             if (v.empty()) return "--pictures needs a folder";
             // Refused before the run, not found out picture by picture after it.
             std::error_code ec;
             const fs::file_status st = fs::status(v, ec);
             if (ec && ec != std::errc::no_such_file_or_directory) return "--pictures " + v + ": " + ec.message();
             if (fs::exists(st) && !fs::is_directory(st)) return "--pictures " + v + ": not a directory";
             s.pictures_dir = v;
             return "";
         }},
    };
}

std::function<std::string(const std::vector<std::string>&)> no_arguments(const std::string& command) {
    return [command](const std::vector<std::string>& args) {
        return args.empty() ? std::string() : command + " takes no arguments";
    };
}

// The bot never acts for the player: without --data-dir it plays in a data dir of its own, beside
// the player's, so a consent, a HUD layout or a stored link is only ever a person's own doing.
std::string bot_data_dir() { return (fs::path(default_data_dir()) / "autoplay").string(); }

int bot_plays(const Invocation& in) {
    engine::EngineOptions opts = in.engine;
    if (!in.data_dir_given) opts.data_dir = bot_data_dir();
    if (!in.ads_given) opts.ads = engine::AdMode::Ready;
    return run_autoplay(opts, in.session);
}

// A person's game keeps its log of the run (run_log.h). The scripts, the bot's own command and the
// tools do not: their output is what they print, and tests run them by the hundred.
class RunLog {
public:
    RunLog() {
        const std::string dir = run_log_dir();
        if (dir.empty()) return;
        std::string error;
        path_ = start_run_log(dir, kKeptRunLogs, &error);
        if (path_.empty()) std::cerr << "gigastomp: no log of this run: " << error << "\n";
        else if (!engine::log_to_run_file(path_)) path_.clear();
    }
    ~RunLog() {
        if (!path_.empty()) engine::log_close_run_file();
    }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

private:
    std::string path_;
};

int play(Invocation& in) {
    if (!game_can_start(in)) return 1;
    // Made once the game is sure to run (a window that does not open is no run).
    std::optional<RunLog> run_log;
    if (in.window || (!in.headless && has_display())) {
#ifdef GIGASTOMP_FRONT_END_APART
        return run_front_end(in.args, in.engine.assets_dir);
#else
        std::string error;
        std::unique_ptr<desktop::Window> window =
            open_window(in.engine, in.engine.data_dir, in.mute, in.vsync, /*playing=*/true, &error);
        if (window) {
            run_log.emplace();
            engine::EngineOptions opts = in.engine;
            // A person at a window meets ad networks that take their time and sometimes fail.
            if (!in.ads_given) opts.ads = engine::AdMode::Realistic;
            engine::Engine e(opts);
            const int code = desktop::play(e, *window);
            save_placement(run_log_dir(), window->placement());
            return code;
        }
        std::cerr << "gigastomp: " << error << "\n";
        if (in.window) return 1;
        std::cerr << "gigastomp: playing headless (autoplay) instead\n";
#endif
    } else if (!in.headless) {
        std::cerr << "gigastomp: no display (DISPLAY or WAYLAND_DISPLAY): playing headless (autoplay)\n";
    }
    // Without a window, play is autoplay, and its runs stay comparable with autoplay's.
    run_log.emplace();
    return bot_plays(in);
}

int run_scripts(Invocation& in, const std::vector<std::string>& files) {
    if (!game_can_start(in)) return 1;
    engine::EngineOptions opts = in.engine;
    if (!in.data_dir_given) opts.data_dir.clear();  // each script starts with an empty data dir
#ifdef GIGASTOMP_FRONT_END_APART
    if (in.window) return run_front_end(in.args, in.engine.assets_dir);
    scenario::EngineHook show;
#else
    std::unique_ptr<desktop::Window> window;
    if (in.window) {
        std::string error;
        // F12 writes where a person finds it, not into the run's temporary data dir.
        window = open_window(opts, in.data_dir_given ? opts.data_dir : default_data_dir(), in.mute, in.vsync,
                             /*playing=*/false, &error);
        if (!window) {
            std::cerr << "gigastomp: " << error << "\n";
            return 1;
        }
    }
    scenario::EngineHook show = [&window](engine::Engine& e) {
        if (window) desktop::attach(e, *window, /*paced=*/true);
    };
#endif
    bool all = true;
    for (const std::string& f : files) {
        bool ok = scenario::run_scenario(f, opts, std::cout, show);
        std::cout << (ok ? "PASS " : "FAIL ") << f << "\n";
        all = all && ok;
    }
    return all ? 0 : 1;
}

Command play_command(Invocation& in) {
    Command c{
        .name = "play",
        .synopsis = "[--window|--headless]",
        .summary = "the game, in a window when there is a display, else headless autoplay",
        .details =
            "Plays the game from its first scene: in a window when there is a display (DISPLAY or "
            "WAYLAND_DISPLAY), else as autoplay does, headless, and says so. In a window the ad networks "
            "default to realistic.\n\n"
            "In the window: W A S D or the arrows move, Space attacks, 1 and 2 the abilities, E heals, F picks "
            "up, Escape is the back key, the mouse and touches press the buttons; a gamepad too. F11 switches "
            "full screen, F12 writes a screenshot into the data dir's screenshots/ folder; the window pauses the "
            "mission when it loses focus. Keys, vsync and the pause on focus loss are set in "
            "$XDG_CONFIG_HOME/gigastomp/settings.conf (default ~/.config/gigastomp/, written with the defaults on "
            "the first run); the window's size, place and full screen are remembered in the state folder's "
            "window.conf.\n\n"
            "The log of each run also goes to $XDG_STATE_HOME/gigastomp/ (default ~/.local/state/gigastomp/), "
            "one file a run, the last 5 kept.",
        .options = {flag("--window", "insist on the window: exit 1 with the reason when none opens", in.window),
                    flag("--headless", "the bot plays, headless, even with a display", in.headless),
                    flag("--mute", "the window opens no sound device: silent", in.mute)},
        .check = [&in](const std::vector<std::string>& args) -> std::string {
            if (!args.empty()) return "play takes no arguments";
            if (in.vsync && in.headless) return "--vsync and --no-vsync are for the window, not --headless";
            if (in.window && in.headless) return "--window and --headless exclude each other";
            return "";
        },
        .run = [&in](const std::vector<std::string>&) { return play(in); },
    };
    c.options.push_back(vsync_option(in, true));
    c.options.push_back(vsync_option(in, false));
    for (Option& o : bot_options(in.session, " (headless)")) c.options.push_back(std::move(o));
    return c;
}

Command autoplay_command(Invocation& in) {
    return {
        .name = "autoplay",
        .synopsis = "[--die] [--reject-consent] [--pictures DIR]",
        .summary = "a bot plays a whole run headless and prints the log and a summary",
        .details =
            "A bot plays a whole run headless through the inputs a person has (consent, menu, mission, "
            "chest, quit) and prints the log and a summary. Exit 0 when the run ended as planned and what "
            "it stored reached the disk; a save that failed is named in the summary. Without --data-dir "
            "the bot plays in a data dir of its own, the default one's autoplay/ folder, and never in the "
            "player's.",
        .options = bot_options(in.session, ""),
        .check = no_arguments("autoplay"),
        .run = [&in](const std::vector<std::string>&) { return game_can_start(in) ? bot_plays(in) : 1; },
    };
}

Command run_command(Invocation& in) {
    return {
        .name = "run",
        .synopsis = "[--window] FILE.scn...",
        .summary = "runs scenario scripts; exit 0 when every expectation holds",
        .details =
            "Runs each scenario script in a fresh game (and a fresh data dir unless --data-dir is given) "
            "and prints PASS or FAIL with its name. Exit 0 when every expectation of every script holds.",
        .options = {flag("--window", "shows every frame in a window, at the target rate", in.window),
                    flag("--mute", "the window opens no sound device: silent", in.mute), vsync_option(in, true),
                    vsync_option(in, false)},
        .check =
            [](const std::vector<std::string>& files) {
                return files.empty() ? std::string("run needs at least one scenario file") : std::string();
            },
        .run = [&in](const std::vector<std::string>& files) { return run_scripts(in, files); },
    };
}

Command prefs_command(Invocation& in) {
    return {
        .name = "prefs",
        .synopsis = "list\nget KEY\nset int|float|string KEY VALUE",
        .summary = "lists, reads and writes the preference store",
        .details =
            "list: every stored preference, as KEY TYPE VALUE. get: one value, as TYPE VALUE (exit 1 when "
            "absent). set: stores one value; exit 0 once it is committed. Keys and texts are printed on one "
            "line each: a backslash as \\\\, a newline, tab or carriage return as \\n, \\t or \\r, any other "
            "control character as \\xHH, and a space in a key as \\x20.",
        .options = {flag("--json",
                         "list and get print JSON: {\"KEY\": {\"type\": TYPE, \"value\": VALUE}, ...} "
                         "or {\"type\": TYPE, \"value\": VALUE}",
                         in.json)},
        .check = [&in](const std::vector<std::string>& args) -> std::string {
            std::string why = check_prefs_args(args);
            if (why.empty() && in.json && !args.empty() && args[0] == "set") why = "--json is for prefs list and get";
            return why;
        },
        .run =
            [&in](const std::vector<std::string>& args) {
                return logging_to_file(in.engine.log_file,
                                       [&] { return run_prefs(args, in.engine.data_dir, in.json); });
            },
    };
}

Command config_server_command(Invocation& in) {
    config_server::ConfigServerOptions& s = in.server;
    return {
        .name = "config-server",
        .synopsis = "--sheet DIR [--port N] [--host ADDR] [--ssid ID] [--password-file FILE]",
        .summary = "the remote-configuration web service over a folder of CSV worksheets",
        .details =
            "The remote-configuration web service over a folder of NAME.csv worksheets, until SIGINT or "
            "SIGTERM. The password comes from --password-file, else $GIGASTOMP_CONFIG_PASSWORD, else "
            "DATA_DIR/config-password; never from the command line.",
        .options = {text_option("--sheet", "DIR", "the folder of NAME.csv worksheets", s.sheet_dir),
                    {"--port", "N", "0 to 65535; 0 (the default) picks a free port and prints it",
                     [&s](const std::string& v) -> std::string {
                         long long n;
                         if (!parse_int(v, 0, 65535, n)) return "--port takes 0 to 65535";
                         s.port = static_cast<int>(n);
                         return "";
                     }},
                    text_option("--host", "ADDR", "the address to listen on (default " + s.host + ")", s.host),
                    text_option("--ssid", "ID", "the spreadsheet's id (default the folder's name)", s.ssid),
                    text_option("--password-file", "FILE", "the file that holds the password", in.password_file)},
        .check = [&s](const std::vector<std::string>& args) -> std::string {
            if (!args.empty()) return "config-server takes options only";
            if (s.sheet_dir.empty()) return "--sheet DIR is needed (a folder of NAME.csv worksheets)";
            return "";
        },
        .run =
            [&in](const std::vector<std::string>&) {
#ifdef GIGASTOMP_FRONT_END_APART
                return run_front_end(in.args, in.engine.assets_dir);
#else
                return logging_to_file(in.engine.log_file, [&] {
                    return config_server::serve_until_signalled(in.server, in.password_file, in.engine.data_dir);
                });
#endif
            },
    };
}

}  // namespace

int run_command_line(const std::vector<std::string>& args) {
    Invocation in;
    in.args = args;
    in.engine.data_dir = default_data_dir();
    in.engine.assets_dir = default_assets_dir();
    const Program program{
        .name = "gigastomp",
        .version = [&in](std::string& why) { return project_version(in.engine.assets_dir, why); },
        .commands = {play_command(in), autoplay_command(in), run_command(in), prefs_command(in),
                     config_server_command(in)},
        .common = common_options(in),
        // Any user of the machine can read a process's arguments.
        .refused = {{"--password",
                     "the password is never given on the command line: use --password-file FILE or "
                     "GIGASTOMP_CONFIG_PASSWORD"}},
    };
    const int code = run_program(program, args);
    // The level belongs to this command line; the next one (a test's) starts from the default.
    engine::log_set_level(log::Level::Info);
    return code;
}

}  // namespace gs::cli
