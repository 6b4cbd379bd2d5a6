// Arbitrary bytes as a worksheet file: refused with its file and place, or read into records of
// one width that survive being written out and read again (a formula-like cell comes back through
// its guard quote).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/config_server/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto records =
        gs::config_server::parse_csv(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv", error);
    if (!records) {
        if (error.rfind("fuzz.csv:", 0) != 0) __builtin_trap();
        return 0;
    }
    std::string written;
    for (const auto& r : *records) {
        if (r.size() != records->front().size()) __builtin_trap();
        written += gs::config_server::csv_record(r);
    }
    auto again = gs::config_server::parse_csv(written, "again.csv", error);
    if (!again) __builtin_trap();
    for (auto& r : *again)
        for (std::string& cell : r) cell = gs::config_server::unguarded_cell(std::move(cell));
    if (*again != *records) __builtin_trap();
    return 0;
}
