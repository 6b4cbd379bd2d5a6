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

}  // namespace gs::local_time
