#include "platform/localtime.h"

#include <algorithm>
#include <ctime>

namespace gs::local_time {

int64_t offset_at(int64_t utc_seconds) {
    // localtime_r need not look at TZ again by itself; tzset does, and is cheap when TZ is unchanged.
    tzset();
    std::time_t t = static_cast<std::time_t>(utc_seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;  // beyond the years the C library can name
    return tm.tm_gmtoff;
}

int64_t offset_for_local(int64_t local_seconds) {
    // Offsets lie within a day of UTC and change at most once around any wall time, so the offsets
    // a day either side hold every candidate. A candidate is right when the instant it gives
    // carries that very offset.
    constexpr int64_t kDay = 86'400;
    const int64_t before = offset_at(local_seconds - kDay);
    const int64_t after = offset_at(local_seconds + kDay);
    const int64_t candidates[] = {before, after, offset_at(local_seconds)};
    bool found = false;
    int64_t best = 0;
    for (int64_t o : candidates) {
        if (offset_at(local_seconds - o) != o) continue;
        // Twice on the clock: the larger offset is the earlier instant, the one before the change.
        if (!found || o > best) best = o;
        found = true;
    }
    if (found) return best;
    // Never on the clock: the clock went forward from the smaller offset to the larger; the
    // instant read with the larger offset still lies before the change and carries the old one.
    return offset_at(local_seconds - std::max(before, after));
}

namespace {
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
}  // namespace

CivilTime civil_time(int64_t seconds) {
    // Days to a civil date, counted in 400-year eras from 0000-03-01.
    const int64_t day = floor_div(seconds, 86'400);
    const int64_t in_day = seconds - day * 86'400;
    const int64_t z = day + 719'468;
    const int64_t era = floor_div(z, 146'097);
    const int64_t doe = z - era * 146'097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<int>(in_day / 3600);
    c.minute = static_cast<int>(in_day / 60 % 60);
    c.second = static_cast<int>(in_day % 60);
    return c;
}

}  // namespace gs::local_time
