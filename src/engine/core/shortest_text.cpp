/*
 * Turns floats and doubles into their shortest round-trip text and reads doubles back. The public
 * functions at the end are thin: GS_NO_FLOAT_CHARCONV picks whether they forward to the portable
 * pair or to the standard charconv calls. The portable writer finds the digits by printing and
 * rereading, then lays them out itself. No state is kept between calls.
 */
#include "engine/core/shortest_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// libc++ before 15 lacks floating-point to_chars and from_chars (Emscripten 3.1.6's is 14).
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
#define GS_NO_FLOAT_CHARCONV 1
#endif

namespace gs::engine {

namespace detail {

// The fewest significant digits that read back as `v` (strtod or strtof), then the shorter of the
// plain and the exponent form, the plain one on a tie, as to_chars chooses.
template <typename T>
char* shortest(char* first, char* last, T v, int max_digits) {
    std::string out;
    if (std::isnan(v)) out = std::signbit(v) ? "-nan" : "nan";
    else if (std::isinf(v)) out = v < 0 ? "-inf" : "inf";
    else if (v == 0) out = std::signbit(v) ? "-0" : "0";
    else {
        char buf[48];
        // Stops at the first precision that survives the round trip: 0.5 prints as "5e-01" and
        // already matches at p = 1. The last precision always matches, so buf holds a faithful
        // text on leaving the loop.
        for (int p = 1; p <= max_digits; ++p) {
            std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(v));
            // A float has to be read back by strtof: "0.1" names the nearest float, while the
            // double it names differs from that float widened.
            T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(buf, nullptr))
                                                : static_cast<T>(std::strtod(buf, nullptr));
            if (back == v) break;
        }
        // buf: [-]D[.DDD]e(+|-)XX
        std::string s = buf;
        const bool negative = s[0] == '-';
        if (negative) s.erase(0, 1);
        const size_t e = s.find('e');
        const int exp = std::atoi(s.c_str() + e + 1);
        std::string digits = s.substr(0, e);
        if (digits.size() > 1) digits.erase(1, 1);  // the point
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::string sci = digits.substr(0, 1);
        if (digits.size() > 1) sci += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        sci += ex;
        std::string fixed;
        const int n = static_cast<int>(digits.size());
        // With n digits and exponent exp, the point falls after digit exp + 1. So 125 (exp 2, n 3)
        // is whole, 12.5 (exp 1, n 3) splits its digits, and 0.00123 (exp -3) gets two zeros after
        // "0.".
        if (exp >= n - 1) {
            // A whole number is written with its exact digits, as to_chars writes it.
            char whole[400];
            std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
            fixed = whole;
        } else if (exp >= 0)
            fixed = digits.substr(0, static_cast<size_t>(exp + 1)) + "." + digits.substr(static_cast<size_t>(exp + 1));
        else fixed = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        // 100000 becomes "1e+05" (5 characters against 6), while 10000 ties at 5 and stays plain.
        // The sign would lengthen both forms equally, so it is left out of the comparison.
        out = (negative ? "-" : "") + (sci.size() < fixed.size() ? sci : fixed);
    }
    // Text longer than the buffer is cut to fit, and no terminating null is written: the returned
    // end is the only mark of length.
    const size_t room = static_cast<size_t>(last - first);
    const size_t n = out.size() < room ? out.size() : room;
    std::memcpy(first, out.data(), n);
    return first + n;
}

// 17 significant digits identify any double and 9 any float, which is what bounds the search.
char* portable_shortest_chars(char* first, char* last, double v) { return shortest(first, last, v, 17); }
char* portable_shortest_chars(char* first, char* last, float v) { return shortest(first, last, v, 9); }

bool portable_read_double(std::string_view text, double& out) {
    // from_chars takes no leading space or '+'; strtod would.
    if (text.empty() || text[0] == '+' || text[0] == ' ' || text.size() > 400) return false;
    // strtod needs a terminated string, which a view does not promise. Comparing `end` with the
    // full size rejects trailing text such as "12x".
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

}  // namespace detail

#ifdef GS_NO_FLOAT_CHARCONV
char* shortest_chars(char* first, char* last, double v) { return detail::portable_shortest_chars(first, last, v); }
char* shortest_chars(char* first, char* last, float v) { return detail::portable_shortest_chars(first, last, v); }
bool read_double(std::string_view text, double& out) { return detail::portable_read_double(text, out); }
#else
char* shortest_chars(char* first, char* last, double v) { return std::to_chars(first, last, v).ptr; }
char* shortest_chars(char* first, char* last, float v) { return std::to_chars(first, last, v).ptr; }

bool read_double(std::string_view text, double& out) {
    // Trailing text also makes this false, but `out` has been written by then: "12x" leaves 12 in
    // it. Use `out` only on true.
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
    return err == std::errc{} && end == text.data() + text.size();
}
#endif

}  // namespace gs::engine
