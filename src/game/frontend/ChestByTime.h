#pragma once
// The menu's reward chest: it opens at a wall-clock instant kept in the preference store, so the
// wait runs on while the app is closed, and a claim locks it again for a full interval.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

/// The chest's date-times: 100-nanosecond ticks since 0001-01-01 00:00 on the local clock.
namespace chest_time {
using LocalTicks = int64_t;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerHour = 3600 * kTicksPerSecond;
/// 0001-01-01 to 1970-01-01.
inline constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
/// 9999-12-31 23:59:59.9999999, the last instant the calendar of the stored texts names.
inline constexpr int64_t kLastTicks = 3'155'378'975'999'999'999;

/// The wall clock read on the local clock.
LocalTicks local_now();
/// The stored text of a local date-time: its UTC ticks with the kind "local" in the top two bits,
/// as a signed decimal.
std::string encode(LocalTicks t);
/// The local date-time of a stored text; nullopt when the text is not a decimal 64-bit integer.
std::optional<LocalTicks> decode(std::string_view text);
/// "MM/DD/YYYY HH:MM:SS".
std::string date_text(LocalTicks t);
}  // namespace chest_time

class ChestByTime : public Component {
public:
    int rewardCash = 0;
    double timeInHours = 0;
    Ref<GameObject> lockedObject;
    Ref<GameObject> unlockedObject;
    Ref<Text> cashDisplayerText;
    Ref<Text> hours;
    Ref<Text> min;
    Ref<Text> sec;
    Ref<Text> chestInfo;
    Ref<Text> recievedCash;

    void awake() override;
    void GetReward();
    void CompairTime();
    Routine Timer();
    static void reflect(TypeBuilder<ChestByTime>& t);

private:
    /// Now plus the interval, held inside the calendar.
    chest_time::LocalTicks interval_end() const;
    /// A new interval from now, stored; its end.
    chest_time::LocalTicks store_new_interval();
    void start_timer();
    std::string current_text() const { return chest_time::date_text(currentDate); }
    std::string target_text() const { return chest_time::date_text(targetDate); }

    chest_time::LocalTicks currentDate = 0;
    chest_time::LocalTicks targetDate = 0;
};

}  // namespace gs
