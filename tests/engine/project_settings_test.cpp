// The store links from the project settings, and settings that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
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
         "https://store.test/store/apps/details?id=org.test.app",
         "https://store.test/store/apps/developer?id=Big%20Maker", nullptr},
        // A '+' is the id's own, not a space: a store reads a bare one in a query as a space.
        {R"({"identifier": "org.test.app", "store": "http://store.test", "developer": "a&b=c+d"})",
         "http://store.test/store/apps/details?id=org.test.app",
         "http://store.test/store/apps/developer?id=a%26b%3Dc%2Bd", nullptr},
        // The engine knows no product: without a store there are no store links.
        {R"({"identifier": "org.test.app"})", "", "", nullptr},
        // Unusable settings are refused whole and named in the log: the app then has none.
        {R"({"identifier": "org.other", "store": "store.test", "developer": "Maker"})", "", "",
         "store: expected an http:// or https:// address"},
        {R"({"store": "https://store.test", "developer": ""})", "", "", "developer: expected the maker's id"},
        {R"({"store": 5})", "", "", "store: expected a text"},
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

TEST(ProjectSettings, AWebAddressIsHttpOrHttpsInAnyCase) {
    struct Case {
        const char* text;
        bool web;
    };
    for (Case c : {Case{"https://a.test", true}, Case{"http://a.test/x", true}, Case{"HTTPS://A.TEST", true},
                   Case{"Http://a", true}, Case{"https:/a.test", false}, Case{"ftp://a.test", false},
                   Case{"file:///etc/passwd", false}, Case{"a.test", false}, Case{"", false}, Case{"http:", false}})
        EXPECT_EQ(engine::is_web_address(c.text), c.web) << c.text;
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
