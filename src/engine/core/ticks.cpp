// Seconds to ticks, exactly.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/shortest_text.h"
#include "platform/time.h"

namespace gs {

namespace {
// Exact decimal to ticks: ticks per second has 10^5 as a factor, so up to five decimals are exact
// and anything finer is rounded to the nearest tick.
Ticks decimal_text_to_ticks(std::string_view s) {
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    int exp10 = 0;
    if (auto e = s.find_first_of("eE"); e != std::string_view::npos) {
        std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp10);
        s = s.substr(0, e);
    }
    std::string digits;
    int frac = 0;
    bool dot = false;
    for (char ch : s) {
        if (ch == '.') {
            dot = true;
            continue;
        }
        digits += ch;
        if (dot) ++frac;
    }
    frac -= exp10;
    // value = digits * 10^-frac; ticks = digits * K / 10^frac with K = 705,600,000
    long double v = 0;
    for (char ch : digits) v = v * 10 + (ch - '0');
    long double t = v * static_cast<long double>(kTicksPerSecond);
    if (frac > 0) t /= std::pow(10.0L, frac);
    else if (frac < 0) t *= std::pow(10.0L, -frac);
    // Held at the longest duration before rounding: beyond the range of Ticks llround has no answer.
    Ticks r =
        t >= static_cast<long double>(kMaxDurationTicks) ? kMaxDurationTicks : static_cast<Ticks>(std::llround(t));
    return neg ? -r : r;
}

Ticks not_finite_to_ticks(double seconds) {
    if (std::isnan(seconds)) return 0;
    return seconds > 0 ? kMaxDurationTicks : -kMaxDurationTicks;
}
}  // namespace

Ticks to_ticks(float seconds) {
    if (!std::isfinite(seconds)) return not_finite_to_ticks(seconds);
    // Most durations have at most five decimals; below 128 s a float's neighbours are less than
    // 1e-5 apart, so at most one five-decimal number reads back as this float, and that number is
    // then its shortest text. Everything else takes the text route.
    if (std::fabs(seconds) < 128.0f) {
        double d = std::nearbyint(static_cast<double>(seconds) * 1e5);
        if (static_cast<float>(d / 1e5) == seconds) return static_cast<Ticks>(d) * (kTicksPerSecond / 100000);
    }
    char buf[64];
    return decimal_text_to_ticks(std::string_view(buf, engine::shortest_chars(buf, buf + sizeof buf, seconds) - buf));
}
Ticks to_ticks(double seconds) {
    if (!std::isfinite(seconds)) return not_finite_to_ticks(seconds);
    char buf[64];
    return decimal_text_to_ticks(std::string_view(buf, engine::shortest_chars(buf, buf + sizeof buf, seconds) - buf));
}

std::optional<Ticks> ticks_from_seconds_checked(double seconds) {
    constexpr double kMaxSeconds = static_cast<double>(kMaxDurationTicks / kTicksPerSecond);
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) return std::nullopt;
    return to_ticks(seconds);
}

}  // namespace gs
