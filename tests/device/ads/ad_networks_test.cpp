// The simulated ad networks: loads and shows take real time, and every handler runs at the start
// of a later frame, never inside the call that asked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/ads/ads.h"
#include "engine/ui/layout.h"
#include "platform/ads.h"
#include "platform/time.h"
#include "support/engine_fixture.h"
#include "support/pictures.h"

namespace gs::testing {
namespace {

using engine::AdMode;
using namespace ads;

// The tests start an engine with simulated ad networks, ask for loads and shows through the public
// ad calls, then advance whole frames and compare what the handlers reported. Each handler adds a
// string stamped with the frame it ran in, so one list checks timing, order and count together.
// The engine must be started before ads are requested, since the mode, seed and network times
// belong to that run. Load and show times are given in ticks and checked as frames at 60 per
// second, so two seconds is frame 120.
constexpr int kFps = 60;

class AdNetworksTest : public ::testing::Test {
public:
    // Declared before the engine so that it is destroyed after it, and can still capture what the
    // engine logs while shutting down.
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;
    std::vector<std::string> heard;  // "frame name", in the order the handlers ran

    // Begins a fresh run, and may be called several times in one test. The heard list is not
    // cleared here, so a test that restarts and compares the whole list must clear it itself when
    // earlier runs have added to it.
    void start(AdMode mode, uint64_t seed = 1) {
        // Destroys the old engine first. The assignment below builds the new engine before it lets
        // go of the old one, so without this line two would exist at once.
        engine.reset();
        engine::EngineOptions o = quiet_options();
        o.ads = mode;
        o.seed = seed;
        o.fps = kFps;
        engine = std::make_unique<engine::Engine>(o);
    }
    int64_t frame() const { return engine->world().frame; }
    void frames(int64_t n) { engine->run_frames(n); }
    // Makes a handler that reads the frame number when it runs, not when it is made. It holds the
    // fixture pointer, so it must not run after the test has ended.
    std::function<void()> note(std::string what) {
        return [this, what] { heard.push_back(std::to_string(frame()) + " " + what); };
    }
    mobile::AdEvents ad_events(const std::string& who) {
        mobile::AdEvents e;
        e.loaded = note(who + " loaded");
        // The message is known only when the failure arrives, so the note is built and run on the
        // spot.
        e.failed_to_load = [this, who](const std::string& m) { note(who + " failed: " + m)(); };
        e.opening = note(who + " opening");
        e.closed = note(who + " closed");
        e.left_application = note(who + " left");
        return e;
    }
    mobile::RewardVideoEvents reward_events() {
        mobile::RewardVideoEvents e;
        // Assigns only the base part of the struct, so the handlers shared with other ads come
        // from one place and the two extra ones are set below.
        static_cast<mobile::AdEvents&>(e) = ad_events("reward");
        e.started = note("reward started");
        e.rewarded = [this](double amount, const std::string& type) {
            note("reward rewarded " + log::num(amount) + " " + type)();
        };
        return e;
    }
};

// One way to ask each network for an ad, and to ask whether it came.
struct Asker {
    const char* network;
    std::function<void()> request;
    std::function<bool()> ready;
};

// The id does not exist until the request runs, so both mobile lambdas hold a pointer to the
// caller's variable. That variable must outlive the returned list.
std::vector<Asker> askers(mobile::AdId* interstitial) {
    return {
        {"mobile",
         [interstitial] {
             // Initialises on every request, because the test below starts a new engine for each
             // network.
             mobile::initialize("app");
             *interstitial = mobile::create_interstitial("unit-i", {});
             mobile::load(*interstitial, {});
         },
         [interstitial] { return mobile::is_loaded(*interstitial); }},
        {"video", [] { video::initialize("game", false); }, [] { return video::is_ready("rewardedVideo"); }},
        {"interstitial", [] { interstitial::cache("Default"); }, [] { return interstitial::has_cached("Default"); }},
    };
}

TEST_F(AdNetworksTest, ALoadOfTwoSecondsFillsOnTheFrameThatReachesTwoSecondsOnEveryNetwork) {
    mobile::AdId ad = 0;
    for (const Asker& a : askers(&ad)) {
        start(AdMode::Ready);
        // The first time is how long a load takes, the second how long a show lasts.
        engine->get<gs::engine::AdNetworks>().set_times(2 * kTicksPerSecond, kTicksPerSecond);
        a.request();
        // Stops one frame short: 2 * 60 - 1 = 119 frames must not be enough, and the single frame
        // after them must be.
        frames(2 * kFps - 1);
        EXPECT_FALSE(a.ready()) << a.network << " at frame " << frame();
        frames(1);
        EXPECT_TRUE(a.ready()) << a.network << " at frame " << frame();
    }
}

TEST_F(AdNetworksTest, TheLoadedEventArrivesAtTheStartOfTheFrameWhenTheLoadFills) {
    start(AdMode::Ready);
    engine->get<gs::engine::AdNetworks>().set_times(2 * kTicksPerSecond, kTicksPerSecond);
    mobile::initialize("app");
    mobile::AdId banner =
        mobile::create_banner("unit-b", mobile::BannerSize::Smart, mobile::BannerPosition::Bottom, ad_events("banner"));
    mobile::load(banner, {});
    // Runs a second past the fill at frame 120, so a repeated or late event would show up as an
    // extra entry.
    frames(3 * kFps);
    EXPECT_EQ(heard, (std::vector<std::string>{"120 banner loaded"}));
}

TEST_F(AdNetworksTest, WithNoneNothingEverFillsAndMobileLoadsFailWithAMessage) {
    start(AdMode::None);
    mobile::AdId ad = 0;
    for (const Asker& a : askers(&ad)) a.request();
    // The interstitial made by the askers has no handlers and fails silently. This second one
    // listens, so the failure and its message can be checked.
    mobile::AdId other = mobile::create_interstitial("unit-j", ad_events("j"));
    mobile::load(other, {});
    mobile::subscribe_reward_video(reward_events());
    mobile::load_reward_video({}, "unit-r");
    for (int minute = 0; minute < 10; ++minute) {
        frames(60 * kFps);
        for (const Asker& a : askers(&ad)) EXPECT_FALSE(a.ready()) << a.network << " after " << minute + 1 << " min";
        EXPECT_FALSE(video::is_ready()) << "the default placement";
        EXPECT_FALSE(mobile::reward_video_loaded());
    }
    // Both loads were asked for at frame 0 and fail one second later, at frame 60. Ten minutes add
    // nothing more, so a failed mobile load is not tried again by itself.
    EXPECT_EQ(heard, (std::vector<std::string>{"60 j failed: No fill", "60 reward failed: No fill"}));
    EXPECT_GT(log.count("Video ad network: loading \"rewardedVideo\""), 1u) << "the video network keeps trying";
}

// What a realistic run hears in its first minute, from a fixed set of requests.
std::vector<std::string> realistic_trace(AdNetworksTest& t, uint64_t seed) {
    t.start(AdMode::Realistic, seed);
    t.heard.clear();
    mobile::initialize("app");
    for (int i = 0; i < 20; ++i) {
        mobile::AdId ad = mobile::create_interstitial("unit-" + std::to_string(i), t.ad_events(std::to_string(i)));
        mobile::load(ad, {});
    }
    // 3600 frames, far beyond the 240 that the slowest load may take, so each answer is in and a
    // second answer to the same load would be caught.
    t.frames(60 * kFps);
    return t.heard;
}

TEST_F(AdNetworksTest, RealisticLoadsAreRepeatableForASeedTakeOneToFourSecondsAndMostFill) {
    std::vector<std::string> first = realistic_trace(*this, 7);
    // Equality covers the frames, the order and the messages, not just how many loads filled.
    EXPECT_EQ(realistic_trace(*this, 7), first);
    EXPECT_NE(realistic_trace(*this, 8), first) << "another seed, other draws";
    ASSERT_EQ(first.size(), 20u) << "every load answers once";
    int filled = 0, failed = 0;
    for (const std::string& h : first) {
        // Takes the digits before the first space: an entry "137 5 loaded" gives frame 137 for the
        // ad named 5.
        int64_t at = std::stoll(h.substr(0, h.find(' ')));
        EXPECT_GE(at, 1 * kFps) << h;
        EXPECT_LE(at, 4 * kFps) << h;
        if (h.find(" loaded") != std::string::npos) ++filled;
        // " failed: " is nine characters long, so the size check demands some text after it. A
        // failure with an empty message counts as neither kind and makes the sum below fall short
        // of 20.
        if (h.find(" failed: ") != std::string::npos && h.size() > h.find(" failed: ") + 9) ++failed;
    }
    EXPECT_GT(filled, 10) << "most fill";
    EXPECT_GT(failed, 0) << "some fail, with a message";
    EXPECT_EQ(filled + failed, 20);
}

TEST_F(AdNetworksTest, HandlersNeverRunInsideTheCallThatAskedButAtTheStartOfTheNextFrame) {
    start(AdMode::Ready);  // loads take no time: the ad is loaded on return, its handler waits
    mobile::initialize("app");
    mobile::AdId ad = mobile::create_interstitial("unit-i", ad_events("i"));
    mobile::load(ad, {});
    EXPECT_TRUE(mobile::is_loaded(ad));
    std::vector<Outcome> results;
    // Even a show that fails straight away must not call back from inside the call, or a caller
    // could be re-entered before show returns.
    video::show("rewardedVideo", [&](Outcome o) { results.push_back(o); });  // not initialised: fails
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(results.empty());
    frames(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"1 i loaded"}));
    EXPECT_EQ(results, (std::vector<Outcome>{Outcome::Failed}));

