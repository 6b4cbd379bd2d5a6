// Local time from the time-zone database: offsets in force at an instant, and wall times that the
// clock shows twice or skips.
#include "platform/localtime.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/time_zone.h"

namespace gs::testing {
namespace {

constexpr int64_t kHour = 3600;

TEST(LocalTime, TheOffsetInForceFollowsTheZoneAndItsDaylightSaving) {
    struct Case {
        const char* zone;
        int64_t utc;  // seconds since 1970
        int64_t offset;
    } cases[] = {
        {"UTC", 1'798'061'400, 0},
        {"Asia/Kolkata", 1'798'061'400, 5 * kHour + 1800},
        {"America/St_Johns", 1'798'061'400, -(3 * kHour + 1800)},  // December: -03:30
        {"America/St_Johns", 1'782'907'200, -(2 * kHour + 1800)},  // July: -02:30
        {"Europe/Berlin", 1'774'745'999, kHour},                   // 2026-03-29 00:59:59 UTC
        {"Europe/Berlin", 1'774'746'000, 2 * kHour},               // 01:00 UTC: summer time
        {"Europe/Berlin", 1'792'889'999, 2 * kHour},               // 2026-10-25 00:59:59 UTC
        {"Europe/Berlin", 1'792'890'000, kHour},                   // 01:00 UTC: winter time
        {"<+0530>-5:30", -62'135'596'800, 5 * kHour + 1800},       // a fixed rule, at year 1
    };
    for (const Case& c : cases) {
        TimeZone tz(c.zone);
        EXPECT_EQ(local_time::offset_at(c.utc), c.offset) << c.zone << " at " << c.utc;
    }
}

TEST(LocalTime, AWallTimeShownTwiceOrSkippedTakesTheOffsetBeforeTheChange) {
    // Local wall times as seconds since 1970-01-01 on the local clock.
    constexpr int64_t kBerlinSpring0230 = 1'774'751'400;  // 2026-03-29 02:30, skipped
    constexpr int64_t kBerlinAutumn0230 = 1'792'895'400;  // 2026-10-25 02:30, shown twice
    struct Case {
        const char* zone;
        int64_t local;
        int64_t offset;
    } cases[] = {
        {"Europe/Berlin", kBerlinSpring0230 - kHour, kHour},       // 01:30, before the gap
        {"Europe/Berlin", kBerlinSpring0230, kHour},               // in the gap: winter offset
        {"Europe/Berlin", kBerlinSpring0230 + kHour, 2 * kHour},   // 03:30, after it
        {"Europe/Berlin", kBerlinAutumn0230, 2 * kHour},           // first of the two: summer
        {"Europe/Berlin", kBerlinAutumn0230 + kHour, kHour},       // 03:30, once
        {"America/St_Johns", 1'772'937'000, -(3 * kHour + 1800)},  // 2026-03-08 02:30, skipped
        {"UTC", kBerlinSpring0230, 0},
    };
    for (const Case& c : cases) {
        TimeZone tz(c.zone);
        EXPECT_EQ(local_time::offset_for_local(c.local), c.offset) << c.zone << " at local " << c.local;
    }
}

TEST(LocalTime, AChangedZoneTakesEffectAtTheNextCall) {
    TimeZone tz("UTC");
    EXPECT_EQ(local_time::offset_at(0), 0);
    ::setenv("TZ", "Asia/Kolkata", 1);  // no tzset of our own
    EXPECT_EQ(local_time::offset_at(1'798'061'400), 5 * kHour + 1800);
}

}  // namespace
}  // namespace gs::testing

TEST(CivilTime, SecondsBecomeTheCalendarDateAndClockTimeAcrossLeapDaysAndBeforeTheEpoch) {
    struct Case {
        int64_t seconds;
        gs::local_time::CivilTime want;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {951'782'400 + 3661, {2000, 2, 29, 1, 1, 1}},  // a leap day of a year divisible by 400
        {4'107'542'399, {2100, 2, 28, 23, 59, 59}},    // 2100 is no leap year: March follows
        {4'107'542'400, {2100, 3, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {-62'135'596'800, {1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        gs::local_time::CivilTime got = gs::local_time::civil_time(c.seconds);
        EXPECT_EQ(std::make_tuple(got.year, got.month, got.day, got.hour, got.minute, got.second),
                  std::make_tuple(c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute, c.want.second))
            << c.seconds;
    }
}
