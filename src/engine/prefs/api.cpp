// gs::prefs for game code: the engine's current store, or harmless defaults while there is none.
#include <set>

#include "engine/prefs/store.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace gs::prefs {

namespace {
engine::PrefStore* store() { return engine::PrefStore::current(); }

// A game that writes a key every frame would otherwise fill the log with the same line.
void warn_not_saved(std::string_view key) {
    static std::set<std::string, std::less<>> warned;
    if (warned.find(key) != warned.end()) return;
    warned.emplace(key);
    log::warning("Preference store not open: ", key, " not saved");
}
}  // namespace

int get_int(std::string_view key, int fallback) { return store() ? store()->get_int(key, fallback) : fallback; }

float get_float(std::string_view key, float fallback) { return store() ? store()->get_float(key, fallback) : fallback; }

std::string get_string(std::string_view key, std::string_view fallback) {
    return store() ? store()->get_string(key, fallback) : std::string(fallback);
}

bool has_key(std::string_view key) { return store() && store()->has_key(key); }

void set_int(std::string_view key, int value) {
    if (store()) {
        store()->set_int(key, value);
    } else {
        warn_not_saved(key);
    }
}

void set_float(std::string_view key, float value) {
    if (store()) {
        store()->set_float(key, value);
    } else {
        warn_not_saved(key);
    }
}

void set_string(std::string_view key, std::string_view value) {
    if (store()) {
        store()->set_string(key, value);
    } else {
        warn_not_saved(key);
    }
}

}  // namespace gs::prefs