    // A handler that asks again hears its answer a frame later, not within the same delivery.
    mobile::AdId second = 0;
    mobile::AdEvents chain = ad_events("first");
    // Replaces the handler from ad_events, so it has to make the "first loaded" entry itself. The
    // captures are by reference, which works because the frames that run it are within this test.
    chain.loaded = [&] {
        note("first loaded")();
        second = mobile::create_interstitial("unit-k", ad_events("second"));
        mobile::load(second, {});
    };
    mobile::load(mobile::create_interstitial("unit-c", chain), {});
    // The first handler runs in frame 2 and loads the second ad there. That answer is queued for
    // frame 3, although the load itself takes no time.
    frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"1 i loaded", "2 first loaded", "3 second loaded"}));
}

TEST_F(AdNetworksTest, AShowEndsAfterTheShowTimeWithTheOutcomeThatWasSet) {
    struct Case {
        // Empty means that no outcome is set at all, which checks that a show finishes by default.
        std::optional<Outcome> set;
        Outcome result;
        bool rewarded;
    };
    const Case cases[] = {{std::nullopt, Outcome::Finished, true},
                          {Outcome::Finished, Outcome::Finished, true},
                          {Outcome::Skipped, Outcome::Skipped, false},
                          {Outcome::Failed, Outcome::Failed, false}};
    for (const Case& c : cases) {
        start(AdMode::Ready);
        heard.clear();
        engine->get<gs::engine::AdNetworks>().set_times(0, 5 * kTicksPerSecond);
        // One setting governs both shows below: the video must report it, and the reward video
        // must pay out only when it is Finished.
        if (c.set) set_next_outcome(*c.set);
        video::initialize("game", false);
        mobile::initialize("app");
        mobile::subscribe_reward_video(reward_events());
        mobile::load_reward_video({}, "unit-r");
        // Lets the load events arrive, so that clearing the list afterwards leaves only what the
        // shows cause.
        frames(1);
        heard.clear();
        std::vector<std::pair<int64_t, Outcome>> results;
        video::show("rewardedVideo", [&](Outcome o) { results.push_back({frame(), o}); });
        mobile::show_reward_video();
        // The shows were asked for in frame 1 and last 300 frames, so they end in frame 301. This
        // stops at frame 300, where no result may have come yet.
        frames(5 * kFps - 1);
        EXPECT_TRUE(results.empty());
        frames(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], std::make_pair(int64_t{5 * kFps + 1}, c.result));
        // Opening and started come in the frame after the call whatever the outcome, even for a
        // show that will fail. The reward, if there is one, must come before the close.
        std::vector<std::string> want{"2 reward opening", "2 reward started"};
        if (c.rewarded) want.push_back("301 reward rewarded 1 coins");
        want.push_back("301 reward closed");
        EXPECT_EQ(heard, want);
        // Shows are recorded in the order they were asked for, as network and placement, and one
        // that failed is listed too.
        EXPECT_EQ(ads::shown(), (std::vector<std::string>{"video/rewardedVideo", "mobile/unit-r"}));
        EXPECT_TRUE(video::is_ready("rewardedVideo")) << "the video network loads again by itself";
        EXPECT_FALSE(mobile::reward_video_loaded()) << "the reward-based video waits to be loaded again";
    }
}

