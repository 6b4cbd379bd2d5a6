#include "app/scenario/scenario.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/cli/engine_state.h"
#include "app/scenario/commands.h"
#include "app/scenario/expr.h"
#include "device/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/log_sink.h"
#include "engine/engine.h"
#include "platform/utf8.h"

namespace gs::scenario {

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    // An editor's byte-order mark is not part of the first command.
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    std::istringstream in{std::string(body)};
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    return lines;
}

/// The words of a line, or a failure for text that is not UTF-8 (every later message and dump
/// must be printable).
std::vector<std::string> words_of(const std::string& line) {
    if (size_t at = utf8::invalid_at(line); at != std::string::npos)
        fail("invalid UTF-8 at byte " + std::to_string(at + 1) + " of the line");
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            fail(std::string("a control character (") + code + ") at byte " + std::to_string(i + 1) + " of the line");
        }
    }
    return tokenize(line);
}

bool run_lines(const std::string& name, const std::vector<std::string>& lines, engine::EngineOptions opts,
               std::ostream& out, const EngineHook& on_engine) {
    namespace fs = std::filesystem;
    fs::path temp;
    if (opts.data_dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "gigastomp-run-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            out << name << ": cannot make a temporary data directory\n";
            return false;
        }
        temp = tmpl;
        opts.data_dir = tmpl;
    }
    bool ok = true;
    {
        engine::LogCapture capture;  // before the engine, so that opening the store is seen too
        engine::Engine engine(opts);
        cli::use_virtual_wall_clock(engine);
        if (on_engine) on_engine(engine);
        if (std::any_of(lines.begin(), lines.end(),
                        [](const std::string& line) {
                            try {
                                return hears_the_mix(words_of(line));
                            } catch (const std::exception&) {
                                return false;  // the checks before the run have named it
                            }
                        }) &&
            !engine.get<engine::AudioMixer>().open_loopback()) {
            out << name << ": the script listens to the mix, and the loopback device did not open (see the log)\n";
            ok = false;
        }
        Session session{engine, capture, out};
        for (size_t n = 0; ok && n < lines.size(); ++n) {
            try {
                auto words = words_of(lines[n]);
                if (words.empty()) continue;
                Line line{words, &session};
                dispatch(line);
                // A quit asked for between frames (a `click`, a `call`) ends the app there, as the
                // frame that quits does: what was set is committed before anything else is checked.
                if (cli::quit_requested(engine) && engine.prefs().dirty() && !engine.prefs().commit())
                    fail("the preference store did not commit when the game quit (see the log)");
            } catch (const std::exception& e) {
                out << name << ":" << n + 1 << ": " << e.what() << "\n";
                ok = false;
                break;
            }
        }
    }
    if (!temp.empty()) {
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    return ok;
}

bool check_lines(const std::string& name, const std::vector<std::string>& lines, std::ostream& out) {
    bool ok = true;
    for (size_t n = 0; n < lines.size(); ++n) {
        try {
            auto words = words_of(lines[n]);
            if (words.empty()) continue;
            Line line{words, nullptr};
            dispatch(line);
        } catch (const std::exception& e) {
            out << name << ":" << n + 1 << ": " << e.what() << "\n";
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool check_scenario_text(const std::string& name, const std::string& text, std::ostream& out) {
    return check_lines(name, split_lines(text), out);
}

bool run_scenario_text(const std::string& name, const std::string& text, engine::EngineOptions opts, std::ostream& out,
                       const EngineHook& on_engine) {
    auto lines = split_lines(text);
    if (!check_lines(name, lines, out)) return false;
    return run_lines(name, lines, std::move(opts), out, on_engine);
}

bool run_scenario(const std::string& file, engine::EngineOptions opts, std::ostream& out, const EngineHook& on_engine) {
    // A directory would read as an empty script, a FIFO wait for a writer, /dev/zero never end.
    std::string error;
    auto text = engine::read_regular_file(file, error, size_t{16} << 20, "scenario file");
    if (!text) {
        out << error << "\n";
        return false;
    }
    return run_scenario_text(file, *text, std::move(opts), out, on_engine);
}

}  // namespace gs::scenario
