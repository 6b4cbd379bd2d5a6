// Each give-up limit alone ends a run, and the outcome names the one that did.
#include <gtest/gtest.h>

#include "app/bot/bot.h"
#include "support/game_fixture.h"

namespace gs::bot {
namespace {

class BotGiveUp : public testing::GameTest {};

TEST_F(BotGiveUp, EachLimitEndsARunThatNothingElseEnds) {
    constexpr double kNever = 1e9;
    struct Case {
        GiveUpLimits limits;
        float time_scale;
        const char* outcome;
    } cases[] = {
        {{0.5, 1'000'000, kNever, kNever}, 1, "gave up after 0.5 s of game time"},
        {{kNever, 45, kNever, kNever}, 1, "gave up after 45 frames"},
        {{kNever, 1'000'000, 0, kNever}, 1, "gave up after 0 s of wall time"},
        // game time frozen: neither game time nor a panel would ever end it
        {{kNever, 1'000'000, kNever, 1}, 0, "gave up: game time stood still for 1 s (time scale 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        engine.reset();
        engine = std::make_unique<engine::Engine>(testing::game_options());
        time::set_scale(c.time_scale);
        Bot bot(false, c.limits);
        int frames = 0;
        for (; !bot.finished() && frames < 10'000; ++frames) {
            bot.tick();
            engine->run_frame();
        }
        EXPECT_EQ(bot.outcome().rfind(c.outcome, 0), 0u) << bot.outcome();
        EXPECT_LT(frames, 100);
    }
}

}  // namespace
}  // namespace gs::bot
