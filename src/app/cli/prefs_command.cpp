#include "app/cli/prefs_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/cli/command_table.h"
#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"
#include "platform/log.h"

namespace gs::cli {

namespace {

namespace fs = std::filesystem;

// A value as the store would keep it, or why the text is not one.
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
        // Nor is an infinity or a NaN asked for by name a value the game can use.
        const bool overflow = errno == ERANGE && (std::isinf(f) || f == 0);
        if (overflow || !std::isfinite(f)) {
            error = text + " is out of range for a 32-bit float (a finite number of magnitude at most " +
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

// A stored text on one line of its own: a backslash as \\, a newline, tab or carriage return as \n,
// \t or \r, any other control byte as \xHH; in a key a space too (\x20), so that a line of the
// list splits at its first two spaces. Another process (or a server) wrote what is stored, and a
// newline in it would otherwise print an entry that is not there.
std::string escaped(const std::string& text, bool space_too) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f || (space_too && c == ' ')) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char* type_name(engine::PrefValue::Type t) {
    switch (t) {
        case engine::PrefValue::Type::Int: return "int";
        case engine::PrefValue::Type::Float: return "float";
        case engine::PrefValue::Type::String: return "string";
    }
    return "?";
}

std::string text(const engine::PrefValue& v) {
    switch (v.type) {
        case engine::PrefValue::Type::Int: return std::string("int ") + std::to_string(v.i);
        case engine::PrefValue::Type::Float: return std::string("float ") + log::num(v.f);
        case engine::PrefValue::Type::String: return std::string("string ") + escaped(v.s, false);
    }
    return std::string();
}

// {"type": "int", "value": 3}. A float the store holds that JSON has no number for (an infinity
// written by an older version) is null.
nlohmann::json json_of(const engine::PrefValue& v) {
    nlohmann::json j = {{"type", type_name(v.type)}};
    switch (v.type) {
        case engine::PrefValue::Type::Int: j["value"] = v.i; break;
        // As the float's shortest text, 0.1 rather than the double it widens to (0.10000000149011612):
        // the same float reads back either way.
        case engine::PrefValue::Type::Float:
            if (std::isfinite(v.f)) j["value"] = std::strtod(log::num(v.f).c_str(), nullptr);
            else j["value"] = nullptr;
            break;
        case engine::PrefValue::Type::String: j["value"] = v.s; break;
    }
    return j;
}

// Text that is not UTF-8 is replaced (U+FFFD) rather than refused: the rest still prints.
std::string json_text(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_list(const std::vector<std::string>& a) { return a.size() == 1 && a[0] == "list"; }
bool is_get(const std::vector<std::string>& a) { return a.size() == 2 && a[0] == "get"; }
bool is_set(const std::vector<std::string>& a) { return a.size() == 4 && a[0] == "set"; }

}  // namespace

std::string check_prefs_args(const std::vector<std::string>& a) {
    if (!is_list(a) && !is_get(a) && !is_set(a)) return "prefs list | prefs get KEY | prefs set TYPE KEY VALUE";
    engine::PrefValue value;
    std::string error;
    if (is_set(a) && !parse_pref_value(a[1], a[3], value, error)) return error;
    return "";
}

int run_prefs(const std::vector<std::string>& a, const std::string& data_dir, bool json) {
    engine::log_to_stderr(true);
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    // Asked without an error code, a link that loops (or a folder that cannot be searched) throws.
    std::error_code is_dir_ec;
    if (!fs::is_directory(data_dir, is_dir_ec)) {
        if (!ec) ec = is_dir_ec;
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
    if (is_list(a)) {
        if (json) {
            nlohmann::json all = nlohmann::json::object();
            for (auto& [k, v] : store.entries()) all[k] = json_of(v);
            std::cout << json_text(all) << "\n";
            return 0;
        }
        for (auto& [k, v] : store.entries()) std::cout << escaped(k, true) << " " << text(v) << "\n";
        return 0;
    }
    if (is_get(a)) {
        auto v = store.get(a[1]);
        if (!v) {
            std::cerr << "gigastomp: no preference " << escaped(a[1], false) << "\n";
            return 1;
        }
        std::cout << (json ? json_text(json_of(*v)) : text(*v)) << "\n";
        return 0;
    }
    engine::PrefValue value;
    std::string error;
    parse_pref_value(a[1], a[3], value, error);
    const std::string& key = a[2];
    switch (value.type) {
        case engine::PrefValue::Type::Int: store.set_int(key, value.i); break;
        case engine::PrefValue::Type::Float: store.set_float(key, value.f); break;
        case engine::PrefValue::Type::String: store.set_string(key, value.s); break;
    }
    return store.commit() ? 0 : 1;
}

}  // namespace gs::cli
