#include "app/cli/prefs_command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>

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

std::string text(const engine::PrefValue& v) {
    switch (v.type) {
        case engine::PrefValue::Type::Int: return std::string("int ") + std::to_string(v.i);
        case engine::PrefValue::Type::Float: return std::string("float ") + log::num(v.f);
        case engine::PrefValue::Type::String: return std::string("string ") + v.s;
    }
    return std::string();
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

int run_prefs(const std::vector<std::string>& a, const std::string& data_dir) {
    engine::log_to_stderr(true);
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
    if (is_list(a)) {
        for (auto& [k, v] : store.entries()) std::cout << k << " " << text(v) << "\n";
        return 0;
    }
    if (is_get(a)) {
        auto v = store.get(a[1]);
        if (!v) {
            std::cerr << "gigastomp: no preference " << a[1] << "\n";
            return 1;
        }
        std::cout << text(*v) << "\n";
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
