// The store links from the project settings, and settings that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/app.h"
#include "platform/random.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

struct Links {
    std::string store, developer;
};

Links links_with(const std::string& project_json) {
    TempDir assets;
    assets.write("project.json", project_json);
    auto o = quiet_options();
    o.assets_dir = assets.path();
    engine::Engine e(o);
    return {app::store_page(), app::developer_page()};
}

TEST(ProjectSettings, StoreLinksAreBuiltFromTheStoreAddressTheIdentifierAndTheDeveloperId) {
    struct Case {
        const char* json;
        const char* store;
        const char* developer;
        const char* error;
    };
    const Case cases[] = {
        {R"({"identifier": "org.test.app", "store": "https://store.test/", "developer": "Big Maker"})",
         "https://store.test/store/apps/details?id=org.test.app", "https://store.test/store/apps/developer?id=Big%20Maker",
         nullptr},
        // A '+' is the id's own, not a space: a store reads a bare one in a query as a space.
        {R"({"store": "http://store.test", "developer": "a&b=c+d"})",
         "http://store.test/store/apps/details?id=org.gigastomp.game", "http://store.test/store/apps/developer?id=a%26b%3Dc%2Bd",
         nullptr},
        // Unusable settings are refused whole, named in the log, and the defaults stay.
        {R"({"identifier": "org.other", "store": "store.test"})",
         "https://play.google.com/store/apps/details?id=org.gigastomp.game",
         "https://play.google.com/store/apps/developer?id=Gigastomp%20Games", "store: expected an http:// or https:// address"},
        {R"({"developer": ""})", "https://play.google.com/store/apps/details?id=org.gigastomp.game",
         "https://play.google.com/store/apps/developer?id=Gigastomp%20Games", "developer: expected the maker's id"},
        {R"({"store": 5})", "https://play.google.com/store/apps/details?id=org.gigastomp.game",
         "https://play.google.com/store/apps/developer?id=Gigastomp%20Games", "store: expected a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        engine::LogCapture log;
        Links l = links_with(c.json);
        EXPECT_EQ(l.store, c.store);
        EXPECT_EQ(l.developer, c.developer);
        if (c.error) EXPECT_TRUE(log.contains(c.error));
        else EXPECT_EQ(log.count("project.json"), 0u);
    }
}

TEST(GameRandom, DrawsStayInTheirRangeAndRepeatForTheSameSeed) {
    auto draws = [](uint64_t seed) {
        auto o = quiet_options();
        o.seed = seed;
        engine::Engine e(o);
        std::vector<int> out;
        for (int i = 0; i < 200; ++i) {
            int r = random::range(-2, 3);
            EXPECT_GE(r, -2);
            EXPECT_LT(r, 3);
            out.push_back(r);
            float v = random::value();
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
        // An empty or reversed range has only its start to give.
        EXPECT_EQ(random::range(4, 4), 4);
        EXPECT_EQ(random::range(4, -1), 4);
        return out;
    };
    const auto a = draws(7);
    EXPECT_EQ(draws(7), a);
    EXPECT_NE(draws(8), a);
    for (int want = -2; want < 3; ++want) EXPECT_NE(std::count(a.begin(), a.end(), want), 0) << want;
}

}  // namespace
}  // namespace gs::testing
