/*
 * Keeps a reward chest locked until a stored instant, then offers the reward. The deadline is
 * stored as UTC text, while the component compares ticks on the local clock, so encode and decode
 * convert at the boundary. On awake the stored deadline is read, or a fresh one written, and a
 * one-second timer starts comparing it with the present. Once the deadline has passed, the check
 * swaps the two objects and stops the timer; claiming stores a new deadline, locks the chest and
 * starts the timer again.
 */
#include "game/frontend/ChestByTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/localtime.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

namespace gs {

namespace chest_time {
namespace {
constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;
// The two top bits carry the kind of a date-time; the ticks keep the 62 below them.
constexpr int64_t kTicksCeiling = int64_t(1) << 62;
constexpr uint64_t kKindLocal = uint64_t(1) << 63;

// Integer division in C++ truncates toward zero, which would round instants before 1970 up to the
// later second. This rounds down instead: floor_div(-1, 10) gets quotient 0 and remainder -1, the
// signs differ, and the result is -1.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t seconds_since_unix_epoch(int64_t ticks) { return floor_div(ticks - kUnixEpochTicks, kTicksPerSecond); }
}  // namespace

LocalTicks local_now() {
    // A millisecond is 10'000 ticks. The zone offset comes in seconds, so it is scaled to ticks
    // before it is added.
    const int64_t ms = wall_clock::now_ms();
    const int64_t utc = kUnixEpochTicks + ms * 10'000;
    return utc + local_time::offset_at(floor_div(ms, 1000)) * kTicksPerSecond;
}

std::string encode(LocalTicks t) {
    int64_t utc = t - local_time::offset_for_local(seconds_since_unix_epoch(t)) * kTicksPerSecond;
    // An instant just before year 1 in UTC (a local time of its first hours east of Greenwich)
    // wraps to the top of the tick range; reading undoes it.
    if (utc < 0) utc += kTicksCeiling;
    // Bit 63 is also the sign bit, so the text this produces is a negative decimal number. decode
    // accepts that because it parses a signed value and masks the top bits off again.
    const uint64_t bits = (static_cast<uint64_t>(utc) & static_cast<uint64_t>(kTicksCeiling - 1)) | kKindLocal;
    return std::to_string(static_cast<int64_t>(bits));
}

std::optional<LocalTicks> decode(std::string_view text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, err] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: an empty text, a value too large for 64 bits or trailing
    // characters all give nullopt.
    if (err != std::errc{} || stop != end) return std::nullopt;
    int64_t utc = static_cast<int64_t>(static_cast<uint64_t>(value) & static_cast<uint64_t>(kTicksCeiling - 1));
    // Undoes the wrap made by encode. kLastTicks is far below this last day under the ceiling, so
    // no calendar date can be mistaken for a wrapped one.
    if (utc > kTicksCeiling - kTicksPerDay) utc -= kTicksCeiling;
    // The offset is looked up for the UTC instant at reading time, so a deadline stored in one
    // time zone still names the same instant when read in another.
    return utc + local_time::offset_at(seconds_since_unix_epoch(utc)) * kTicksPerSecond;
}

std::string date_text(LocalTicks t) {
    const local_time::CivilTime c = local_time::civil_time(seconds_since_unix_epoch(t));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04lld %02d:%02d:%02d", c.month, c.day, static_cast<long long>(c.year),
                  c.hour, c.minute, c.second);
    return buf;
}
}  // namespace chest_time

namespace {
constexpr const char* kUnlockKey = "UnlockChestTime";
}  // namespace

using chest_time::LocalTicks;

LocalTicks ChestByTime::interval_end() const {
    const LocalTicks now = chest_time::local_now();
    const double span = timeInHours * static_cast<double>(chest_time::kTicksPerHour);
    LocalTicks end = now;
    bool beyond = false;
    // Tested first because every comparison with NaN is false: it would fall through to llround,
    // which has no meaningful result for it.
    if (std::isnan(span)) {
        log::warning("ChestByTime at ", game_object().path(), ": timeInHours is not a number; the interval is 0 hours");
    } else if (span >= static_cast<double>(chest_time::kLastTicks - now)) {
        // The range is checked in floating point before converting, so an infinite or huge setting
        // never reaches llround or overflows the sum.
        end = chest_time::kLastTicks;
        beyond = true;
    } else if (span < static_cast<double>(-now)) {
        end = 0;
        beyond = true;
    } else {
        // With timeInHours 0.5 the span is 18'000'000'000 ticks, half an hour from now. A negative
        // setting gives an end in the past, which the next check treats as already open.
        end = now + std::llround(span);
    }
    // A stored instant outside the calendar could not be read back as the date it stands for.
    if (beyond)
        log::warning("ChestByTime at ", game_object().path(), ": timeInHours ", timeInHours,
                     " reaches beyond the calendar; the chest opens at ", chest_time::date_text(end));
    // Doubles of this size cannot hold every tick, so a span near either limit may pass the tests
    // above and still land slightly outside; the clamp catches that.
    return std::max<LocalTicks>(0, std::min(end, chest_time::kLastTicks));
}

