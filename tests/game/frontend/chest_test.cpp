// The reward chest: the stored instant's text in several time zones, the countdown, the open view,
// the claim, and stored texts the chest did not write.
#include <gtest/gtest.h>

#include "device/clock/wall_clock.h"
#include "game/frontend/ChestByTime.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace gs::testing {
namespace {

constexpr const char* kKey = "UnlockChestTime";
constexpr int64_t k20261223_2130 = 1'798'061'400'000;  // 2026-12-23 21:30:00 UTC, in ms

std::string date_field(const ChestByTime& c, const char* name) {
    const Value v = c.type().field(name)->get(&c);
    const std::string* text = v.as<std::string>();
    return text ? *text : "";
}

class Chest : public GameTest {
protected:
    TimeZone tz{"UTC"};
    GameObject* locked = nullptr;
    GameObject* unlocked = nullptr;
    Text *cash = nullptr, *h = nullptr, *m = nullptr, *s = nullptr, *info = nullptr, *received = nullptr;

    void set_clock(int64_t ms) {
        engine->get<gs::engine::WallClock>().use_virtual(0);
        engine->get<gs::engine::WallClock>().set_offset_ms(0);
        engine->get<gs::engine::WallClock>().set_offset_ms(ms - wall_clock::now_ms());
    }
    void move_clock(int64_t ms) { engine->get<gs::engine::WallClock>().move_by_ms(ms); }
    Text* label(const char* name, GameObject* parent) { return make(name, parent)->add_component<Text>(); }

