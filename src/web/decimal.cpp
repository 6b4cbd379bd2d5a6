// strtod for the browser build, linked in its place (-Wl,--wrap=strtod, cmake/web.cmake). The C
// library's strtod works in long double, which is 128 bits on wasm32 and done in software: the
// numbers of a scene file took several milliseconds of each load. Most of them ("12.5",
// "-0.0375", "1e-3") have at most 15 significant digits and a small power of ten; such a number is
// an exact integer times or divided by an exact power of ten, and one IEEE multiplication or
// division of two exact doubles is the correctly rounded result, the one strtod gives. Anything
// else (more digits, a large exponent, hex, inf, nan, leading space) goes to the library's own.
#include "web/decimal.h"

#include <cstdint>

extern "C" double __real_strtod(const char* text, char** end);

namespace gs::web_front {

namespace {

// 10^0 .. 10^22: every one is exact in a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool exact_decimal(const char* text, double& value, const char*& end) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t mantissa = 0;
    int digits = 0;    // significant digits kept in the mantissa
    int exponent = 0;  // the power of ten the mantissa is scaled by
    bool any = false;  // a digit before or after the point
    for (; digit(*p); ++p) {
        any = true;
        if (mantissa == 0 && *p == '0') continue;
        if (++digits > 15) return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    // "0x..." is a hexadecimal number, which only the library reads.
    if (*p == 'x' || *p == 'X') return false;
    if (*p == '.') {
        ++p;
        for (; digit(*p); ++p) {
            any = true;
            --exponent;
            if (mantissa == 0 && *p == '0') continue;
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    if (!any) return false;
    // An exponent counts only with a digit after its letter and sign ("1e" reads as 1, up to 'e').
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const bool down = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        if (digit(*q)) {
            int e = 0;
            for (; digit(*q); ++q) {
                if (e > 1000) return false;
                e = e * 10 + (*q - '0');
            }
            exponent += down ? -e : e;
            p = q;
        }
    }
    end = p;
    if (mantissa == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // At most 15 digits are below 2^53, so the mantissa is exact as a double.
    if (exponent < -22 || exponent > 22) return false;
    const double m = static_cast<double>(mantissa);
    value = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
    if (negative) value = -value;
    return true;
}

}  // namespace gs::web_front

extern "C" double __wrap_strtod(const char* text, char** end) {
    double value = 0;
    const char* stop = text;
    if (gs::web_front::exact_decimal(text, value, stop)) {
        if (end) *end = const_cast<char*>(stop);
        return value;
    }
    return __real_strtod(text, end);
}
