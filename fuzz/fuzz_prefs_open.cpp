// Bytes as the preference store's file: open it, list it, change it, commit, close, and open it
// again. Whatever the file held, the values committed must read back.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log_sink.h"
#include "engine/prefs/store.h"

namespace {

struct Dir {
    std::string path;
    Dir() {
        std::string t = (std::filesystem::temp_directory_path() / "gigastomp-fuzz-prefs-XXXXXX").string();
        if (!mkdtemp(t.data())) __builtin_trap();
        path = t;
    }
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gs::engine::log_to_stderr(false);  // a damaged file is reported at every input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using gs::engine::PrefStore;
    Dir dir;
    std::string file = dir.path + "/prefs.sqlite";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    bool committed = false;
    std::string first_key;
    {
        PrefStore store(file);
        auto entries = store.entries();
        for (const auto& [key, value] : entries)
            if (store.get(key) != value) __builtin_trap();  // the list and the reads agree
        if (!entries.empty()) first_key = entries.front().first;
        store.set_int("fuzz.int", 7);
        store.set_float("fuzz.float", 0.5f);
        store.set_string("fuzz.text", "written");
        if (!first_key.empty()) store.set_string(first_key, "changed");
        committed = store.commit();
    }
    if (committed) {
        PrefStore again(file);
        if (again.get_int("fuzz.int", 0) != 7 || again.get_float("fuzz.float", 0) != 0.5f ||
            again.get_string("fuzz.text", "") != "written" ||
            (!first_key.empty() && again.get_string(first_key, "") != "changed"))
            __builtin_trap();
    }
    return 0;
}