    // A chest with its views and labels; created (woken) at once unless told otherwise.
    ChestByTime& chest(double hours, int cash_amount = 100) {
        GameObject* o = make("Chest");
        o->set_active(false);
        auto* c = o->add_component<ChestByTime>();
        locked = make("Locked", o);
        unlocked = make("Unlocked", o);
        c->lockedObject = locked->ref();
        c->unlockedObject = unlocked->ref();
        c->cashDisplayerText = Ref<Text>(cash = label("Cash", unlocked));
        c->recievedCash = Ref<Text>(received = label("Received", unlocked));
        c->hours = Ref<Text>(h = label("H", locked));
        c->min = Ref<Text>(m = label("M", locked));
        c->sec = Ref<Text>(s = label("S", locked));
        c->chestInfo = Ref<Text>(info = label("Info", o));
        c->rewardCash = cash_amount;
        c->timeInHours = hours;
        o->set_active(true);
        return *c;
    }
    std::string countdown() const { return h->text + ":" + m->text + ":" + s->text; }
    bool is_open() const { return unlocked->active_self() && !locked->active_self(); }
    bool is_locked() const { return locked->active_self() && !unlocked->active_self(); }
    void real_seconds(int n) { frames(n * 60); }
};

// Expected texts worked out from the definition: the target is the local wall time now plus the
// interval; the local offset in force there is taken off (before the change for a wall time shown
// twice or skipped); the UTC ticks since 0001-01-01 get bit 63 set and are read as signed.
// Example: 2026-12-23 23:30 UTC is 63,933,665,400 s after year 1, so 639,336,654,000,000,000
// ticks, and 639,336,654,000,000,000 - 2^63 = -8,584,035,382,854,775,808.
TEST_F(Chest, AFirstStartStoresNowPlusTheIntervalOnTheLocalClock) {
    struct Case {
        const char* what;
        const char* zone;
        int64_t now_ms;
        double hours;
        const char* stored;
        const char* logged;  // the target on the local clock
    } cases[] = {
        {"UTC, milliseconds kept", "UTC", k20261223_2130 + 123, 2, "-8584035382853545808", "12/23/2026 23:30:00"},
        {"+05:30: local 05:00 is 23:30 UTC", "Asia/Kolkata", k20261223_2130, 2, "-8584035382854775808",
         "12/24/2026 05:00:00"},
        {"-03:30 and half an hour: 18:30 local is 22:00 UTC", "America/St_Johns", k20261223_2130, 0.5,
         "-8584035436854775808", "12/23/2026 18:30:00"},
        {"across the spring change: 01:30 CET + 2 h is 03:30 CEST, 01:30 UTC", "Europe/Berlin", 1'774'744'200'000, 2,
         "-8584268590854775808", "03/29/2026 03:30:00"},
        {"into the spring gap: 02:30 never shows and reads as winter time, 01:30 UTC", "Europe/Berlin",
         1'774'744'200'000, 1, "-8584268590854775808", "03/29/2026 02:30:00"},
        {"into the autumn doubled hour: 02:30 is taken in summer time, 00:30 UTC", "Europe/Berlin", 1'792'884'600'000,
         1, "-8584087186854775808", "10/25/2026 02:30:00"},
        {"out of the doubled hour: 02:30 CEST + 1 h is 03:30 CET, 02:30 UTC", "Europe/Berlin", 1'792'888'200'000, 1,
         "-8584087114854775808", "10/25/2026 03:30:00"},
        {"-03:30 to -02:30: 01:30 NST + 2 h is 03:30 NDT, 06:00 UTC", "America/St_Johns", 1'772'946'000'000, 2,
         "-8584286572854775808", "03/08/2026 03:30:00"},
        {"a day and a fraction in summer time", "Europe/Berlin", 1'782'907'200'000, 25.05, "-8584186095054775808",
         "07/02/2026 15:03:00"},
        // Local 04:30 on 0001-01-01 at +05:30 is 23:00 UTC the day before year 1: the ticks, -1 h,
        // are stored with 2^62 added.
        {"before year 1 in UTC", "<+0530>-5:30", -62'135'596'800'000, -1, "-4611686054427387904",
         "01/01/0001 04:30:00"},
    };
    for (const Case& c : cases) {
        tz.set(c.zone);
        engine.reset();
        engine = std::make_unique<engine::Engine>(game_options());
        set_clock(c.now_ms);
        log.clear();
        ChestByTime& chest_ = chest(c.hours);
        EXPECT_EQ(prefs::get_string(kKey), c.stored) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Read back, the text names the same local wall time, except one in the gap, which the
        // clock shows as the hour after it.
        const bool in_gap = std::string(c.what).find("gap") != std::string::npos;
        EXPECT_EQ(date_field(chest_, "targetDate"), in_gap ? "03/29/2026 03:30:00" : c.logged) << c.what;
    }
}

// The instants below are 2026-12-23 21:30:00 UTC (the test's now) and its neighbours, as texts.
constexpr const char* kNowText = "-8584035454854775808";
constexpr const char* kTwoHoursOn = "-8584035382854775808";

class ChestNow : public Chest {
protected:
    void SetUp() override { set_clock(k20261223_2130); }
};

TEST_F(ChestNow, AFirstStartCountsDownFromTheFullIntervalOnceASecondOfRealTime) {
    chest(2);
    EXPECT_EQ(prefs::get_string(kKey), kTwoHoursOn);
    EXPECT_TRUE(is_locked());
    // The clock has not moved between the store and the first check.
    EXPECT_EQ(countdown(), "2:0:0");
    EXPECT_EQ(info->text, "Get 100 cash in 2 : 0 : 0 .");
    time::set_scale(0);  // the check ignores the time scale
    real_seconds(1);
    EXPECT_EQ(countdown(), "1:59:59");  // cut, not rounded
    EXPECT_EQ(info->text, "Get 100 cash in 1 : 59 : 59 .");
    // Between checks nothing is read, however far the clock moves.
    move_clock(10'000);
    frames(59);
    EXPECT_EQ(countdown(), "1:59:59");
    frames(1);
    EXPECT_EQ(countdown(), "1:59:48");
}

TEST_F(ChestNow, AStoredInstantDecidesTheFirstView) {
    struct Case {
        const char* what;
        const char* stored;
        bool open;
        const char* countdown;  // locked only
    } cases[] = {
        {"a second ahead", "-8584035454844775808", false, "0:0:1"},
        {"exactly now: still locked", kNowText, false, "0:0:0"},
        {"a second ago", "-8584035454864775808", true, ""},
        {"25 h 3 min ahead: the whole day is not shown", "-8584034553054775808", false, "1:3:0"},
        {"the same ticks without the kind bits read the same", "639337483800000000", false, "1:3:0"},
        // Ticks past 2^62 less a day stand for instants just before year 1.
        {"ticks one above the wrap point", "-4611686882427387903", true, ""},
        {"ticks at the wrap point are far ahead", "-4611686882427387904", false, "15:54:2"},
    };
    for (const Case& c : cases) {
        prefs::set_string(kKey, c.stored);
        ChestByTime& ch = chest(2);
        EXPECT_EQ(is_open(), c.open) << c.what;
        EXPECT_EQ(is_locked(), !c.open) << c.what;
        if (!c.open) {
            EXPECT_EQ(countdown(), c.countdown) << c.what;
        }
        EXPECT_EQ(prefs::get_string(kKey), c.stored) << c.what << ": a readable text stays";
        scene::destroy(&ch.game_object());
        frames(1);
        set_clock(k20261223_2130);
    }
}

TEST_F(ChestNow, AtTheStoredInstantTheChestOpensOnTheNextCheckAndItsTextsHoldStill) {
    prefs::set_string(kKey, "-8584035454844775808");  // now + 1 s
    chest(2, 250);
    EXPECT_EQ(countdown(), "0:0:1");
    real_seconds(1);
    EXPECT_TRUE(is_locked());
    EXPECT_EQ(countdown(), "0:0:0");
    real_seconds(1);
    EXPECT_TRUE(is_open());
    EXPECT_EQ(info->text, "Get 250 cash Now.");
    EXPECT_EQ(received->text, "Recieve 250 cash");
    EXPECT_EQ(cash->text, "250 $");
    // The timer has ended: a clock set back does not lock the chest again.
    move_clock(-3'600'000);
    real_seconds(3);
    EXPECT_TRUE(is_open());
    EXPECT_EQ(countdown(), "0:0:0");
}

TEST_F(ChestNow, MovingTheClockBackLengthensTheWaitAndPastTheInstantOpensAtTheNextCheck) {
    chest(2);
    move_clock(-3'600'000);
    real_seconds(1);
    EXPECT_EQ(countdown(), "2:59:59");
    move_clock(3 * 3'600'000);
    EXPECT_TRUE(is_locked());
    real_seconds(1);
    EXPECT_TRUE(is_open());
}

TEST_F(ChestNow, AClaimLogsTheAmountAndLocksAFullIntervalFromTheClaim) {
    // Whether the chest was open or still locked, the new interval counts from the claim.
    for (const char* earlier : {"-8584035454864775808", "-8584034553054775808"}) {
        set_clock(k20261223_2130);
        prefs::set_string(kKey, earlier);
        ChestByTime& ch = chest(2, 75);
        move_clock(10'000);
        log.clear();
        ASSERT_TRUE(call_operation(ch, "GetReward"));
        EXPECT_TRUE(log.contains("Add Cash Here. Cash To Add is = 75")) << earlier;
        EXPECT_EQ(log.lines().front().level, log::Level::Error);
        EXPECT_EQ(prefs::get_string(kKey), "-8584035382754775808") << earlier;  // 23:30:10 UTC
        EXPECT_TRUE(is_locked()) << earlier;
        EXPECT_EQ(countdown(), "2:0:0") << earlier;
        real_seconds(1);
        EXPECT_EQ(countdown(), "1:59:59") << earlier << ": one timer, running again";
        scene::destroy(&ch.game_object());
        frames(1);
    }
}

TEST_F(ChestNow, ATextThatIsNotA64BitIntegerIsNamedAndAFreshIntervalStarts) {
    for (const char* bad :
         {"", "soon", "12x", " -1", "-1 ", "+5", "1.5", "9223372036854775808", "-9223372036854775809"}) {
        set_clock(k20261223_2130);
        prefs::set_string(kKey, bad);
        log.clear();
        ChestByTime& ch = chest(2);
        const std::string warning = std::string("\"UnlockChestTime\" holds \"") + bad + "\"";
        EXPECT_TRUE(log.contains(warning)) << bad;
        EXPECT_TRUE(log.contains("12/23/2026 23:30:00")) << bad;
        EXPECT_EQ(prefs::get_string(kKey), kTwoHoursOn) << bad;
        EXPECT_TRUE(is_locked()) << bad;
        EXPECT_EQ(countdown(), "2:0:0") << bad;
        scene::destroy(&ch.game_object());
        frames(1);
    }
}

TEST_F(ChestNow, AnIntervalBeyondTheCalendarIsHeldAtItsEnds) {
    struct Case {
        double hours;
        const char* target;
        bool open;
    } cases[] = {
        {1e300, "12/31/9999 23:59:59", false},
        {-1e300, "01/01/0001 00:00:00", true},
        {std::nan(""), "12/23/2026 21:30:00", false},
    };
    for (const Case& c : cases) {
        engine.reset();
        engine = std::make_unique<engine::Engine>(game_options());
        set_clock(k20261223_2130);
        log.clear();
        chest(c.hours);
        EXPECT_EQ(log.count("timeInHours"), 1u) << c.hours;
        EXPECT_TRUE(log.contains(c.target)) << c.hours;
        EXPECT_EQ(is_open(), c.open) << c.hours;
    }
}

TEST_F(ChestNow, ReopenedAfterTheStoredInstantTheChestIsOpenAtOnce) {
    tz.set("Europe/Berlin");
    TempDir data;
    auto run = [&](int64_t now_ms) {
        engine.reset();
        engine = std::make_unique<engine::Engine>(game_options(data.path()));
        set_clock(now_ms);
        chest(2);
    };
    run(k20261223_2130);
    EXPECT_TRUE(is_locked());
    frames(2);  // the store is written at the end of a frame
    run(k20261223_2130 + 2 * 3'600'000 - 1000);
    EXPECT_TRUE(is_locked());
    EXPECT_EQ(countdown(), "0:0:1");
    run(k20261223_2130 + 2 * 3'600'000 + 1);
    EXPECT_TRUE(is_open());
    EXPECT_EQ(prefs::get_string(kKey), kTwoHoursOn);
}

}  // namespace
}  // namespace gs::testing