TEST_F(AdNetworksTest, AnInterstitialShowsOnceOpensAtOnceAndClosesAfterTheShowTime) {
    start(AdMode::Ready);
    engine->get<gs::engine::AdNetworks>().set_times(0, 2 * kTicksPerSecond);
    mobile::initialize("app");
    mobile::AdId ad = mobile::create_interstitial("unit-i", ad_events("i"));
    mobile::load(ad, {});
    frames(1);
    mobile::show(ad);
    // Showing uses up the loaded ad at once, not when it closes, which is why the second show
    // below has nothing to play.
    EXPECT_FALSE(mobile::is_loaded(ad));
    mobile::show(ad);  // not loaded again: nothing
    frames(2 * kFps);
    // Shown in frame 1, it opens in frame 2 and closes 120 frames after the call, in frame 121. A
    // second opening would mean that the repeated show had played.
    EXPECT_EQ(heard, (std::vector<std::string>{"1 i loaded", "2 i opening", "121 i closed"}));
    EXPECT_EQ(ads::shown(), (std::vector<std::string>{"mobile/unit-i"}));

    // Nothing was cached by hand: switching automatic caching on starts the load, and with a load
    // time of zero it is ready at once.
    interstitial::set_auto_cache(true);
    EXPECT_TRUE(interstitial::has_cached("Default"));
    interstitial::show("Default");
    EXPECT_FALSE(interstitial::has_cached("Default"));
    frames(2 * kFps);
    EXPECT_TRUE(interstitial::has_cached("Default")) << "automatic caching after the close";
}

