// Arbitrary bytes as a scenario script: the checker must answer every input with a verdict and
// FILE:LINE messages, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream out;
    bool ok = gs::scenario::check_scenario_text("fuzz.scn", text, out);
    // A rejected script always says where.
    if (!ok && out.str().rfind("fuzz.scn:", 0) != 0) __builtin_trap();
    return 0;
}
