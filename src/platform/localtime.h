#pragma once
// Local time: the offset from UTC in force at an instant, from the C library's time-zone database
// (the TZ variable is honoured, and read again on each call, so a changed TZ takes effect at once).
#include <cstdint>

namespace gs::local_time {

/// Seconds east of UTC in force at `utc_seconds` (seconds since 1970-01-01 00:00 UTC).
int64_t offset_at(int64_t utc_seconds);

/// The offset that turns the local wall time `local_seconds` (seconds since 1970-01-01 00:00 on
/// the local clock) into UTC: utc = local - offset. A wall time that happens twice (the clock set
/// back) and one that never happens (the clock set forward) both take the offset in force before
/// the change: the first of two readings, and for a skipped one the instant as far past the start
/// of the gap as the wall time is, so a skipped time is never read as earlier than it was meant.
int64_t offset_for_local(int64_t local_seconds);

/// A calendar date and clock time (proleptic Gregorian; month and day from 1).
struct CivilTime {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

/// The date and time `seconds` after 1970-01-01 00:00 on the same clock (UTC or local alike).
CivilTime civil_time(int64_t seconds);

}  // namespace gs::local_time