TEST_F(AdNetworksTest, AReleasedAdHearsNothingMoreAndItsIdIsNotReused) {
    start(AdMode::Ready);
    engine->get<gs::engine::AdNetworks>().set_times(kTicksPerSecond, kTicksPerSecond);
    mobile::initialize("app");
    mobile::AdId ad = mobile::create_interstitial("unit-i", ad_events("i"));
    mobile::load(ad, {});
    // Released while its one-second load is still running. The two seconds below pass the moment
    // when it would have filled, so a handler left behind would be heard.
    mobile::release(ad);
    // Uses the same unit name on purpose, so the ids must differ although the units do not.
    mobile::AdId next = mobile::create_interstitial("unit-i", {});
    EXPECT_NE(next, ad);
    frames(2 * kFps);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(mobile::is_loaded(ad));
    mobile::load(ad, {});  // a stale id is refused, not revived
    EXPECT_FALSE(mobile::is_loaded(ad));
}

TEST_F(AdNetworksTest, TheMobileNetworkLogsWhichKindOfAdsARequestAskedFor) {
    start(AdMode::Ready);
    mobile::initialize("app");
    mobile::AdId ad = mobile::create_interstitial("unit-i", {});
    mobile::load(ad, {});
    EXPECT_EQ(log.count("Mobile ad network: request for interstitial \"unit-i\", personalised ads"), 1u);
    mobile::AdRequest npa;
    npa.non_personalised = true;
    mobile::load(ad, npa);
    mobile::load_reward_video(npa, "unit-r");
    EXPECT_EQ(log.count("Mobile ad network: request for interstitial \"unit-i\", non-personalised ads"), 1u);
    EXPECT_EQ(log.count("Mobile ad network: request for reward-based video \"unit-r\", non-personalised ads"), 1u);
    // The leading comma and space keep this from matching "non-personalised", so only the first
    // request counts.
    EXPECT_EQ(log.count(", personalised ads"), 1u);
}

