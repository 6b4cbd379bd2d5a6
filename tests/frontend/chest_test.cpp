// The reward chest: the stored instant's text in several time zones, the countdown, the open view,
// the claim, and stored texts the chest did not write.
#include <gtest/gtest.h>

#include "frontend/ChestByTime.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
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

class Chest : public EngineTest {
protected:
    TimeZone tz{"UTC"};
    GameObject* locked = nullptr;
    GameObject* unlocked = nullptr;
    Text *cash = nullptr, *h = nullptr, *m = nullptr, *s = nullptr, *info = nullptr, *received = nullptr;

    void set_clock(int64_t ms) {
        engine->wall_clock().use_virtual(0);
        engine->wall_clock().set_offset_ms(ms - wall_clock::now_ms());
    }
    void move_clock(int64_t ms) { engine->wall_clock().move_by_ms(ms); }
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
        {"across the spring change: 01:30 CET + 2 h is 03:30 CEST, 01:30 UTC", "Europe/Berlin",
         1'774'744'200'000, 2, "-8584268590854775808", "03/29/2026 03:30:00"},
        {"into the spring gap: 02:30 never shows and reads as winter time, 01:30 UTC", "Europe/Berlin",
         1'774'744'200'000, 1, "-8584268590854775808", "03/29/2026 02:30:00"},
        {"into the autumn doubled hour: 02:30 is taken in summer time, 00:30 UTC", "Europe/Berlin",
         1'792'884'600'000, 1, "-8584087186854775808", "10/25/2026 02:30:00"},
        {"out of the doubled hour: 02:30 CEST + 1 h is 03:30 CET, 02:30 UTC", "Europe/Berlin",
         1'792'888'200'000, 1, "-8584087114854775808", "10/25/2026 03:30:00"},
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
        engine = std::make_unique<engine::Engine>(quiet_options());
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

}  // namespace
}  // namespace gs::testing
