// The browser build's strtod (src/web/decimal.cpp, linked in place of the C library's) against the
// library's own, under node: the same double to the bit and the same end, for the numbers a scene
// file holds, for the edges of the quick path and for many made-up numbers of every shape.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "web/decimal.h"

extern "C" double __real_strtod(const char* text, char** end);

namespace {

int failures = 0;
int quick = 0;  // cases the quick path answered itself

uint64_t bits(double d) {
    uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

void same(const std::string& text) {
    char* real_end = nullptr;
    char* ours_end = nullptr;
    const double real = __real_strtod(text.c_str(), &real_end);
    const double ours = std::strtod(text.c_str(), &ours_end);  // the wrapped one
    double value = 0;
    const char* stop = nullptr;
    if (gs::web_front::exact_decimal(text.c_str(), value, stop)) ++quick;
    if (bits(real) == bits(ours) && real_end == ours_end) return;
    if (++failures <= 20)
        std::printf("FAIL \"%s\": library %.17g (end +%td), ours %.17g (end +%td)\n", text.c_str(), real,
                    real_end - text.c_str(), ours, ours_end - text.c_str());
}

}  // namespace

int main() {
    // Numbers as the scenes and settings hold them, and the edges: signs, zeros, points at either
    // end, 15 and 16 significant digits, powers of ten at 22 and 23, exponents without digits, the
    // forms only the library reads (hex, inf, nan, space before), and text after the number.
    // A table of short texts reads best packed, as the house style would set them one a line.
    // clang-format off
    const char* table[] = {
        "0", "-0", "+0", "0.0", "-0.0", "00012.5000", "12.5", "-0.0375", "1e-3", "1E3", "1.", ".5", "-.5", "+.5e1",
        "3.4028234663852886e+38", "0.1", "0.2", "0.30000000000000004", "123456789012345", "1234567890123456",
        "999999999999999", "9999999999999999", "0.000000000000000000001", "1e22", "1e23", "1e-22", "1e-23",
        "123456789012345e-22", "123456789012345e22", "1e", "1e+", "1e-", "2.5e", "7E+2x", "-1.25e-2,",
        "0x1p3", "0X10", "inf", "-infinity", "nan", " 1.5", "\t2", "", ".", "-", "+", "e5", "1.5.5", "1e400",
        "1e-400", "0e99999", "0.000", "100000000000000000000000", "4.9406564584124654e-324", "9007199254740993",
        "0.1234567890123456789", "000000000000000000000000000001", "1.000000000000000", "1.0000000000000000",
        "12,5", "1_0", "0.5]", "-12.75}", "1e0010",
    };
    // clang-format on
    for (const char* t : table) same(t);

    // Made-up numbers: up to 18 digits around a point anywhere, with or without an exponent.
    std::mt19937_64 rng(20261225);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    for (int i = 0; i < 200000; ++i) {
        std::string s;
        if (pick(3) == 0) s += pick(2) ? "-" : "+";
        const int digits = 1 + pick(18);
        const int point = pick(digits + 2) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) s += '.';
            s += static_cast<char>('0' + (pick(4) == 0 ? 0 : pick(10)));
        }
        if (pick(2)) {
            s += pick(2) ? 'e' : 'E';
            if (pick(2)) s += pick(2) ? "-" : "+";
            s += std::to_string(pick(40));
        }
        same(s);
    }
    // Doubles of every size, printed with 15 and with 17 significant digits.
    for (int i = 0; i < 50000; ++i) {
        const double d = std::ldexp(static_cast<double>(rng() >> 11), pick(120) - 80) * (pick(2) ? 1 : -1);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        same(buf);
        std::snprintf(buf, sizeof buf, "%.17g", d);
        same(buf);
    }
    std::printf("decimal_test: %d failure(s); the quick path answered %d of the cases itself\n", failures, quick);
    // The quick path must answer the common shapes itself, or it saves nothing.
    if (quick < 100000) {
        std::printf("FAIL the quick path answered too few cases\n");
        return 1;
    }
    return failures ? 1 : 0;
}