TEST_F(AdNetworksTest, APinBeatsTheModeAndSettlesALoadInFlight) {
    start(AdMode::None);
    mobile::initialize("app");
    // Set before any ad with this unit exists, so a pin belongs to the unit name and not to an
    // ad's id.
    set_ready(kMobile, "unit-i", true);
    mobile::AdId ad = mobile::create_interstitial("unit-i", ad_events("i"));
    mobile::load(ad, {});
    EXPECT_TRUE(is_ready(kMobile, "unit-i"));
    EXPECT_FALSE(is_ready(kMobile, "unit-other"));

    // No frame ran in the first engine, so its loaded event was never delivered and the list is
    // still empty here.
    start(AdMode::Ready);
    engine->get<gs::engine::AdNetworks>().set_times(3 * kTicksPerSecond, kTicksPerSecond);
    mobile::initialize("app");
    ad = mobile::create_interstitial("unit-i", ad_events("i"));
    mobile::load(ad, {});
    frames(1);
    set_ready(kMobile, "unit-i", false);  // the load in flight now answers without fill
    frames(3 * kFps);
    // The pin decides the answer but not its time: the load began at frame 0 and still takes its
    // full three seconds, to frame 180.
    EXPECT_EQ(heard, (std::vector<std::string>{"180 i failed: No fill"}));
    EXPECT_FALSE(mobile::is_loaded(ad));
    heard.clear();
    mobile::load(ad, {});
    // A pin to ready does cut the wait short. The load was asked for in frame 181, is filled
    // without another frame, and is announced in frame 182.
    set_ready(kMobile, "unit-i", true);  // and the next one fills at once
    EXPECT_TRUE(mobile::is_loaded(ad));
    frames(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"182 i loaded"}));
}

TEST_F(AdNetworksTest, InRealisticPlayAPlayerSometimesLeavesThroughAnAdWhileItShows) {
    start(AdMode::Realistic, 3);
    engine->get<gs::engine::AdNetworks>().set_times(0, 2 * kTicksPerSecond);
    // Pins the unit so that the random failures of this mode cannot cost a round. Otherwise some
    // shows would have nothing to play and the count of 100 would not hold.
    set_ready(kMobile, "unit-i", true);
    mobile::initialize("app");
    mobile::AdId ad = mobile::create_interstitial("unit-i", ad_events("i"));
    for (int i = 0; i < 100; ++i) {
        mobile::load(ad, {});
        mobile::show(ad);
        // Three seconds outlast the two-second show, so each ad has closed before the next round
        // loads the same id again.
        frames(3 * kFps);
    }
    size_t left = 0, closed = 0;
    for (const std::string& h : heard) {
        left += h.ends_with(" i left");
        closed += h.ends_with(" i closed");
    }
    // Every show closes, including those the player left through, so leaving comes in addition to
    // the close and does not replace it.
    EXPECT_EQ(closed, 100u);
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, 20u) << "now and then, not as a rule";
}

