// Arbitrary bytes as a server's answer: the reader must refuse or accept each in linear time
// without a crash, and what it accepts must read back the same after being written out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = gs::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r) {
        if (r.error.message.empty() || r.error.line < 1 || r.error.column < 1 || r.error.offset > size)
            __builtin_trap();
        return 0;
    }
    if (r.value->is_array() || r.value->is_object()) {
        std::string once = r.value->text();
        auto again = gs::json::parse(once);
        if (!again || again.value->text() != once) __builtin_trap();
    }
    for (const auto& row : r.value->items())
        for (const auto& key : row.keys()) (void)row.get(key)->text();
    return 0;
}