LocalTicks ChestByTime::store_new_interval() {
    const LocalTicks end = interval_end();
    prefs::set_string(kUnlockKey, chest_time::encode(end));
    return end;
}

void ChestByTime::awake() {
    // On the first run the deadline is stored and then read back below, so both paths go through
    // the same decoding.
    if (!prefs::has_key(kUnlockKey)) log::info(chest_time::date_text(store_new_interval()));
    const std::string stored = prefs::get_string(kUnlockKey);
    std::optional<LocalTicks> target = chest_time::decode(stored);
    if (!target) {
        log::warning("ChestByTime at ", game_object().path(), ": \"", kUnlockKey, "\" holds \"", stored,
                     "\", which is not a decimal 64-bit integer; the chest starts a fresh interval");
        const LocalTicks end = store_new_interval();
        log::info(chest_time::date_text(end));
        // Falls back to the computed end if the text just written cannot be decoded, so target
        // holds a value from here on.
        target = chest_time::decode(prefs::get_string(kUnlockKey)).value_or(end);
    }
    targetDate = *target;
    // Starts out locked even if the deadline has passed; CompairTime opens the chest when the
    // timer checks it.
    lockedObject->set_active(true);
    unlockedObject->set_active(false);
    start_timer();
}

void ChestByTime::start_timer() { start_routine(Timer()); }

// Has no exit of its own: CompairTime ends it through stop_all_routines when the chest opens.
Routine ChestByTime::Timer() {
    for (;;) {
        CompairTime();
        co_await seconds_realtime(1.0);
    }
}

void ChestByTime::CompairTime() {
    currentDate = chest_time::local_now();
    const std::string amount = std::to_string(rewardCash);
    // Strictly less: at the exact deadline the chest is still locked and shows zeros.
    if (targetDate < currentDate) {
        lockedObject->set_active(false);
        unlockedObject->set_active(true);
        chestInfo->text = "Get " + amount + " cash Now.";
        recievedCash->text = "Recieve " + amount + " cash";
        cashDisplayerText->text = amount + " $";
        stop_all_routines();
        return;
    }
    const int64_t left = targetDate - currentDate;
    // Each unit is a whole division followed by a remainder: 5025 seconds left give 1 hour, 83 %
    // 60 = 23 minutes and 5025 % 60 = 45 seconds. The numbers are not padded with zeros.
    const std::string h = std::to_string(left / chest_time::kTicksPerHour % 24);
    const std::string m = std::to_string(left / (60 * chest_time::kTicksPerSecond) % 60);
    const std::string s = std::to_string(left / chest_time::kTicksPerSecond % 60);
    hours->text = h;
    min->text = m;
    sec->text = s;
    chestInfo->text = "Get " + amount + " cash in " + h + " : " + m + " : " + s + " .";
}

void ChestByTime::GetReward() {
    // No balance is kept: the claim is where the amount is in hand, and the log is its record.
    log::error("Add Cash Here. Cash To Add is = ", rewardCash);
    // Must be replaced before the timer restarts, or the next check would see the old deadline and
    // open the chest again.
    targetDate = store_new_interval();
    lockedObject->set_active(true);
    unlockedObject->set_active(false);
    // Clears any countdown still running, so a claim never leaves two timers side by side.
    stop_all_routines();
    start_timer();
}

// The two dates are exposed as formatted text through getters, not as raw ticks. "Timer" is bound
// to start_timer because a Routine has to be handed to start_routine to run.
void ChestByTime::reflect(TypeBuilder<ChestByTime>& t) {
    t.field("rewardCash", &ChestByTime::rewardCash)
        .field("timeInHours", &ChestByTime::timeInHours)
        .field("lockedObject", &ChestByTime::lockedObject)
        .field("unlockedObject", &ChestByTime::unlockedObject)
        .field("cashDisplayerText", &ChestByTime::cashDisplayerText)
        .field("hours", &ChestByTime::hours)
        .field("min", &ChestByTime::min)
        .field("sec", &ChestByTime::sec)
        .field("chestInfo", &ChestByTime::chestInfo)
        .field("recievedCash", &ChestByTime::recievedCash)
        .property("currentDate", &ChestByTime::current_text)
        .property("targetDate", &ChestByTime::target_text)
        .op("GetReward", &ChestByTime::GetReward)
        .op("CompairTime", &ChestByTime::CompairTime)
        .op("Timer", &ChestByTime::start_timer);
}
GS_REGISTER(ChestByTime)

}  // namespace gs