// What a person at a window sees while an ad plays: the whole screen taken by the ad's notice, the
// network, the placement and the seconds left, with the close or skip control its kind has; gone
// when the ad ends, which comes no sooner for being seen.
TEST_F(AdNetworksTest, AnAdOnTheScreenIsDrawnOverEverythingUntilItEnds) {
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* network;
        const char* placement;
        const char* control;  // "" for none
    } cases[] = {
        {"a rewarded video", [] { video::show("rewardedVideo", nullptr); }, "Video ad network", "rewardedVideo", ""},
        {"a video", [] { video::show("video", nullptr); }, "Video ad network", "video", "Skip in "},
        {"an interstitial", [] { interstitial::show(interstitial::kDefaultLocation); }, "Interstitial ad network",
         "Default", "Close in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(AdMode::Ready);
        // The pixel positions read further down depend on this size: row 180 is the middle of a
        // screen 360 high.
        engine->input().set_screen({640, 360, 96});
        engine->get<gs::engine::AdNetworks>().set_times(0, 3 * kTicksPerSecond);
        // Both networks are made ready in every case, so the same setup serves whichever one the
        // case shows.
        video::initialize("game", false);
        interstitial::cache(interstitial::kDefaultLocation);
        frames(1);
        EXPECT_TRUE(engine->ui().overlay().heading.empty()) << "nothing shown yet";
        c.show();
        frames(1);
        const engine::UiOverlay& o = engine->ui().overlay();
        EXPECT_EQ(o.heading, "Advertisement");
        ASSERT_EQ(o.lines.size(), 3u);
        EXPECT_EQ(o.lines[0], c.network);
        EXPECT_NE(o.lines[1].find(std::string("\"") + c.placement + "\""), std::string::npos) << o.lines[1];
        // The seconds are rounded up. The show began in frame 1 and ends in frame 181, so in frame
        // 2 there are 179 frames left, about 2.98 s, shown as 3. Sixty frames later 119 are left,
        // shown as 2.
        EXPECT_EQ(o.lines[2], "The game goes on in 3 s");
        EXPECT_EQ(o.corner.substr(0, std::string(c.control).size()), c.control) << o.corner;
        // With no control expected, the prefix check above compares two empty strings and passes
        // whatever the corner holds, so emptiness is checked separately.
        if (!*c.control) {
            EXPECT_TRUE(o.corner.empty()) << o.corner;
        }
        frames(kFps);
        EXPECT_EQ(engine->ui().overlay().lines[2], "The game goes on in 2 s") << "counting down";
        {
            GS_NEED_OFFSCREEN(gl);
            (void)gl;
            std::string error;
            render::Backend* b = engine->draw_now(&error);
            ASSERT_TRUE(b) << error;
            const render::Picture p = b->read_pixels();
            // The dark screen at its edge, the notice's panel at its middle, its heading in gold.
            EXPECT_LE(difference(pixel(p, 3, 180), to_rgb({0.05f, 0.05f, 0.08f, 1})), 6);
            EXPECT_LE(difference(pixel(p, 90, 180), to_rgb({0.16f, 0.2f, 0.32f, 1})), 6);
            int gold = 0;
            for (int x = 0; x < 640; ++x)
                for (int y = 60; y < 140; ++y) {
                    const Rgb q = pixel(p, x, y);
                    // Counts a pixel as gold when red and green are high and blue is low, so the
                    // softened edges of letters need not match an exact colour.
                    gold += q.r > 200 && q.g > 170 && q.b < 120;
                }
            EXPECT_GT(gold, 200) << "the heading";
        }
        // Goes from frame 62 to frame 183, just past the end of the show in frame 181.
        frames(2 * kFps + 1);
        EXPECT_TRUE(engine->ui().overlay().heading.empty()) << "gone with the ad";
        {
            std::string error;
            if (render::Backend* b = engine->draw_now(&error)) {
                const render::Picture p = b->read_pixels();
                // Reads the same point that matched the panel colour while the ad played. It must
                // now be clearly different, well beyond the tolerance of 6 used there.
                EXPECT_GT(difference(pixel(p, 90, 180), to_rgb({0.16f, 0.2f, 0.32f, 1})), 30) << "the game again";
            }
        }
    }
}

}  // namespace
}  // namespace gs::testing
